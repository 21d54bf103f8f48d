import { describe, expect, it } from 'vitest';
import { BUILTIN_FONTS, DEFAULT_FONT_ID, composeFontStack, findFont, fontsForSubsets } from './registry';

describe('font registry', () => {
  it('lists twenty OFL fonts with unique ids, the default among them', () => {
    expect(BUILTIN_FONTS).toHaveLength(20);
    expect(new Set(BUILTIN_FONTS.map((f) => f.id)).size).toBe(20);
    expect(BUILTIN_FONTS.every((f) => f.license === 'OFL')).toBe(true);
    expect(findFont(DEFAULT_FONT_ID)?.primaryFamily).toBe('"EB Garamond Variable"');
  });

  it.each([
    ['lxgw-wenkai', '霞鹜文楷'],
    ['source-serif', 'Source Serif'],
    ['nope', undefined],
    [null, undefined],
    [undefined, undefined],
  ])('findFont(%s) gives %s', (id, displayName) => {
    expect(findFont(id)?.displayName).toBe(displayName);
  });

  it.each([
    [['japanese'], ['noto-serif-jp']],
    [['chinese-simplified', 'korean'], ['noto-serif-sc', 'noto-sans-sc', 'noto-serif-kr']],
    [['math'], ['noto-serif']],
    [['lisu'], ['lxgw-wenkai']],
    [[], []],
  ])('fontsForSubsets(%j) keeps registry order', (subsets, ids) => {
    expect(fontsForSubsets(subsets).map((f) => f.id)).toEqual(ids);
  });

  it('offers every font for latin', () => {
    expect(fontsForSubsets(['latin'])).toHaveLength(20);
  });

  it('composes the stack with and without a primary family', () => {
    const tail = '"LXGW WenKai TC", "Noto Serif SC Variable", "Noto Serif JP Variable", "Noto Serif KR Variable", Georgia, "Times New Roman", serif';
    expect(composeFontStack(findFont('eb-garamond'))).toBe(`"EB Garamond Variable", ${tail}`);
    expect(composeFontStack(findFont('unknown'))).toBe(tail);
    expect(composeFontStack(null)).toBe(tail);
  });
});
