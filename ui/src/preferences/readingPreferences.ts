// The reading-preference record, its cleaning rules and how a book's overrides compose with
// the user's defaults.

import type { ReadingPrefs } from '../bridge/commands.gen';

/** The user's record with every field set: what the reader draws with. */
export type ReadingPreferences = Required<ReadingPrefs>;

/** A book's overrides: any subset of the fields. A present field wins even when it is null. */
export type BookOverrides = ReadingPrefs;

export const DEFAULT: ReadingPreferences = Object.freeze({
  fontSize: 18,
  fontPerLanguage: Object.freeze({}) as Record<string, string>,
  readerTexture: null,
  readerBgColorLight: null,
  readerBgColorDark: null,
});

/** The range of sizes a stored record may hold; the reader's own controls offer 12–28. */
export const MIN_STORED_FONT_SIZE = 12;
export const MAX_STORED_FONT_SIZE = 32;
export const MIN_FONT_SIZE = 12;
export const MAX_FONT_SIZE = 28;

const TEXTURE_ID = /^[A-Za-z0-9-]{1,32}$/;
const COLOUR = /^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/;

function cleanFontSize(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value >= MIN_STORED_FONT_SIZE && value <= MAX_STORED_FONT_SIZE
    ? value
    : DEFAULT.fontSize;
}

function cleanFontMap(value: unknown): Record<string, string> {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return {};
  const out: Record<string, string> = {};
  for (const [key, font] of Object.entries(value as Record<string, unknown>)) {
    if (key.length <= 16 && typeof font === 'string') out[key] = font;
  }
  return out;
}

export function cleanTexture(value: unknown): string | null {
  return typeof value === 'string' && TEXTURE_ID.test(value) ? value : null;
}

export function cleanColour(value: unknown): string | null {
  return typeof value === 'string' && COLOUR.test(value) ? value : null;
}

/** Builds a record field by field from a stored or received value, falling back per field. */
export function fromRaw(raw: unknown): ReadingPreferences {
  const r = raw !== null && typeof raw === 'object' && !Array.isArray(raw) ? (raw as Record<string, unknown>) : {};
  return {
    fontSize: cleanFontSize(r.fontSize),
    fontPerLanguage: cleanFontMap(r.fontPerLanguage),
    readerTexture: cleanTexture(r.readerTexture),
    readerBgColorLight: cleanColour(r.readerBgColorLight),
    readerBgColorDark: cleanColour(r.readerBgColorDark),
  };
}

/**
 * An override set as received. Present fields keep their meaning (null still overrides a
 * texture or colour), but a value that breaks the cleaning rules is dropped so the field
 * inherits the user's value: an unusable font size or font map must not reach the layout.
 */
export function overridesFromRaw(raw: unknown): BookOverrides {
  if (raw === null || typeof raw !== 'object' || Array.isArray(raw)) return {};
  const r = raw as Record<string, unknown>;
  const out: BookOverrides = {};
  const has = (key: string) => Object.prototype.hasOwnProperty.call(r, key);
  if (has('fontSize') && cleanFontSize(r.fontSize) === r.fontSize) out.fontSize = r.fontSize as number;
  if (has('fontPerLanguage') && r.fontPerLanguage !== null && typeof r.fontPerLanguage === 'object' && !Array.isArray(r.fontPerLanguage)) {
    out.fontPerLanguage = cleanFontMap(r.fontPerLanguage);
  }
  if (has('readerTexture')) out.readerTexture = cleanTexture(r.readerTexture);
  if (has('readerBgColorLight')) out.readerBgColorLight = cleanColour(r.readerBgColorLight);
  if (has('readerBgColorDark')) out.readerBgColorDark = cleanColour(r.readerBgColorDark);
  return out;
}

/** The effective preferences: per field the book's value when present, else the user's. */
export function compose(user: ReadingPreferences, book: BookOverrides | null | undefined): ReadingPreferences {
  if (!book) return user;
  const pick = <K extends keyof ReadingPreferences>(key: K): ReadingPreferences[K] =>
    Object.prototype.hasOwnProperty.call(book, key) ? (book[key] as ReadingPreferences[K]) : user[key];
  return {
    fontSize: pick('fontSize'),
    fontPerLanguage: pick('fontPerLanguage') ?? {},
    readerTexture: pick('readerTexture'),
    readerBgColorLight: pick('readerBgColorLight'),
    readerBgColorDark: pick('readerBgColorDark'),
  };
}

/** A size from the reader's controls, kept within 12–28 whole pixels. */
export function clampFontSize(size: number): number {
  return Math.min(MAX_FONT_SIZE, Math.max(MIN_FONT_SIZE, Math.round(size)));
}
