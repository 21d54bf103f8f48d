// The reader's book search: queries through the core, the index readiness the core
// publishes, and moving between matches. State lives in the reader store (searchOpen,
// searchQuery, searchMatches, searchCurrentIndex, searchIndexReady); the core's events and
// replies land there through setState.
import { invoke, onEvent } from '../../../bridge/bridge';
import type { SearchResult } from '../../../bridge/commands.gen';
import { readerNavigation, useReaderSessionStore } from '../../../stores/useReaderSessionStore';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';

export type { SearchResult } from '../../../bridge/commands.gen';

/** The search bar's search; the core records the "search-run" usage event. */
export function runSearch(bookId: string, query: string): Promise<SearchResult[]> {
  return invoke('search.query', { bookId, query });
}

/** i wrapped into 0 … count − 1: back from the first is the last. */
export function wrapIndex(i: number, count: number): number {
  if (count <= 0) return 0;
  return ((i % count) + count) % count;
}

export function searchMatches(): SearchResult[] {
  return useReaderViewStore.getState().searchMatches;
}

/**
 * Makes match i (wrapped) the current one and shows it. The jump goes to the match's
 * sentence rather than to a stored page number, which a re-layout may have made stale.
 */
export async function goToMatch(i: number): Promise<void> {
  const matches = searchMatches();
  if (matches.length === 0) return;
  const index = wrapIndex(i, matches.length);
  const match = matches[index];
  if (!match) return;
  useReaderViewStore.setState({ searchCurrentIndex: index });
  await readerNavigation.navigateToSentence(match.firstSentenceIdx);
}

/** `indexing` ("indexing…") until the index is ready; nothing for an empty query; else "i / n". */
export function counterText(ready: boolean, query: string, currentIndex: number, count: number, indexing: string): string {
  if (!ready) return indexing;
  if (query.trim() === '') return '';
  return `${count === 0 ? 0 : currentIndex + 1} / ${count}`;
}

/**
 * Keeps the store's searchIndexReady in step with the core for the open book: asks once for
 * the current state, then follows the search.indexReady events. Returns the unsubscribe.
 */
export function followSearchIndexReady(): () => void {
  const apply = (bookId: string | null | undefined, ready: boolean) => {
    const open = useReaderSessionStore.getState().book?.id;
    useReaderViewStore.setState({ searchIndexReady: ready && bookId != null && bookId === open });
  };
  let live = true;
  const off = onEvent('search.indexReady', (data) => apply(data.bookId, data.ready));
  invoke('search.status').then(
    (status) => {
      if (live) apply(status.bookId, status.ready);
    },
    () => {},
  );
  return () => {
    live = false;
    off();
  };
}
