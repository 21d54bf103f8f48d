import { create } from 'zustand';
import { invoke } from '../bridge/bridge';
import { currentScheduledTheme, startTheme, THEME_KEY, THEME_MODE_KEY, type Theme, type ThemeMode } from '../preferences/themeRules';
import { applyTheme } from '../theme/theme';

// The theme the window and the reader are drawn in, and whether it follows the schedule.

export interface ThemeState {
  theme: Theme;
  themeMode: ThemeMode;
  /** A theme chosen by hand: the mode becomes manual. */
  setTheme: (theme: Theme) => void;
  setThemeMode: (mode: ThemeMode) => void;
}

function initialTheme(): { theme: Theme; themeMode: ThemeMode } {
  const applied = typeof document === 'undefined' ? null : document.documentElement.getAttribute('data-theme');
  return startTheme(applied, 'manual');
}

export const useThemeStore = create<ThemeState>()((set, get) => ({
  ...initialTheme(),
  setTheme: (theme) => {
    set({ theme, themeMode: 'manual' });
    applyTheme(theme);
    void invoke('storage.set', { key: THEME_KEY, value: theme }).catch(() => {});
    void invoke('storage.set', { key: THEME_MODE_KEY, value: 'manual' }).catch(() => {});
  },
  setThemeMode: (mode) => {
    const theme = mode === 'auto' ? currentScheduledTheme() : get().theme;
    set({ theme, themeMode: mode });
    applyTheme(theme);
    void invoke('storage.set', { key: THEME_MODE_KEY, value: mode }).catch(() => {});
  },
}));

/**
 * Applies the start theme from the stored theme and mode (the scheduled one in "auto") to the
 * document and the store. Called once before the first paint; absent or unreadable values are null.
 */
export function applyStartTheme(storedTheme: string | null | undefined, storedMode: string | null | undefined, now: Date = new Date()): void {
  const start = startTheme(storedTheme, storedMode, now);
  applyTheme(start.theme);
  useThemeStore.setState(start);
}
