import { afterEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../bridge/bridge';
import { clientLogger } from '../logging/clientLogger';
import { trackUsage } from './track';

afterEach(() => {
  setTransport(null);
  vi.restoreAllMocks();
});

describe('trackUsage', () => {
  it('sends the event and its properties through analytics.track', () => {
    const transport = vi.fn(async () => ({ ok: true as const, result: null }));
    setTransport(transport);
    trackUsage('settings-theme-change', { theme: 'dark', mode: 'manual' });
    trackUsage('toc-open');
    expect(transport.mock.calls).toEqual([
      ['analytics.track', { event: 'settings-theme-change', properties: { theme: 'dark', mode: 'manual' } }],
      ['analytics.track', { event: 'toc-open', properties: null }],
    ]);
  });

  it.each([
    ['a refusal', () => Promise.resolve({ ok: false as const, error: { message: 'too many values', code: 'invalid-argument' as const } })],
    ['a rejected transport', () => Promise.reject(new Error('host gone'))],
    [
      'a transport that throws at once',
      () => {
        throw new Error('no bridge');
      },
    ],
  ])('never throws on %s and logs the failure instead', async (_, transport) => {
    const warn = vi.spyOn(clientLogger, 'warn').mockImplementation(() => {});
    setTransport(transport as never);
    expect(() => trackUsage('account-delete')).not.toThrow();
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith('[analytics] track failed', expect.objectContaining({ event: 'account-delete' })));
  });
});
