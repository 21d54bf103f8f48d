import { describe, expect, it } from 'vitest';
import { applyInitialTheme, resolveTheme } from './theme';

describe('initial theme', () => {
  it.each([
    ['dark', 'dark'],
    ['washi', 'washi'],
    ['kanagawa', 'kanagawa'],
    ['light', 'light'],
    ['sepia', 'light'],
    [null, 'light'],
    [undefined, 'light'],
  ])('stored %s starts as %s', (stored, expected) => {
    expect(resolveTheme(stored)).toBe(expected);
  });

  it('sets data-theme on the root element', () => {
    applyInitialTheme('washi');
    expect(document.documentElement.getAttribute('data-theme')).toBe('washi');
  });
});
