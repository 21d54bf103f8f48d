import { describe, expect, it } from 'vitest';
import { startTheme, themeSchedule } from './themeRules';

const at = (h: number, m: number) => new Date(2026, 11, 15, h, m);

describe('theme rules', () => {
  it.each([
    [at(5, 59), 'dark'],
    [at(6, 0), 'light'],
    [at(17, 59), 'light'],
    [at(18, 0), 'dark'],
    [at(0, 0), 'dark'],
  ])('in auto mode at %s the theme is %s', (now, theme) => {
    expect(startTheme('light', 'auto', now)).toEqual({ theme, themeMode: 'auto' });
    expect(themeSchedule(now.getHours())).toBe(theme);
  });

  it.each([
    ['dark', 'manual', 'dark'],
    ['washi', null, 'washi'],
    ['kanagawa', 'manual', 'kanagawa'],
    ['sepia', 'manual', 'light'],
    [null, null, 'light'],
  ])('stored theme %s with mode %s starts as %s', (stored, mode, theme) => {
    expect(startTheme(stored, mode, at(3, 0))).toEqual({ theme, themeMode: 'manual' });
  });

  it('takes only exactly "auto" as the automatic mode', () => {
    expect(startTheme('dark', 'Auto', at(12, 0)).themeMode).toBe('manual');
  });
});
