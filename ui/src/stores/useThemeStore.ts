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
 * Reads the stored theme and mode and applies the start theme (the scheduled one in "auto").
 * Unreadable storage counts as absent.
 */
export async function hydrateTheme(now: () => Date = () => new Date()): Promise<void> {
  const read = (key: string) => invoke('storage.get', { key }).catch(() => null);
  const [stored, mode] = await Promise.all([read(THEME_KEY), read(THEME_MODE_KEY)]);
  const start = startTheme(stored, mode, now());
  applyTheme(start.theme);
  useThemeStore.setState(start);
}
