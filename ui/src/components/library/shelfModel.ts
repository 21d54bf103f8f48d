// The bookshelf's pure rules: tabs, address parameters, page buttons, cover colours, card looks.
import { composeFontStack, findFont } from '../../fonts/registry';
import { cleanColour, cleanTexture } from '../../preferences/readingPreferences';
import { findTexture } from '../../preferences/textures';
import type { ReadingPrefs } from '../../bridge/commands.gen';

export const HOME_TABS = ['shelf', 'vocab', 'notes', 'library'] as const;
export type HomeTab = (typeof HOME_TABS)[number];

export const TIME_FILTERS = ['all', 'week', 'month', 'quarter', 'year'] as const;

export const BOOK_LANGUAGES = ['de', 'en', 'fr', 'es', 'it', 'ja', 'ko', 'pt', 'nl', 'ru', 'zh'] as const;
export type BookLanguage = (typeof BOOK_LANGUAGES)[number];

export function parseHomeTab(text: string | null | undefined): HomeTab | undefined {
  return (HOME_TABS as readonly string[]).includes(text ?? '') ? (text as HomeTab) : undefined;
}

export function totalPagesOf(count: number, size: number): number {
  return Math.max(1, Math.ceil(count / Math.max(1, size)));
}

export function countBooksInProgress(books: readonly { progressRatio?: number | null }[]): number {
  return books.filter((b) => (b.progressRatio ?? 0) > 0 && (b.progressRatio ?? 0) < 1).length;
}

/** Page 1, the last page and the current page with one neighbour each side; "…" between gaps. */
export function pageButtons(current: number, total: number): (number | '…')[] {
  const shown = new Set<number>([1, total, current - 1, current, current + 1]);
  const pages = [...shown].filter((p) => p >= 1 && p <= total).sort((a, b) => a - b);
  const out: (number | '…')[] = [];
  pages.forEach((p, i) => {
    if (i > 0 && p - pages[i - 1]! > 1) out.push('…');
    out.push(p);
  });
  return out;
}

const COVER_COLORS: readonly [string, string][] = [
  ['#5b7fa6', '#344e6e'],
  ['#b06888', '#7a3d58'],
  ['#7a9a65', '#4a6638'],
  ['#a88a50', '#7a6230'],
  ['#8a6878', '#5a3848'],
  ['#6a8daa', '#3d6080'],
  ['#c08050', '#8a5a30'],
  ['#7b68ee', '#4a3aaa'],
];

/** Colours that depend only on the book's identifier, so a book looks the same everywhere. */
export function getCoverColors(bookId: string): [string, string] {
  let h = 0;
  for (let i = 0; i < bookId.length; i++) h = (Math.imul(h, 31) + bookId.charCodeAt(i)) | 0;
  return COVER_COLORS[Math.abs(h) % 8] as [string, string];
}

export function getBookInitial(title: string | null | undefined): string {
  const trimmed = (title ?? '').trim();
  return trimmed ? String.fromCodePoint(trimmed.codePointAt(0)!) : '?';
}

/** Shelf address parameters with their defaults. */
export interface ShelfParams {
  page: number;
  pageSize: number;
  q: string;
  lang: string;
  sort: string;
}

const STRING_DEFAULTS: Record<string, string> = { q: '', lang: 'all', sort: 'recent', time: 'all' };

export function readPage(params: URLSearchParams, defaultSize: number): { page: number; pageSize: number } {
  const page = Number.parseInt(params.get('page') ?? '', 10);
  const size = Number.parseInt(params.get('pageSize') ?? '', 10);
  return { page: page > 0 ? page : 1, pageSize: size > 0 ? size : defaultSize };
}

export function readString(params: URLSearchParams, key: keyof typeof STRING_DEFAULTS | string): string {
  return params.get(key) ?? STRING_DEFAULTS[key] ?? '';
}

/** Going to a page: `page` is written, and removed for page 1. */
export function withPage(params: URLSearchParams, page: number): URLSearchParams {
  const next = new URLSearchParams(params);
  if (page <= 1) next.delete('page');
  else next.set('page', String(page));
  return next;
}

/** A filter is written only when it differs from its default; any change starts on page 1. */
export function withFilter(params: URLSearchParams, key: string, value: string): URLSearchParams {
  const next = new URLSearchParams(params);
  if (value === (STRING_DEFAULTS[key] ?? '')) next.delete(key);
  else next.set(key, value);
  next.delete('page');
  return next;
}

export function formatFileSize(bytes: number): string {
  const mib = 1024 * 1024;
  return bytes < mib ? `${(bytes / 1024).toFixed(1)} KB` : `${(bytes / mib).toFixed(1)} MB`;
}

/** The context menu: 220 px wide, 8 px below the card, or above it when ~156 px would overflow. */
export function contextMenuPosition(
  card: { left: number; top: number; bottom: number },
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const width = 220;
  const height = 156;
  const below = card.bottom + 8;
  const top = below + height > viewport.height ? Math.max(8, card.top - 8 - height) : below;
  const left = Math.min(Math.max(8, card.left), viewport.width - width - 8);
  return { left, top };
}

export interface CardAppearance {
  backgroundColor?: string;
  textureUrl?: string;
  fontFamily?: string;
}

/** A card styled like the book's pages: its background colour for the theme, texture and font. */
export function bookCardAppearance(
  prefs: ReadingPrefs | null | undefined,
  language: string,
  theme: string,
): CardAppearance {
  if (!prefs) return {};
  const out: CardAppearance = {};
  const colour = cleanColour(theme === 'dark' ? prefs.readerBgColorDark : prefs.readerBgColorLight);
  if (colour) out.backgroundColor = colour;
  const texture = findTexture(cleanTexture(prefs.readerTexture));
  if (texture) out.textureUrl = texture.file;
  const font = findFont(prefs.fontPerLanguage?.[language]);
  if (font) out.fontFamily = composeFontStack(font);
  return out;
}
