import { describe, expect, it } from 'vitest';
import { applyStartTheme, useThemeStore } from '../stores/useThemeStore';

describe('start theme', () => {
  it.each([
    ['dark', 'auto', new Date(2026, 11, 15, 12, 0), 'light', 'auto'],
    ['light', 'auto', new Date(2026, 11, 15, 22, 0), 'dark', 'auto'],
    ['washi', null, new Date(2026, 11, 15, 22, 0), 'washi', 'manual'],
    [null, null, new Date(2026, 11, 15, 22, 0), 'light', 'manual'],
  ] as const)('stored %s in mode %s at %s draws %s (%s) on the document and in the store', (stored, mode, now, theme, themeMode) => {
    applyStartTheme(stored, mode, now);
    expect(document.documentElement.getAttribute('data-theme')).toBe(theme);
    expect(useThemeStore.getState()).toMatchObject({ theme, themeMode });
  });
});
