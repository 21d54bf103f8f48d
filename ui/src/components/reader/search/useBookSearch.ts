import { useEffect, useRef } from 'react';
import { clientLogger } from '../../../logging/clientLogger';
import { useReaderSessionStore } from '../../../stores/useReaderSessionStore';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';
import { runSearch } from './searchActions';

/**
 * Runs the search whenever the open book or the query changes while the search bar is open.
 * The last typed query wins: a reply that arrives after the query changed again is dropped.
 */
export function useBookSearch(): void {
  const bookId = useReaderSessionStore((s) => s.book?.id ?? null);
  const query = useReaderViewStore((s) => s.searchQuery);
  const open = useReaderViewStore((s) => s.searchOpen);
  const latest = useRef(0);

  useEffect(() => {
    const request = ++latest.current;
    if (!open || !bookId || query.trim() === '') return;
    runSearch(bookId, query).then(
      (matches) => {
        if (request !== latest.current) return;
        useReaderViewStore.setState({ searchMatches: matches, searchCurrentIndex: 0 });
      },
      (error: unknown) => {
        if (request !== latest.current) return;
        clientLogger.warn('[SearchBar] search failed', error instanceof Error ? error.message : String(error));
      },
    );
  }, [bookId, query, open]);
}
