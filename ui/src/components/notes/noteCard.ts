// The pure rules of a note card on the home screen's notes tab.

/** The note colours by key; a card paints any other value yellow. */
export const NOTE_CARD_COLORS: ReadonlyMap<string, string> = new Map([
  ['yellow', '#d4a017'],
  ['green', '#2e9e5a'],
  ['blue', '#3b82f6'],
  ['pink', '#d946a8'],
]);

export function noteCardColor(color: string | null | undefined): string {
  return NOTE_CARD_COLORS.get(color ?? '') ?? '#d4a017';
}

/**
 * Where a card leads: the reader at the page the note was made on. Notes from before pages were
 * recorded carry page 0; they open the book where the reader left it.
 */
export function noteCardHref(bookId: string, page: number): string {
  const book = `/read/${encodeURIComponent(bookId)}`;
  return page >= 1 ? `${book}?page=${page}` : book;
}
