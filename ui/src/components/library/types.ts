// Records the shelf, the Discover tab and the settings page receive from the core.

export interface BookSummary {
  id: string;
  userId: string;
  title: string;
  author?: string | null;
  language: string;
  createdAt: string;
  coverUrl?: string | null;
  progressRatio?: number | null;
  rawStart?: number | null;
  lastReadAt?: string | null;
  status?: string | null;
  library?: 'cloud' | 'local' | string | null;
  /** The book's own appearance settings, when it has any. */
  prefs?: BookAppearancePrefs | null;
}

export interface BookAppearancePrefs {
  readerTexture?: string | null;
  readerBgColorLight?: string | null;
  readerBgColorDark?: string | null;
  fontPerLanguage?: Record<string, string> | null;
}

export interface ShelfPayload {
  books: BookSummary[];
  total: number;
  languageCounts: { language: string; count: number }[];
}

export interface CatalogBook {
  id: string;
  title: string;
  authors: { name: string }[];
  formats: { txt?: string | null; cover?: string | null };
  source: string;
  sourceId?: string | null;
}

export interface CatalogPage {
  hits: CatalogBook[];
  totalHits: number;
}

export interface BookDetails {
  id: string;
  title: string;
  author?: string | null;
  language: string;
  coverUrl?: string | null;
  isbn?: string | null;
  isbn13?: string | null;
  isbnSource?: string | null;
  publisher?: string | null;
  publishedYear?: number | null;
  subjects?: string[] | null;
}

export function asShelfPayload(value: unknown): ShelfPayload {
  const v = (value ?? {}) as Partial<ShelfPayload>;
  return { books: v.books ?? [], total: v.total ?? 0, languageCounts: v.languageCounts ?? [] };
}

/**
 * The address the page loads a cover from: public http(s) covers as they are; a cloud book's
 * cover (which needs the session) through the application's scheme, where the core fetches it.
 */
export function publicImage(url: string | null | undefined): string | undefined {
  if (!url) return undefined;
  const cloud = /^\/api\/v1\/books\/([A-Za-z0-9_-]+)\/cover$/.exec(url);
  if (cloud) return `/covers/${cloud[1]}`;
  return /^https?:\/\//.test(url) ? url : undefined;
}
