// The reader's search overlay: the query field with its counter and buttons, and, when there
// are matches, the side panel listing them. Opened by the header's search button and Mod+f
// (the reader store's searchOpen); mounted by the reader view inside its reader area.
import { useEffect, useRef, type KeyboardEvent } from 'react';
import { useT } from '../../../i18n/useLocaleStore';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';
import { counterText, goToMatch } from './searchActions';
import { useBookSearch } from './useBookSearch';
import './search.css';

export function SearchBar() {
  const open = useReaderViewStore((s) => s.searchOpen);
  useBookSearch();
  if (!open) return null;
  return <SearchOverlay />;
}

function SearchOverlay() {
  const t = useT();
  const query = useReaderViewStore((s) => s.searchQuery);
  const matches = useReaderViewStore((s) => s.searchMatches);
  const current = useReaderViewStore((s) => s.searchCurrentIndex);
  const ready = useReaderViewStore((s) => s.searchIndexReady);
  const setSearchQuery = useReaderViewStore((s) => s.setSearchQuery);
  const setSearchOpen = useReaderViewStore((s) => s.setSearchOpen);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => input.current?.focus(), []);

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void goToMatch(current + 1);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      setSearchOpen(false);
    }
  };

  const choose = (i: number) => {
    void goToMatch(i);
    setSearchOpen(false);
  };

  return (
    <div className="search-overlay">
      <div className="search-bar" role="search">
        <input
          ref={input}
          className="search-bar__input"
          type="search"
          value={query}
          placeholder={t('search.placeholder')}
          onChange={(e) => setSearchQuery(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <span className="search-bar__counter" aria-live="polite">
          {counterText(ready, query, current, matches.length, t('search.indexing'))}
        </span>
        <button type="button" className="icon-button" title={t('common.prev')} aria-label={t('common.prev')}
          onClick={() => void goToMatch(current - 1)}>
          ‹
        </button>
        <button type="button" className="icon-button" title={t('common.next')} aria-label={t('common.next')}
          onClick={() => void goToMatch(current + 1)}>
          ›
        </button>
        <button type="button" className="icon-button" title={t('reader.close')} aria-label={t('reader.close')}
          onClick={() => setSearchOpen(false)}>
          ×
        </button>
      </div>
      {matches.length > 0 && (
        <aside className="search-results">
          <h3 className="search-results__title">{t('search.resultCount', { count: matches.length })}</h3>
          <ul className="search-results__list">
            {matches.map((m, i) => (
              <li key={`${m.firstSentenceIdx}-${i}`}>
                <button
                  type="button"
                  className={i === current ? 'search-result search-result--current' : 'search-result'}
                  aria-current={i === current ? 'true' : undefined}
                  onClick={() => choose(i)}
                >
                  <span className="search-result__page">
                    {t('notes.page', { page: m.firstPage })}
                    {m.hitCount > 1 && <span className="search-result__hits"> ×{m.hitCount}</span>}
                  </span>
                  <span className="search-result__context">{m.context}</span>
                </button>
              </li>
            ))}
          </ul>
        </aside>
      )}
    </div>
  );
}
