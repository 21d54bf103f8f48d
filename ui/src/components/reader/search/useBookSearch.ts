import { useEffect, useRef, useState } from 'react';
import { clientLogger } from '../../../logging/clientLogger';
import { useReaderSessionStore } from '../../../stores/useReaderSessionStore';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';
import { runSearch } from './searchActions';

/**
 * Runs the search whenever the open book or the query changes while the search bar is open,
 * and again each time the book's index becomes ready: a query typed before the index existed
 * may have been answered with nothing, and after a re-layout the pages of the results change.
 * The last request wins: a reply that arrives after a newer one was sent is dropped. A repeat
 * of the same query keeps the current match (within the new count).
 */
export function useBookSearch(): void {
  const bookId = useReaderSessionStore((s) => s.book?.id ?? null);
  const query = useReaderViewStore((s) => s.searchQuery);
  const open = useReaderViewStore((s) => s.searchOpen);
  const ready = useReaderViewStore((s) => s.searchIndexReady);
  const latest = useRef(0);
  const shown = useRef<{ bookId: string; query: string } | null>(null);
  // Counts the moments the index became ready; each one runs the search again.
  const [readyRun, setReadyRun] = useState(0);
  const wasReady = useRef(ready);
  useEffect(() => {
    if (ready && !wasReady.current) setReadyRun((n) => n + 1);
    wasReady.current = ready;
  }, [ready]);

  useEffect(() => {
    const request = ++latest.current;
    if (!open || !bookId || query.trim() === '') return;
    runSearch(bookId, query).then(
      (matches) => {
        if (request !== latest.current) return;
        const last = shown.current;
        const repeat = last !== null && last.bookId === bookId && last.query === query;
        shown.current = { bookId, query };
        const current = useReaderViewStore.getState().searchCurrentIndex;
        useReaderViewStore.setState({
          searchMatches: matches,
          searchCurrentIndex: repeat ? Math.min(current, Math.max(matches.length - 1, 0)) : 0,
        });
      },
      (error: unknown) => {
        if (request !== latest.current) return;
        clientLogger.warn('[SearchBar] search failed', error instanceof Error ? error.message : String(error));
      },
    );
  }, [bookId, query, open, readyRun]);
}
