export const THEMES = ['light', 'dark', 'washi', 'kanagawa'] as const;
export type Theme = (typeof THEMES)[number];

export function applyTheme(theme: string, root: HTMLElement = document.documentElement): void {
  root.setAttribute('data-theme', theme);
}
