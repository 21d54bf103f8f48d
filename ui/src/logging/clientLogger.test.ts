import { afterEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../bridge/bridge';
import { clientLogger, hostPayload, pageAddress, safeStringify, serializeArgs } from './clientLogger';

afterEach(() => {
  setTransport(null);
  delete window.webkit;
  vi.restoreAllMocks();
});

describe('serializeArgs', () => {
  it('marks a repeated reference as [Circular] and does not fail', () => {
    const node: Record<string, unknown> = { name: 'a' };
    node.self = node;
    expect(safeStringify(node)).toBe('{"name":"a","self":"[Circular]"}');
    // The same object twice side by side is not circular.
    const shared = { x: 1 };
    expect(safeStringify({ a: shared, b: shared })).toBe('{"a":{"x":1},"b":{"x":1}}');
  });

  it('writes message, stack and the one-element context list in the host payload', () => {
    const error = new Error('boom');
    error.stack = 'Error: boom\n    at f (main.js:1:1)';
    const record = serializeArgs([error, { bookId: 'b1' }]);
    expect(hostPayload(record)).toBe('boom {"bookId":"b1"}\nError: boom\n    at f (main.js:1:1) | [{"bookId":"b1"}]');
  });

  it('follows the text rules for each kind of argument', () => {
    const cases: Array<[unknown[], string]> = [
      [[undefined, null], 'undefined null'],
      [[10n], '10'],
      [[{ big: 10n, f: function named() {} }], '{"big":"10n","f":"[Function named]"}'],
      [['[analytics] identify', 3], '[analytics] identify 3'],
    ];
    for (const [args, message] of cases) expect(serializeArgs(args).message).toBe(message);
  });
});

describe('clientLogger', () => {
  it('sends plain records to the log command and reports to the relay command inside the host', async () => {
    const sent: Array<[string, unknown]> = [];
    window.webkit = { messageHandlers: { orlavin: { postMessage: async () => ({ ok: true, result: null }) } } };
    setTransport(async (cmd, args) => {
      sent.push([cmd, args]);
      return { ok: true, result: null };
    });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    clientLogger.warn('[navigation] slow', { ms: 40 });
    clientLogger.report.error('[paginate] failed');
    await Promise.resolve();
    expect(sent[0]).toEqual(['log', { level: 'warn', message: '[navigation] slow {"ms":40} | [{"ms":40}]' }]);
    expect(sent[1]?.[0]).toBe('log.report');
    expect(sent[1]?.[1]).toMatchObject({ level: 'error', message: '[paginate] failed', context: null });
  });

  it('reports the page address without its query or fragment', async () => {
    const sent: Array<[string, unknown]> = [];
    window.webkit = { messageHandlers: { orlavin: { postMessage: async () => ({ ok: true, result: null }) } } };
    setTransport(async (cmd, args) => {
      sent.push([cmd, args]);
      return { ok: true, result: null };
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    window.history.replaceState(null, '', '/reset-password?userId=u1&secret=s3cr3t#form');
    clientLogger.report.error('[reset] failed');
    await Promise.resolve();
    const report = sent.find(([cmd]) => cmd === 'log.report');
    expect((report?.[1] as { url: string }).url).toBe(`${window.location.origin}/reset-password`);
    expect(JSON.stringify(sent)).not.toContain('s3cr3t');
    expect(pageAddress('orlavin://localhost/read/b1?page=3#x')).toBe('orlavin://localhost/read/b1');
  });

  it('never fails its caller', () => {
    const hostile = {
      toJSON() {
        throw new Error('no');
      },
    };
    vi.spyOn(console, 'info').mockImplementation(() => {});
    expect(() => clientLogger.info(hostile)).not.toThrow();
  });
});
