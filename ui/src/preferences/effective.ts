// What the reader draws with: the effective preferences, the font stack for the open book's
// language, and the reader background.
import { composeFontStack, findFont } from '../fonts/registry';
import { useReaderSessionStore } from '../stores/useReaderSessionStore';
import { useThemeStore } from '../stores/useThemeStore';
import { compose, type ReadingPreferences } from './readingPreferences';
import { findTexture } from './textures';
import { READER_COLOURS, type Theme } from './themeRules';
import { useBookPrefsStore, useReadingPrefsStore } from './usePreferenceStores';

/** The composed stack for the book's language, or "" for the page renderer's default stack. */
export function readerFontFamily(prefs: ReadingPreferences, language: string | null | undefined): string {
  const fontId = prefs.fontPerLanguage[language || 'en'];
  if (!fontId) return '';
  return composeFontStack(findFont(fontId));
}

export interface ReaderBackground {
  color: string;
  image: string | null;
}

export function readerBackground(prefs: ReadingPreferences, theme: Theme): ReaderBackground {
  const chosen = theme === 'dark' ? prefs.readerBgColorDark : prefs.readerBgColorLight;
  const texture = findTexture(prefs.readerTexture);
  return { color: chosen ?? READER_COLOURS[theme].background, image: texture ? texture.file : null };
}

/** `useReadingPreferences`: the user's record composed with the book's overrides once they are loaded. */
export function useReadingPreferences(): ReadingPreferences {
  const user = useReadingPrefsStore((s) => s.prefs);
  const bookPrefs = useBookPrefsStore((s) => s.prefs);
  const bookReady = useBookPrefsStore((s) => s.status === 'ready');
  return compose(user, bookReady ? bookPrefs : null);
}

export function useReaderFontFamily(): string {
  const prefs = useReadingPreferences();
  const language = useReaderSessionStore((s) => s.book?.language);
  return readerFontFamily(prefs, language);
}

export function useReaderBackground(): ReaderBackground {
  const prefs = useReadingPreferences();
  const theme = useThemeStore((s) => s.theme);
  return readerBackground(prefs, theme);
}
