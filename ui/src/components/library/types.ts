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

/** Only addresses the page may load as plain images: public http(s) covers. */
export function publicImage(url: string | null | undefined): string | undefined {
  return url && /^https?:\/\//.test(url) ? url : undefined;
}
