// How the shelf, the Discover tab and the settings page show the records they receive from
// the core (the records themselves are the bridge's: BookSummary, ShelfPage, CatalogBook,
// CatalogPage, BookDetails).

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
