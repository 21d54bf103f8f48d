// The reader's themes: which ones exist, the clock schedule of the automatic mode, and the
// theme decided at start from the device's stored choice.
import { THEMES, type Theme } from '../theme/theme';

export type { Theme } from '../theme/theme';
export type ThemeMode = 'auto' | 'manual';

export const THEME_KEY = 'orlavin-theme';
export const THEME_MODE_KEY = 'orlavin-theme-mode';

/** The themes a user can choose; "washi" and "kanagawa" are still honoured when stored. */
export const CHOOSABLE_THEMES = ['light', 'dark'] as const;

/** Light from 06:00 up to (not including) 18:00 local time, dark otherwise. */
export function themeSchedule(hour: number): 'light' | 'dark' {
  return hour >= 6 && hour < 18 ? 'light' : 'dark';
}

export function currentScheduledTheme(now: Date = new Date()): 'light' | 'dark' {
  return themeSchedule(now.getHours());
}

/** The theme and mode at start from the stored values (absent or unreadable: null). */
export function startTheme(
  storedTheme: string | null | undefined,
  storedMode: string | null | undefined,
  now: Date = new Date(),
): { theme: Theme; themeMode: ThemeMode } {
  const themeMode: ThemeMode = storedMode === 'auto' ? 'auto' : 'manual';
  if (themeMode === 'auto') return { theme: currentScheduledTheme(now), themeMode };
  const theme = (THEMES as readonly string[]).includes(storedTheme ?? '') ? (storedTheme as Theme) : 'light';
  return { theme, themeMode };
}

/** Reader colours per theme (the page background and the marks drawn on it). */
export const READER_COLOURS: Record<Theme, { background: string; vocabulary: string; noteBorder: string }> = {
  light: { background: '#fffdf7', vocabulary: '#c0392b', noteBorder: '#002fa7' },
  dark: { background: '#131315', vocabulary: '#bb86fc', noteBorder: '#5a7ab8' },
  washi: { background: '#f6f0e1', vocabulary: '#c0392b', noteBorder: '#002fa7' },
  kanagawa: { background: '#1f1f28', vocabulary: '#bb86fc', noteBorder: '#5a7ab8' },
};
