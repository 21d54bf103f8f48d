// Failures of AI provider calls as the user sees them: one toast line (the message of the
// error's code, or the caller's fallback), the provider's own words below it, and a record in
// the error log when the configuration looks usable.
import type { MessageKey } from '../i18n/messages';
import type { TFunction } from '../i18n/useLocaleStore';
import { clientLogger } from '../logging/clientLogger';

export interface ParsedLLMError {
  code: string;
  status: string;
  host: string;
  providerMessage: string;
}

/** Splits "code|status|endpoint|provider message" (the provider message may hold more "|"). */
export function parseLLMError(message: string): ParsedLLMError {
  const fields = message.split('|');
  if (fields.length === 1) return { code: message, status: '', host: '', providerMessage: '' };
  const endpoint = fields[2] ?? '';
  let host = endpoint;
  try {
    host = new URL(endpoint).host;
  } catch {
    // not a URL: the field as it is
  }
  return { code: fields[0]!, status: fields[1] ?? '', host, providerMessage: fields.slice(3).join('|').trim() };
}

const TOAST_OF_CODE: Partial<Record<string, MessageKey>> = {
  LLM_NOT_CONFIGURED: 'toast.llmNotConfigured',
  LLM_AUTH_FAILED: 'toast.llmAuthFailed',
  LLM_PAYMENT_REQUIRED: 'toast.llmPaymentRequired',
  LLM_MODEL_NOT_FOUND: 'toast.llmModelNotFound',
  LLM_BAD_REQUEST: 'toast.llmBadRequest',
  LLM_RATE_LIMITED: 'toast.llmRateLimited',
  LLM_SERVICE_UNAVAILABLE: 'toast.llmServiceUnavailable',
  LLM_EMPTY_ANALYSIS: 'toast.llmEmptyAnalysis',
};

export function buildLLMErrorToast(t: TFunction, code: string, fallbackKey: MessageKey, providerMessage: string): string {
  const text = t(TOAST_OF_CODE[code] ?? fallbackKey);
  return providerMessage ? `${text}\n"${providerMessage}"` : text;
}

export interface LLMErrorDeps {
  setToast: (text: string) => void;
  t: TFunction;
  logError: (message: string, details: Record<string, unknown>) => void;
  isConfigPlausible: () => boolean | Promise<boolean>;
}

/** Shows a provider call's failure and logs it (see the file comment). */
export async function handleLLMError(error: unknown, deps: LLMErrorDeps, fallbackKey: MessageKey, logTag: string): Promise<void> {
  const message = error instanceof Error ? error.message : String(error);
  if (message === 'LLM_NOT_CONFIGURED') {
    deps.setToast(deps.t('toast.llmNotConfigured'));
    return;
  }
  const parsed = parseLLMError(message);
  if (parsed.code.startsWith('LLM_')) {
    // A wrong or half-typed configuration fails every call: it does not fill the log.
    if (await deps.isConfigPlausible()) {
      deps.logError(`[${logTag}] ${parsed.code}`, { status: parsed.status, host: parsed.host, providerMessage: parsed.providerMessage });
    }
  } else {
    deps.logError(`[${logTag}] unexpected error`, { error: message });
  }
  deps.setToast(buildLLMErrorToast(deps.t, parsed.code, fallbackKey, parsed.providerMessage));
}

/** The deps of the running interface: the shared error toast, the log relay, the core's plausibility check. */
export function interfaceErrorDeps(t: TFunction, setToast: (text: string) => void, invokePlausible: () => Promise<boolean>): LLMErrorDeps {
  return {
    setToast,
    t,
    logError: (message, details) => clientLogger.report.error(message, details),
    isConfigPlausible: () => invokePlausible().catch(() => false),
  };
}
