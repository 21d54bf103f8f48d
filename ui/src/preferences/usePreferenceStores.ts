// The two preference stores: the user's defaults and the open book's overrides. Each setter
// changes the record at once and saves it 600 ms after the last change.
import { create } from 'zustand';
import { invoke } from '../bridge/bridge';
import { clientLogger } from '../logging/clientLogger';
import { DEFAULT, fromRaw, overridesFromRaw, type BookOverrides, type ReadingPreferences } from './readingPreferences';

export type PrefsStatus = 'idle' | 'loading' | 'ready' | 'error';
export const SAVE_DEBOUNCE_MS = 600;

type ThemeSide = 'light' | 'dark';
const colourField = (theme: ThemeSide) => (theme === 'dark' ? 'readerBgColorDark' : 'readerBgColorLight');

interface ReadingPrefsState {
  prefs: ReadingPreferences;
  status: PrefsStatus;
  load: () => Promise<void>;
  setFontSize: (size: number) => void;
  setFontForLanguage: (language: string, fontId: string) => void;
  removeLanguage: (language: string) => void;
  setReaderTexture: (id: string | null) => void;
  setReaderBgColor: (theme: ThemeSide, colour: string | null) => void;
}

let userSaveTimer: ReturnType<typeof setTimeout> | undefined;

export const useReadingPrefsStore = create<ReadingPrefsState>()((set, get) => {
  // One mutation step for every setter: merge, clean, store, schedule the save.
  const mutate = (change: Partial<ReadingPreferences>) => {
    set({ prefs: fromRaw({ ...get().prefs, ...change }) });
    clearTimeout(userSaveTimer);
    userSaveTimer = setTimeout(() => {
      userSaveTimer = undefined;
      invoke('preferences.save', { prefs: get().prefs }).catch((e: unknown) =>
        clientLogger.warn('[readingPrefs] save failed', { error: String(e) }),
      );
    }, SAVE_DEBOUNCE_MS);
  };
  return {
    prefs: DEFAULT,
    status: 'idle',
    load: async () => {
      set({ status: 'loading' });
      try {
        const prefs = fromRaw(await invoke('preferences.get'));
        set({ prefs, status: 'ready' });
        clientLogger.info('[readingPrefs] loaded', { fontSize: prefs.fontSize });
      } catch (e) {
        clientLogger.warn('[readingPrefs] load failed — using defaults', { error: String(e) });
        set({ status: 'error' });
      }
    },
    setFontSize: (fontSize) => mutate({ fontSize }),
    setFontForLanguage: (language, fontId) => mutate({ fontPerLanguage: { ...get().prefs.fontPerLanguage, [language]: fontId } }),
    removeLanguage: (language) => {
      const { [language]: _removed, ...rest } = get().prefs.fontPerLanguage;
      mutate({ fontPerLanguage: rest });
    },
    setReaderTexture: (readerTexture) => mutate({ readerTexture }),
    setReaderBgColor: (theme, colour) => mutate({ [colourField(theme)]: colour }),
  };
});

interface BookPrefsState {
  bookId: string | null;
  bookTitle: string | null;
  bookLanguage: string | null;
  prefs: BookOverrides;
  status: PrefsStatus;
  /** Why the last load failed (status "error"). */
  error: unknown;
  load: (bookId: string) => Promise<void>;
  setFontSize: (size: number) => void;
  setFontForLanguage: (language: string, fontId: string) => void;
  removeLanguage: (language: string) => void;
  setReaderTexture: (id: string | null) => void;
  setReaderBgColor: (theme: ThemeSide, colour: string | null) => void;
  clear: () => Promise<void>;
}

let bookSaveTimer: ReturnType<typeof setTimeout> | undefined;
let pendingBookSave: (() => Promise<void>) | undefined;

/**
 * Sends the waiting save at once. The overrides are read before the first await, so a caller
 * that replaces the store's state right after calling this still saves what the user set.
 */
function flushBookSave(): Promise<void> | undefined {
  clearTimeout(bookSaveTimer);
  bookSaveTimer = undefined;
  const save = pendingBookSave;
  pendingBookSave = undefined;
  return save?.();
}

export const useBookPrefsStore = create<BookPrefsState>()((set, get) => {
  const mutate = (next: BookOverrides) => {
    set({ prefs: next });
    clearTimeout(bookSaveTimer);
    // The save is for the book whose overrides changed, even if another book opens meanwhile.
    const bookId = get().bookId;
    if (!bookId) return;
    pendingBookSave = () => {
      const prefs = get().bookId === bookId ? get().prefs : next;
      return invoke('bookSettings.save', { bookId, prefs }).then(
        () => undefined,
        (e: unknown) => clientLogger.warn('[bookPrefs] save failed', { bookId, error: String(e) }),
      );
    };
    bookSaveTimer = setTimeout(() => void flushBookSave(), SAVE_DEBOUNCE_MS);
  };
  return {
    bookId: null,
    bookTitle: null,
    bookLanguage: null,
    prefs: {},
    status: 'idle',
    error: null,
    load: async (bookId) => {
      // A change still waiting for its save is stored first, or the load would read (and the
      // next change save) the overrides as they were before it.
      const saving = flushBookSave();
      set({ bookId, bookTitle: null, bookLanguage: null, prefs: {}, status: 'loading', error: null });
      if (saving) {
        await saving;
        if (get().bookId !== bookId) return;
      }
      try {
        const reply = await invoke('bookSettings.get', { bookId });
        if (get().bookId !== bookId) return; // another book is current now
        const prefs = overridesFromRaw(reply.prefs);
        set({ prefs, bookTitle: reply.book?.title ?? null, bookLanguage: reply.book?.language ?? null, status: 'ready' });
        clientLogger.info('[bookPrefs] loaded', { bookId, overrides: Object.keys(prefs).length });
      } catch (e) {
        if (get().bookId !== bookId) return;
        clientLogger.warn('[bookPrefs] load failed', { bookId, error: String(e) });
        set({ status: 'error', error: e });
      }
    },
    setFontSize: (fontSize) => mutate({ ...get().prefs, fontSize }),
    setFontForLanguage: (language, fontId) =>
      mutate({ ...get().prefs, fontPerLanguage: { ...(get().prefs.fontPerLanguage ?? {}), [language]: fontId } }),
    removeLanguage: (language) => {
      const { fontPerLanguage, ...rest } = get().prefs;
      const { [language]: _removed, ...fonts } = fontPerLanguage ?? {};
      // With no font left the field goes, so the book inherits the user's fonts again.
      mutate(Object.keys(fonts).length > 0 ? { ...rest, fontPerLanguage: fonts } : rest);
    },
    setReaderTexture: (readerTexture) => mutate({ ...get().prefs, readerTexture }),
    setReaderBgColor: (theme, colour) => mutate({ ...get().prefs, [colourField(theme)]: colour }),
    clear: async () => {
      const bookId = get().bookId;
      if (!bookId) return;
      clearTimeout(bookSaveTimer);
      pendingBookSave = undefined;
      set({ prefs: {}, status: 'ready' });
      try {
        await invoke('bookSettings.delete', { bookId });
      } catch (e) {
        clientLogger.warn('[bookPrefs] clear failed', { bookId, error: String(e) });
      }
    },
  };
});
