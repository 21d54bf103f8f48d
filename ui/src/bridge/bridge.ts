// The interface's only way to the core: `invoke(cmd, args)` returns a Promise of the
// command's result; events from the core reach the handlers registered with `onEvent`.
import { ERROR_CODES, type CommandName, type Commands, type ErrorCode, type EventName, type Events } from './commands.gen';

export type { CommandName, Commands, ErrorCode, EventName, Events } from './commands.gen';
export { COMMAND_NAMES, ERROR_CODES } from './commands.gen';

interface WireError {
  message: string;
  code: ErrorCode;
  status?: number;
}
type WireReply = { ok: true; result: unknown } | { ok: false; error: WireError };

/** A failed command: `code` (decided by the core) says what kind of failure it is. */
export class BridgeError extends Error {
  readonly code: ErrorCode;
  readonly status?: number;
  constructor(error: WireError) {
    super(error.message);
    this.name = 'BridgeError';
    // A reply from outside the catalogue's set is a fault, not a new kind of failure.
    this.code = ERROR_CODES.includes(error.code) ? error.code : 'internal';
    this.status = error.status;
  }
}

/** The code of any failure a bridge call can throw ('internal' for anything but a BridgeError). */
export function errorCodeOf(e: unknown): ErrorCode {
  return e instanceof BridgeError ? e.code : 'internal';
}

interface HostHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { orlavin?: HostHandler } };
    __orlavinEvent?: (message: { event: string; data: unknown }) => void;
  }
}

/** A transport sends one command and resolves with the host's reply. Replaceable in tests. */
export type Transport = (cmd: string, args: unknown) => Promise<WireReply>;

function hostHandler(): HostHandler | undefined {
  return typeof window === 'undefined' ? undefined : window.webkit?.messageHandlers?.orlavin;
}

/** True when the page runs inside the desktop host (the bridge object is present). */
export function isInHost(): boolean {
  return hostHandler() !== undefined;
}

const hostTransport: Transport = async (cmd, args) => {
  const handler = hostHandler();
  if (!handler) return { ok: false, error: { message: 'Not running inside the Orlavin host', code: 'unavailable' } };
  return (await handler.postMessage({ cmd, args })) as WireReply;
};

let transport: Transport = hostTransport;

export function setTransport(next: Transport | null): void {
  transport = next ?? hostTransport;
}

export async function invoke<C extends CommandName>(
  cmd: C,
  ...rest: Commands[C]['args'] extends Record<string, never> ? [args?: Commands[C]['args']] : [args: Commands[C]['args']]
): Promise<Commands[C]['result']> {
  let reply: WireReply;
  try {
    reply = await transport(cmd, rest[0] ?? {});
  } catch (e) {
    throw new BridgeError({ message: e instanceof Error ? e.message : String(e), code: 'internal' });
  }
  if (!reply.ok) throw new BridgeError(reply.error);
  return reply.result as Commands[C]['result'];
}

type Listener<E extends EventName> = (data: Events[E]) => void;
const listeners = new Map<string, Set<(data: unknown) => void>>();

export function onEvent<E extends EventName>(event: E, listener: Listener<E>): () => void {
  let set = listeners.get(event);
  if (!set) listeners.set(event, (set = new Set()));
  const erased = listener as (data: unknown) => void;
  set.add(erased);
  return () => set.delete(erased);
}

/** The one dispatcher the host calls for every event. */
export function dispatchEvent(message: { event: string; data: unknown }): void {
  listeners.get(message.event)?.forEach((listener) => {
    try {
      listener(message.data);
    } catch (e) {
      console.error('[bridge] event listener failed', message.event, e);
    }
  });
}

if (typeof window !== 'undefined') window.__orlavinEvent = dispatchEvent;
