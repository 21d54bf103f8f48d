import { describe, expect, it } from 'vitest';
import {
  bookCardAppearance,
  contextMenuPosition,
  getBookInitial,
  getCoverColors,
  pageButtons,
  parseHomeTab,
  totalPagesOf,
  withFilter,
  withPage,
} from './shelfModel';

describe('pageButtons', () => {
  it.each([
    [1, 1, [1]],
    [1, 3, [1, 2, 3]],
    [7, 20, [1, '…', 6, 7, 8, '…', 20]],
    [1, 20, [1, 2, '…', 20]],
    [20, 20, [1, '…', 19, 20]],
    [3, 5, [1, 2, 3, 4, 5]],
  ])('page %i of %i', (current, total, expected) => {
    expect(pageButtons(current, total)).toEqual(expected);
  });

  it('25 books of 12 a page make three pages', () => {
    expect(totalPagesOf(25, 12)).toBe(3);
    expect(totalPagesOf(0, 12)).toBe(1);
  });
});

describe('address parameters', () => {
  it('page 1 is written without the parameter and a filter change returns to page 1', () => {
    const onPage3 = withPage(new URLSearchParams('lang=de'), 3);
    expect(onPage3.toString()).toBe('lang=de&page=3');
    expect(withPage(onPage3, 1).toString()).toBe('lang=de');
    expect(withFilter(onPage3, 'lang', 'fr').toString()).toBe('lang=fr');
    expect(withFilter(onPage3, 'lang', 'all').toString()).toBe('');
  });

  it('an unknown tab falls back', () => {
    expect(parseHomeTab('notes')).toBe('notes');
    expect(parseHomeTab('nope')).toBeUndefined();
    expect(parseHomeTab(null)).toBeUndefined();
  });
});

describe('covers', () => {
  it('colours depend only on the identifier, with 32-bit wrapping', () => {
    expect(getCoverColors('')).toEqual(['#5b7fa6', '#344e6e']);
    expect(getCoverColors('a')).toEqual(getCoverColors('a'));
    // h('a') = 97 → 97 % 8 = 1
    expect(getCoverColors('a')).toEqual(['#b06888', '#7a3d58']);
    const long = 'f'.repeat(40);
    expect(getCoverColors(long)).toHaveLength(2);
  });

  it('initial is the first character of the trimmed title', () => {
    expect(getBookInitial('  émile')).toBe('é');
    expect(getBookInitial('   ')).toBe('?');
    expect(getBookInitial('𝔄lpha')).toBe('𝔄');
  });
});

describe('contextMenuPosition', () => {
  it('opens below the card, above it near the bottom, and stays inside the window', () => {
    expect(contextMenuPosition({ left: 20, top: 100, bottom: 200 }, { width: 400, height: 800 })).toEqual({ left: 20, top: 208 });
    expect(contextMenuPosition({ left: 300, top: 600, bottom: 700 }, { width: 400, height: 800 })).toEqual({ left: 172, top: 436 });
  });
});

describe('bookCardAppearance', () => {
  const prefs = {
    readerBgColorLight: '#f0e0c0',
    readerBgColorDark: '#202830',
    readerTexture: 'cream-paper',
    fontPerLanguage: { fr: 'literata', en: 'no-such-font' },
  };
  it('takes the colour of the theme, the texture and the font of the book language', () => {
    const light = bookCardAppearance(prefs, 'fr', 'washi');
    expect(light.backgroundColor).toBe('#f0e0c0');
    expect(light.textureUrl).toMatch(/\/cream-paper\.png$/);
    expect(light.fontFamily).toMatch(/^"Literata/);
    expect(bookCardAppearance(prefs, 'fr', 'dark').backgroundColor).toBe('#202830');
  });
  it('leaves out what is unset or not a valid value', () => {
    expect(bookCardAppearance(null, 'en', 'light')).toEqual({});
    expect(bookCardAppearance(prefs, 'en', 'light').fontFamily).toBeUndefined();
    expect(bookCardAppearance({ readerBgColorLight: 'red;background:url(x)', readerTexture: '../x' }, 'en', 'light')).toEqual({});
  });
});
