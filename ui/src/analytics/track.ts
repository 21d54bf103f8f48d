// The usage events only the interface sees, sent to the core's analytics service. Sending is
// fire-and-forget: a refused or failed send is logged and never reaches the screen that sent it.
import { invoke } from '../bridge/bridge';
import { clientLogger } from '../logging/clientLogger';

/** The interface-side events; the core sends every other usage event itself. */
export const USAGE_EVENTS = [
  'toc-open',
  'toc-jump',
  'home-tab-switch',
  'settings-locale-change',
  'settings-theme-change',
  'account-delete',
] as const;
export type UsageEvent = (typeof USAGE_EVENTS)[number];

/** A flat record: the core accepts at most 16 values and cuts texts to 200 characters. */
export type UsageProps = Record<string, string | number | boolean | null>;

function logFailure(event: UsageEvent, error: unknown): void {
  clientLogger.warn('[analytics] track failed', { event, error: error instanceof Error ? error.message : String(error) });
}

/** Sends one usage event; returns at once and never throws. */
export function trackUsage(event: UsageEvent, props?: UsageProps): void {
  try {
    invoke('analytics.track', { event, properties: props ?? null }).catch((e: unknown) => logFailure(event, e));
  } catch (e) {
    logFailure(event, e);
  }
}
