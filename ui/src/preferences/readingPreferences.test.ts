import { describe, expect, it } from 'vitest';
import { compose, DEFAULT, fromRaw, overridesFromRaw } from './readingPreferences';

describe('fromRaw', () => {
  it.each([
    [40, 18],
    [12, 12],
    [32, 32],
    [11.9, 18],
    [Number.NaN, 18],
    [Number.POSITIVE_INFINITY, 18],
    ['20', 18],
    [null, 18],
    [21.5, 21.5],
  ])('font size %s loads as %s', (fontSize, expected) => {
    expect(fromRaw({ fontSize }).fontSize).toBe(expected);
  });

  it.each([
    ['#abc', '#abc'],
    ['#A0b1C2', '#A0b1C2'],
    ['#abcd', null],
    ['red', null],
    ['abc', null],
    [42, null],
  ])('colour %s is kept as %s', (colour, expected) => {
    expect(fromRaw({ readerBgColorLight: colour, readerBgColorDark: colour })).toMatchObject({
      readerBgColorLight: expected,
      readerBgColorDark: expected,
    });
  });

  it.each([
    ['beige-paper', 'beige-paper'],
    ['beige paper', null],
    ['a'.repeat(32), 'a'.repeat(32)],
    ['a'.repeat(33), null],
    ['', null],
    ['../x', null],
  ])('texture %j is kept as %j', (readerTexture, expected) => {
    expect(fromRaw({ readerTexture }).readerTexture).toBe(expected);
  });

  it('keeps only string fonts under keys of at most 16 characters', () => {
    expect(fromRaw({ fontPerLanguage: { en: 'lexend', de: 7, ['x'.repeat(17)]: 'inter', 'zh-HK': 'lxgw-wenkai' } }).fontPerLanguage).toEqual({
      en: 'lexend',
      'zh-HK': 'lxgw-wenkai',
    });
    expect(fromRaw({ fontPerLanguage: ['en'] }).fontPerLanguage).toEqual({});
  });

  it('falls back to the defaults for anything that is not a record', () => {
    for (const raw of [null, undefined, 'prefs', 3, []]) expect(fromRaw(raw)).toEqual(DEFAULT);
  });
});

describe('compose', () => {
  const user = fromRaw({ fontSize: 20, fontPerLanguage: { en: 'lexend' }, readerBgColorLight: '#eee', readerTexture: 'paper' });

  it('inherits every field the book does not hold', () => {
    expect(compose(user, { readerTexture: 'wood' })).toEqual({ ...user, readerTexture: 'wood' });
    expect(compose(user, null)).toEqual(user);
  });

  it('lets a present null override the user value', () => {
    expect(compose(user, { readerTexture: null, readerBgColorLight: null })).toMatchObject({ readerTexture: null, readerBgColorLight: null });
  });
});

describe('overridesFromRaw', () => {
  it('keeps present fields and drops values that would break the layout', () => {
    expect(overridesFromRaw({ fontSize: 24, readerTexture: null, extra: 1 })).toEqual({ fontSize: 24, readerTexture: null });
    expect(overridesFromRaw({ fontSize: 400, fontPerLanguage: 'en', readerBgColorDark: 'black' })).toEqual({ readerBgColorDark: null });
    expect(overridesFromRaw(null)).toEqual({});
  });
});
