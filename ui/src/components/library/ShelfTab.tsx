import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router-dom';
import { invoke } from '../../bridge/bridge';
import type { BookSummary, ShelfPage } from '../../bridge/commands.gen';
import { useT } from '../../i18n/useLocaleStore';
import { BookCard, languageName } from './BookCard';
import { Dropdown } from './Dropdown';
import { GlobeIcon, PlusIcon, SearchIcon, SortIcon } from './icons';
import { Pagination } from './Pagination';
import { SearchField } from './SearchField';
import {
  BOOK_LANGUAGES,
  bookCardAppearance,
  contextMenuPosition,
  countBooksInProgress,
  readPage,
  readString,
  totalPagesOf,
  withFilter,
  withPage,
} from './shelfModel';

const PAPER_THEMES = ['washi', 'kanagawa'];

function useTheme(): string {
  const [theme, setTheme] = useState(() => document.documentElement.getAttribute('data-theme') ?? 'light');
  useEffect(() => {
    const observer = new MutationObserver(() => setTheme(document.documentElement.getAttribute('data-theme') ?? 'light'));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
    return () => observer.disconnect();
  }, []);
  return theme;
}

export function useNarrow(limit = 640): boolean {
  const [narrow, setNarrow] = useState(() => window.innerWidth < limit);
  useEffect(() => {
    const onResize = () => setNarrow(window.innerWidth < limit);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, [limit]);
  return narrow;
}

export function ShelfTab(props: { onUpload: () => void; reloadKey: number }) {
  const t = useT();
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const { page, pageSize } = readPage(params, 12);
  const q = readString(params, 'q');
  const lang = readString(params, 'lang');
  const sort = readString(params, 'sort');
  const [payload, setPayload] = useState<ShelfPage | null>(null);
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [menu, setMenu] = useState<{ book: BookSummary; left: number; top: number; armed: boolean } | null>(null);
  const [searchOpen, setSearchOpen] = useState(false);
  const narrow = useNarrow();
  const theme = useTheme();
  const paper = PAPER_THEMES.includes(theme);
  const latest = useRef(0);

  const load = useCallback(
    async (silent: boolean) => {
      const request = ++latest.current;
      if (!silent) {
        setLoading(true);
        setFailed(false);
      }
      try {
        const result = await invoke('library.shelf', { page, pageSize, sort, q, lang });
        // A reply to an older query never replaces a newer one.
        if (request === latest.current) setPayload(result);
      } catch {
        if (!silent && request === latest.current) setFailed(true);
      } finally {
        if (!silent && request === latest.current) setLoading(false);
      }
    },
    [page, pageSize, sort, q, lang],
  );

  useEffect(() => {
    void load(false);
  }, [load, props.reloadKey]);

  // Books still being processed: reload quietly every three seconds until none is left.
  const processing = payload?.books.some((b) => b.status === 'processing') ?? false;
  useEffect(() => {
    if (!processing) return;
    const timer = window.setInterval(() => void load(true), 3000);
    return () => window.clearInterval(timer);
  }, [processing, load]);

  // Escape closes the context menu.
  useEffect(() => {
    if (!menu) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setMenu(null);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [menu]);

  const setFilter = (key: string, value: string) => setParams(withFilter(params, key, value), { replace: true });

  const rename = async (book: BookSummary, title: string) => {
    const ok = await invoke('library.rename', { bookId: book.id, title }).catch(() => false);
    if (!ok) return setFailed(true);
    setPayload((p) => p && { ...p, books: p.books.map((b) => (b.id === book.id ? { ...b, title } : b)) });
  };
  const remove = async (book: BookSummary) => {
    const ok = await invoke('library.delete', { bookId: book.id }).catch(() => false);
    if (!ok) return setFailed(true);
    void load(true);
  };

  const counts = payload?.languageCounts ?? [];
  const libraryTotal = counts.reduce((sum, c) => sum + c.count, 0);
  const books = payload?.books ?? [];
  const totalPages = totalPagesOf(payload?.total ?? 0, pageSize);
  const reading = countBooksInProgress(books);

  const banner = failed && (
    <div className="lib-banner lib-banner--error" role="alert" data-testid="shelf-failed">
      {t('home.loadFailed')}{' '}
      <button type="button" className="lib-link" onClick={() => void load(false)}>
        {t('common.retry')}
      </button>
    </div>
  );

  if (loading && !payload) {
    return (
      <div className="lib-grid" data-testid="shelf-loading">
        {[0, 1, 2, 3].map((i) => (
          <div key={i} className="lib-card lib-card--placeholder" />
        ))}
      </div>
    );
  }
  if (!payload && failed) return <section className="lib-shelf">{banner}</section>;
  if (payload && libraryTotal === 0 && !failed) {
    return (
      <div className="lib-empty" data-testid="shelf-empty">
        <h2>{t('home.emptyTitle')}</h2>
        <p className="muted">{t('home.emptyDescription')}</p>
        <button type="button" className="button-primary" onClick={props.onUpload}>
          {t('home.uploadFirst')}
        </button>
      </div>
    );
  }

  const search = (
    <SearchField value={q} placeholder={t('home.searchPlaceholder')} testId="shelf-search" onChange={(text) => setFilter('q', text)} />
  );

  return (
    <section className="lib-shelf" data-testid="shelf">
      {banner}
      <header className="lib-shelf__header">
        <h1>{t('home.myBooks')}</h1>
        <p className="muted" data-testid="shelf-stats">
          {payload?.total ?? 0} {t('home.statsBooks')}
          {reading > 0 && ` · ${reading} ${t('home.statsReading')}`}
        </p>
      </header>
      <div className="lib-filters">
        <Dropdown
          icon={<GlobeIcon />}
          label={t('home.allLanguages')}
          value={lang}
          testId="shelf-language"
          options={[
            { value: 'all', label: t('home.allLanguages'), hint: String(libraryTotal) },
            ...counts
              .filter((c) => (BOOK_LANGUAGES as readonly string[]).includes(c.language))
              .map((c) => ({ value: c.language, label: languageName(t, c.language), hint: String(c.count) })),
          ]}
          onChange={(value) => setFilter('lang', value)}
        />
        <Dropdown
          icon={<SortIcon />}
          value={sort}
          testId="shelf-sort"
          options={[
            { value: 'recent', label: t('home.sortRecent') },
            { value: 'progress', label: t('home.sortProgress') },
          ]}
          onChange={(value) => setFilter('sort', value)}
        />
        {narrow ? (
          <>
            <button
              type="button"
              className="lib-icon-button"
              aria-label={t('home.searchPlaceholder')}
              onClick={() => {
                if (searchOpen) setFilter('q', '');
                setSearchOpen(!searchOpen);
              }}
            >
              <SearchIcon />
            </button>
            <button type="button" className="lib-icon-button" aria-label={t('home.uploadBook')} onClick={props.onUpload}>
              <PlusIcon />
            </button>
          </>
        ) : (
          search
        )}
      </div>
      {narrow && searchOpen && search}
      {books.length === 0 ? (
        <p className="lib-none muted" data-testid="shelf-none">
          {q ? `"${q}" — no results` : 'No books'}
        </p>
      ) : (
        <div className="lib-grid">
          {books.map((book) => (
            <BookCard
              key={book.id}
              book={book}
              paper={paper}
              appearance={bookCardAppearance(book.prefs, book.language, theme)}
              narrow={narrow}
              editing={editingId === book.id}
              setEditing={(on) => setEditingId(on ? book.id : null)}
              onRename={(title) => void rename(book, title)}
              onDelete={() => void remove(book)}
              onContextMenu={(rect) =>
                setMenu({
                  book,
                  armed: false,
                  ...contextMenuPosition(rect, { width: window.innerWidth, height: window.innerHeight }),
                })
              }
            />
          ))}
        </div>
      )}
      <Pagination page={page} totalPages={totalPages} onPage={(p) => setParams(withPage(params, p), { replace: true })} />
      {menu && (
        <div className="lib-menu-backdrop" onClick={() => setMenu(null)}>
          <div className="lib-menu" style={{ left: menu.left, top: menu.top }} onClick={(e) => e.stopPropagation()} role="menu">
            <button type="button" onClick={() => (setEditingId(menu.book.id), setMenu(null))}>
              {t('home.renameBook')}
            </button>
            <button type="button" onClick={() => navigate(`/books/${encodeURIComponent(menu.book.id)}/settings`)}>
              {t('home.bookSettings')}
            </button>
            <button
              type="button"
              className="lib-danger"
              onClick={() => {
                if (!menu.armed) setMenu({ ...menu, armed: true });
                else {
                  setMenu(null);
                  void remove(menu.book);
                }
              }}
            >
              {menu.armed ? t('home.deleteConfirm') : t('home.deleteBook')}
            </button>
          </div>
        </div>
      )}
    </section>
  );
}
