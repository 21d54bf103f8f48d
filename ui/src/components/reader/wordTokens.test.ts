import { describe, expect, it } from 'vitest';
import { isWordToken, tokenize } from './wordTokens';

describe('tokenize', () => {
  it.each([
    ["qu'il", ['qu’il']],
    ["l'eau froide", ['l’eau', ' ', 'froide']],
    ["I'm", ['I', "'", 'm']],
    ['中文', ['中', '文']],
    ['Call me Ishmael. Some years ago—', ['Call', ' ', 'me', ' ', 'Ishmael', '. ', 'Some', ' ', 'years', ' ', 'ago', '—']],
    ['ひらがなカタカナ漢字', ['ひらがな', 'カタカナ', '漢', '字']],
    ['「はい」', ['「', 'はい', '」']],
    ['한국어 책', ['한국어', ' ', '책']],
    ['', []],
  ])('%j', (text, tokens) => {
    const out = tokenize(text);
    expect(out).toEqual(tokens);
    expect(out.join('').replace(/’/g, "'")).toBe(text.replace(/’/g, "'"));
  });
});

describe('isWordToken', () => {
  it.each([
    ['Straße', true],
    ['l’eau', true],
    ["don't", true],
    ['漢', true],
    ['ひらがな', true],
    ['ひらカタ', false],
    ['Москва', false],
    ['x2', false],
    ['. ', false],
  ])('%j → %s', (token, word) => {
    expect(isWordToken(token)).toBe(word);
  });
});
