import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../bridge/bridge';
import { DEFAULT } from './readingPreferences';
import { SAVE_DEBOUNCE_MS, useBookPrefsStore, useReadingPrefsStore } from './usePreferenceStores';

type Call = { cmd: string; args: unknown };
let calls: Call[];
let replies: Record<string, (args: unknown) => unknown>;

beforeEach(() => {
  vi.useFakeTimers();
  calls = [];
  replies = {};
  setTransport(async (cmd, args) => {
    calls.push({ cmd, args });
    const reply = replies[cmd];
    if (!reply) return { ok: true, result: null };
    try {
      return { ok: true, result: await reply(args) };
    } catch (e) {
      return { ok: false, error: { message: String(e), code: 'internal' } };
    }
  });
  useReadingPrefsStore.setState({ prefs: DEFAULT, status: 'idle' });
  useBookPrefsStore.setState({ bookId: null, bookTitle: null, bookLanguage: null, prefs: {}, status: 'idle', error: null });
});
afterEach(() => {
  vi.useRealTimers();
  setTransport(null);
});

const saves = (cmd: string) => calls.filter((c) => c.cmd === cmd);

describe('user preference store', () => {
  it('loads a stored size of 40 as 18 and is ready', async () => {
    replies['preferences.get'] = () => ({ fontSize: 40, readerTexture: 'washi' });
    await useReadingPrefsStore.getState().load();
    expect(useReadingPrefsStore.getState()).toMatchObject({ status: 'ready', prefs: { fontSize: 18, readerTexture: 'washi' } });
  });

  it('keeps the defaults and reports an error when the load fails', async () => {
    replies['preferences.get'] = () => {
      throw new Error('offline');
    };
    await useReadingPrefsStore.getState().load();
    expect(useReadingPrefsStore.getState()).toMatchObject({ status: 'error', prefs: DEFAULT });
  });

  it('saves only the last state, 600 ms after the last change, cleaned', async () => {
    const store = useReadingPrefsStore.getState();
    store.setFontSize(20);
    vi.advanceTimersByTime(SAVE_DEBOUNCE_MS - 1);
    store.setReaderBgColor('dark', '#123');
    store.setReaderTexture('bad id');
    vi.advanceTimersByTime(SAVE_DEBOUNCE_MS - 1);
    expect(saves('preferences.save')).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(saves('preferences.save')).toEqual([
      { cmd: 'preferences.save', args: { prefs: { ...DEFAULT, fontSize: 20, readerBgColorDark: '#123', readerTexture: null } } },
    ]);
  });
});

describe('book preference store', () => {
  it('drops the reply for a book that is no longer current', async () => {
    let release!: () => void;
    replies['bookSettings.get'] = (args) =>
      (args as { bookId: string }).bookId === 'a'
        ? new Promise((resolve) => (release = () => resolve({ prefs: { fontSize: 26 }, book: { title: 'A' } })))
        : { prefs: { fontSize: 14 }, book: { title: 'B', language: 'de' } };
    const first = useBookPrefsStore.getState().load('a');
    await useBookPrefsStore.getState().load('b');
    release();
    await first;
    expect(useBookPrefsStore.getState()).toMatchObject({ bookId: 'b', bookTitle: 'B', bookLanguage: 'de', prefs: { fontSize: 14 }, status: 'ready' });
  });

  it('removing the only font override removes the field, so the user fonts apply again', () => {
    useBookPrefsStore.setState({ bookId: 'a', status: 'ready', prefs: { fontPerLanguage: { en: 'inter' }, readerTexture: 'wood' } });
    useBookPrefsStore.getState().removeLanguage('en');
    expect(useBookPrefsStore.getState().prefs).toEqual({ readerTexture: 'wood' });
    vi.advanceTimersByTime(SAVE_DEBOUNCE_MS);
    expect(saves('bookSettings.save')).toEqual([{ cmd: 'bookSettings.save', args: { bookId: 'a', prefs: { readerTexture: 'wood' } } }]);
  });

  it('clear empties the overrides at once, cancels a pending save and deletes them', async () => {
    useBookPrefsStore.setState({ bookId: 'a', status: 'ready', prefs: {} });
    useBookPrefsStore.getState().setFontSize(22);
    await useBookPrefsStore.getState().clear();
    vi.advanceTimersByTime(SAVE_DEBOUNCE_MS);
    expect(useBookPrefsStore.getState()).toMatchObject({ prefs: {}, status: 'ready' });
    expect(calls.map((c) => c.cmd)).toEqual(['bookSettings.delete']);
  });

  it('a change still waiting for its save is stored before the same book loads again', async () => {
    // The device's stored overrides, as the repository keeps them.
    const stored: Record<string, unknown> = { a: { readerTexture: 'wood' } };
    replies['bookSettings.get'] = (args) => ({ prefs: stored[(args as { bookId: string }).bookId] ?? {}, book: { title: 'A' } });
    replies['bookSettings.save'] = (args) => {
      const { bookId, prefs } = args as { bookId: string; prefs: unknown };
      stored[bookId] = prefs;
      return null;
    };
    await useBookPrefsStore.getState().load('a');
    useBookPrefsStore.getState().setFontSize(24);
    // The other screen for the same book opens before the debounce ends.
    await useBookPrefsStore.getState().load('a');
    vi.advanceTimersByTime(SAVE_DEBOUNCE_MS * 2);
    expect(calls.map((c) => c.cmd)).toEqual(['bookSettings.get', 'bookSettings.save', 'bookSettings.get']);
    expect(stored.a).toEqual({ readerTexture: 'wood', fontSize: 24 });
    expect(useBookPrefsStore.getState()).toMatchObject({ status: 'ready', prefs: { readerTexture: 'wood', fontSize: 24 } });
  });

  it('a failed load keeps the reason for the screen', async () => {
    replies['bookSettings.get'] = () => {
      throw new Error('disk');
    };
    await useBookPrefsStore.getState().load('a');
    expect(useBookPrefsStore.getState()).toMatchObject({ status: 'error', prefs: {} });
    expect(useBookPrefsStore.getState().error).toBeTruthy();
  });
});
