import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { invoke } from '../../bridge/bridge';
import { useLocale, useT } from '../../i18n/useLocaleStore';
import { getCoverColors } from './shelfModel';
import type { CatalogBook, CatalogPage } from '../../bridge/commands.gen';

const log = (message: string) => void invoke('log', { level: 'error', message }).catch(() => {});

function CatalogCover(props: { book: CatalogBook }) {
  const [cover, setCover] = useState<string | null | undefined>(undefined);
  const [failed, setFailed] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const [from, to] = getCoverColors(props.book.id);
  useEffect(() => {
    // Resolved when the card appears.
    const element = ref.current;
    if (!element) return;
    let cancelled = false;
    const observer = new IntersectionObserver((entries) => {
      if (!entries.some((e) => e.isIntersecting)) return;
      observer.disconnect();
      invoke('catalog.resolveCover', { book: props.book })
        .then((url) => !cancelled && setCover(url))
        .catch(() => !cancelled && setCover(null));
    });
    observer.observe(element);
    return () => {
      cancelled = true;
      observer.disconnect();
    };
  }, [props.book]);
  return (
    <div className="lib-catalog__cover" ref={ref} style={{ background: `linear-gradient(135deg, ${from}, ${to})` }}>
      {cover && !failed ? (
        <img src={cover} alt="" onError={() => setFailed(true)} />
      ) : (
        <span className="lib-catalog__placeholder">{props.book.title}</span>
      )}
    </div>
  );
}

export function DiscoverTab() {
  const t = useT();
  const locale = useLocale();
  const navigate = useNavigate();
  const [query, setQuery] = useState('');
  const [page, setPage] = useState<CatalogPage | null>(null);
  const [loading, setLoading] = useState(false);
  const [adding, setAdding] = useState<string | null>(null);
  const latest = useRef(0);

  useEffect(() => {
    const trimmed = query.trim();
    const request = ++latest.current;
    if (!trimmed) {
      setPage(null);
      setLoading(false);
      return;
    }
    // Searched 300 ms after the last keystroke; a newer keystroke cancels this one.
    const timer = window.setTimeout(async () => {
      setLoading(true);
      try {
        const result = await invoke('catalog.search', { q: trimmed });
        if (request === latest.current) setPage(result);
      } catch (e) {
        log(`[LibraryTab] search failed: ${e instanceof Error ? e.message : String(e)}`);
        if (request === latest.current) setPage(null);
      } finally {
        if (request === latest.current) setLoading(false);
      }
    }, 300);
    return () => window.clearTimeout(timer);
  }, [query]);

  const add = async (book: CatalogBook) => {
    setAdding(book.id);
    try {
      const bookId = await invoke('catalog.add', { book });
      if (bookId) {
        navigate(`/read/${encodeURIComponent(bookId)}`);
        return;
      }
      log('[LibraryTab] add failed');
    } catch (e) {
      log(`[LibraryTab] add failed: ${e instanceof Error ? e.message : String(e)}`);
    }
    setAdding(null);
  };

  const hasQuery = query.trim() !== '';
  let body;
  if (loading && !page) {
    body = (
      <div className="lib-catalog" data-testid="catalog-loading">
        {Array.from({ length: 10 }, (_, i) => (
          <div key={i} className="lib-catalog__card lib-card--placeholder" />
        ))}
      </div>
    );
  } else if (!page || page.hits.length === 0) {
    body = (
      <p className="muted" data-testid="catalog-hint">
        {hasQuery ? t('library.noResults') : t('library.searchHint')}
      </p>
    );
  } else {
    body = (
      <>
        <p className="muted" data-testid="catalog-count">
          {t('library.resultCount', { count: new Intl.NumberFormat(locale).format(page.totalHits) })}
        </p>
        <div className="lib-catalog">
          {page.hits.map((book) => (
            <div key={book.id} className="lib-catalog__card" data-testid="catalog-card">
              <CatalogCover book={book} />
              <h3 className="lib-catalog__title">{book.title}</h3>
              <p className="lib-catalog__author muted">{book.authors[0]?.name ?? ''}</p>
              <button
                type="button"
                className="button-primary"
                disabled={adding !== null || !book.formats.txt}
                onClick={() => void add(book)}
                data-testid="catalog-add"
              >
                {adding === book.id ? (
                  <>
                    <span className="spinner" aria-hidden="true" /> {t('library.adding')}
                  </>
                ) : (
                  t('library.add')
                )}
              </button>
            </div>
          ))}
        </div>
      </>
    );
  }

  return (
    <section className="lib-discover" data-testid="discover">
      <input
        className="lib-search"
        type="search"
        placeholder={t('library.searchPlaceholder')}
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        data-testid="catalog-search"
      />
      {body}
    </section>
  );
}
