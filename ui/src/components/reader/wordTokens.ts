// Cutting a paragraph's display text into tokens, and which tokens are clickable words.
// The core cuts text the same way for its own uses; the page renderer needs it per paragraph.

const SEPARATOR_CHARS = new Set([...'.,;:!?\'’()[]{}—–-"']);
const WHITE_SPACE = new Set([
  '\t', '\n', '\v', '\f', '\r', ' ', '\u00a0', '\u1680',
  '\u2000', '\u2001', '\u2002', '\u2003', '\u2004', '\u2005', '\u2006', '\u2007', '\u2008', '\u2009', '\u200a',
  '\u2028', '\u2029', '\u202f', '\u205f', '\u3000', '\ufeff',
]);

type Kind = 'sep' | 'single' | 'hiragana' | 'katakana' | 'hangul' | 'other';

function kindOf(ch: string): Kind {
  if (WHITE_SPACE.has(ch) || SEPARATOR_CHARS.has(ch)) return 'sep';
  const c = ch.charCodeAt(0);
  // U+3000 itself is white space and was taken above.
  if ((c >= 0x3000 && c <= 0x303f) || (c >= 0xff00 && c <= 0xffef) || (c >= 0x4e00 && c <= 0x9fff)) return 'single';
  if (c >= 0x3040 && c <= 0x309f) return 'hiragana';
  if ((c >= 0x30a0 && c <= 0x30ff) || (c >= 0x31f0 && c <= 0x31ff)) return 'katakana';
  if (c >= 0xac00 && c <= 0xd7af) return 'hangul';
  return 'other';
}

const ELIDING = /^(?:[lmdnjscLMDNJSC]|[qQ][uU])$/;
const APOSTROPHE = /^['’]$/;
const STARTS_WITH_LETTER = /^[A-Za-z\u00c0-\u024f]/;

/** Splits text into consecutive tokens that together make up the whole text. */
export function tokenize(text: string): string[] {
  const raw: string[] = [];
  let current = '';
  let currentKind: Kind | null = null;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i]!;
    const kind = kindOf(ch);
    if (kind === 'single') {
      if (current) raw.push(current);
      raw.push(ch);
      current = '';
      currentKind = null;
      continue;
    }
    if (kind !== currentKind && current) {
      raw.push(current);
      current = '';
    }
    current += ch;
    currentKind = kind;
  }
  if (current) raw.push(current);

  // Elisions: l' d' qu' … followed by a word become one token with the typographic apostrophe.
  const out: string[] = [];
  for (let i = 0; i < raw.length; i++) {
    const token = raw[i]!;
    const next = raw[i + 1];
    const after = raw[i + 2];
    if (ELIDING.test(token) && next !== undefined && APOSTROPHE.test(next) && after !== undefined && STARTS_WITH_LETTER.test(after)) {
      out.push(`${token}’${after}`);
      i += 2;
    } else {
      out.push(token);
    }
  }
  return out;
}

const LATIN_WORD = /^[A-Za-z\u00c0-\u024fß]+(?:['’][A-Za-z\u00c0-\u024fß]+)?$/;
const IDEOGRAPH = /^[\u4e00-\u9fff]$/;
const HIRAGANA = /^[\u3040-\u309f]+$/;
const KATAKANA = /^[\u30a0-\u30ff\u31f0-\u31ff]+$/;
const HANGUL = /^[\uac00-\ud7af]+$/;

export function isWordToken(token: string): boolean {
  return LATIN_WORD.test(token) || IDEOGRAPH.test(token) || HIRAGANA.test(token) || KATAKANA.test(token) || HANGUL.test(token);
}

export function isCJKLanguage(language: string | null | undefined): boolean {
  return language === 'ja' || language === 'zh' || language === 'ko';
}

/** Languages with the full feature level: clickable words, selection toolbar, analysis. */
const FULL_FEATURE_LANGUAGES = new Set(['de', 'en', 'fr']);

export function isInteractiveLanguage(language: string | null | undefined): boolean {
  return FULL_FEATURE_LANGUAGES.has(language ?? '');
}
