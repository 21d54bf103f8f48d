export const THEMES = ['light', 'dark', 'washi', 'kanagawa'] as const;
export type Theme = (typeof THEMES)[number];
export const THEME_STORAGE_KEY = 'orlavin-theme';

export function resolveTheme(stored: string | null | undefined): Theme {
  return (THEMES as readonly string[]).includes(stored ?? '') ? (stored as Theme) : 'light';
}

export function applyTheme(theme: string, root: HTMLElement = document.documentElement): void {
  root.setAttribute('data-theme', theme);
}

/** Sets the stored theme (or "light") on the root element, before the first paint. */
export function applyInitialTheme(stored: string | null | undefined): Theme {
  const theme = resolveTheme(stored);
  applyTheme(theme);
  return theme;
}
