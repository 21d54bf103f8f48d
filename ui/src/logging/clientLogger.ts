// The interface's logger. Plain calls write to the console and, inside the host, to the
// log file through the core; `report` calls also reach the cloud's log relay (the core
// rate-limits and sends them). Logging never fails its caller.
import { invoke, isInHost } from '../bridge/bridge';

export type Level = 'debug' | 'info' | 'warn' | 'error';

export interface SerializedRecord {
  message: string;
  stack?: string;
  context?: unknown[];
}

/** JSON text of any value: "[Circular]" at a repeated reference, big integers as "123n", functions by name. */
export function safeStringify(value: unknown): string {
  try {
    const path: unknown[] = [];
    const text = JSON.stringify(value, function (this: unknown, _key, v: unknown) {
      // `this` is the holder: trim the path back to it before descending.
      while (path.length > 0 && path[path.length - 1] !== this) path.pop();
      if (typeof v === 'bigint') return `${v}n`;
      if (typeof v === 'function') return `[Function ${v.name || 'anonymous'}]`;
      if (typeof v === 'symbol') return v.toString();
      if (v !== null && typeof v === 'object') {
        if (path.includes(v)) return '[Circular]';
        path.push(v);
      }
      return v;
    });
    if (text === undefined) return String(value);
    return text;
  } catch {
    try {
      return String(value);
    } catch {
      return '[unserializable]';
    }
  }
}

export function serializeArgs(args: unknown[]): SerializedRecord {
  const parts: string[] = [];
  const context: unknown[] = [];
  let stack: string | undefined;
  for (const arg of args) {
    try {
      if (arg instanceof Error) {
        parts.push(arg.message || arg.name || 'Error');
        if (stack === undefined && arg.stack) stack = arg.stack;
      } else if (typeof arg === 'string') {
        parts.push(arg);
      } else if (arg === undefined) {
        parts.push('undefined');
      } else if (arg === null) {
        parts.push('null');
      } else if (typeof arg === 'bigint' || typeof arg === 'symbol' || typeof arg === 'function') {
        parts.push(String(arg));
      } else {
        const text = safeStringify(arg);
        parts.push(text);
        try {
          context.push(JSON.parse(text));
        } catch {
          /* a value whose text is not JSON stays out of the context */
        }
      }
    } catch {
      parts.push('[unserializable]');
    }
  }
  const record: SerializedRecord = { message: parts.join(' ') };
  if (stack !== undefined) record.stack = stack;
  if (context.length > 0) record.context = context;
  return record;
}

/** The line the log file receives: message, "\n" + stack, " | " + context JSON. */
export function hostPayload(record: SerializedRecord): string {
  let payload = record.message;
  if (record.stack) payload += `\n${record.stack}`;
  if (record.context) payload += ` | ${safeStringify(record.context)}`;
  return payload;
}

const production = import.meta.env.PROD;

export function consoleLog(level: Level, args: unknown[]): void {
  try {
    const shown = args.map((a) => (a !== null && typeof a === 'object' && !(a instanceof Error) ? safeStringify(a) : a));
    console[level]('[orlavin]', ...shown);
  } catch {
    /* ignored */
  }
}

export function hostLog(level: Level, args: unknown[]): void {
  if (!isInHost()) return;
  try {
    void invoke('log', { level, message: hostPayload(serializeArgs(args)) }).catch(() => {});
  } catch {
    /* ignored */
  }
}

/** The page's address without its query and fragment, which may hold a reset secret or a search. */
export function pageAddress(href: string = window.location.href): string {
  return href.split(/[?#]/, 1)[0] ?? href;
}

function reportToCore(level: Level, args: unknown[]): void {
  if (!isInHost()) return;
  try {
    const record = serializeArgs(args);
    void invoke('log.report', {
      level,
      message: record.message,
      stack: record.stack ?? null,
      context: record.context ?? null,
      url: pageAddress(),
    }).catch(() => {});
  } catch {
    /* ignored */
  }
}

function plain(level: Level) {
  return (...args: unknown[]) => {
    if (!(production && level === 'debug')) consoleLog(level, args);
    hostLog(level, args);
  };
}

function reported(level: Level) {
  return (...args: unknown[]) => {
    consoleLog(level, args);
    reportToCore(level, args);
  };
}

export const clientLogger = {
  debug: plain('debug'),
  info: plain('info'),
  warn: plain('warn'),
  error: plain('error'),
  report: {
    debug: reported('debug'),
    info: reported('info'),
    warn: reported('warn'),
    error: reported('error'),
  },
};

declare global {
  interface Window {
    __orlavinErrorHandlersInstalled?: boolean;
  }
}

/** Uncaught errors and unhandled rejections go to the log file and the relay (not the console). */
export function installErrorHandlers(): void {
  if (typeof window === 'undefined' || window.__orlavinErrorHandlersInstalled) return;
  window.__orlavinErrorHandlersInstalled = true;
  window.addEventListener('error', (event) => {
    const error = event.error ?? event.message ?? 'window error';
    reportToCore('error', [error, { filename: event.filename, lineno: event.lineno, colno: event.colno }]);
  });
  window.addEventListener('unhandledrejection', (event) => {
    const reason: unknown = event.reason;
    reportToCore('error', [reason instanceof Error ? reason : `unhandledrejection: ${String(reason)}`]);
  });
}
