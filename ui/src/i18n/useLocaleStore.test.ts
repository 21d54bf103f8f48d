import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../bridge/bridge';
import { hydrateLocale, useLocaleStore } from './useLocaleStore';

const writes: Array<[string, unknown]> = [];
beforeEach(() => {
  writes.length = 0;
  useLocaleStore.setState({ locale: 'en' });
  setTransport(vi.fn(async (cmd: string, args: unknown) => {
    writes.push([cmd, args]);
    return { ok: true as const, result: null };
  }));
});
afterEach(() => setTransport(null));

describe('hydrateLocale', () => {
  it('adopts a stored known locale and writes it back', () => {
    hydrateLocale(undefined, 'zh-HK');
    expect(useLocaleStore.getState().locale).toBe('zh-HK');
    expect(writes).toEqual([['storage.set', { key: 'orlavin-ui-locale', value: 'zh-HK' }]]);
  });

  it.each([[null], ['xx'], ['en']])('leaves English and writes nothing for %s', (stored) => {
    hydrateLocale(undefined, stored);
    expect(useLocaleStore.getState().locale).toBe('en');
    expect(writes).toEqual([]);
  });

  it('prefers the locale from the address', () => {
    hydrateLocale('de', 'fr');
    expect(useLocaleStore.getState().locale).toBe('de');
  });
});
