// Route "/read/:bookId": opens the book's reading session in the core and shows the phases
// "loading", "failed" and the reader.
import { useEffect } from 'react';
import { useParams, useSearchParams } from 'react-router-dom';
import { invoke, onEvent } from '../../bridge/bridge';
import { ReaderView } from '../../components/reader/ReaderView';
import { startProbeResponder } from '../../components/reader/probeResponder';
import { followSearchIndexReady } from '../../components/reader/search/searchActions';
import { failureKey } from '../../i18n/failure';
import { tWithMessages } from '../../i18n/messages';
import { useLocaleStore, useT } from '../../i18n/useLocaleStore';
import { clientLogger } from '../../logging/clientLogger';
import { goTo } from '../../navigation';
import { setTextureBase, TEXTURE_BASE_KEY } from '../../preferences/textures';
import { useBookPrefsStore, useReadingPrefsStore } from '../../preferences/usePreferenceStores';
import { applyReaderChanges, readerNavigation, openingDone, openingFailed, openingStarted, resetReaderSession, useReaderSessionStore } from '../../stores/useReaderSessionStore';
import { useReaderViewStore } from '../../stores/useReaderViewStore';

/** Opens the book in the core and fills the store; the phases follow `loading` and `error`. */
export async function loadBook(bookId: string): Promise<void> {
  openingStarted();
  try {
    openingDone(await invoke('reader.open', { bookId }));
  } catch (e) {
    clientLogger.error('[useReader] loadBook failed', { bookId, error: String(e) });
    openingFailed(tWithMessages(useLocaleStore.getState().locale, failureKey(e, 'common.failure.other')));
  }
}

/**
 * Logs when the book's first page has been drawn and when every page is known, in ms since
 * the document's navigation (`atMs`) and since the screen asked for the book (`sinceOpenMs`):
 * the figures a user waits for, read back by the opening benchmark.
 */
function followOpeningTimes(bookId: string): () => void {
  const openedAt = performance.now();
  let drawn = false;
  let known = false;
  const times = (extra: Record<string, unknown> = {}) => {
    const now = performance.now();
    return { bookId, ...extra, atMs: Math.round(now), sinceOpenMs: Math.round(now - openedAt) };
  };
  const check = (s: ReturnType<typeof useReaderSessionStore.getState>) => {
    if (!drawn && s.currentPage) {
      drawn = true;
      // Two frames: the page has been laid out and painted.
      requestAnimationFrame(() => requestAnimationFrame(() => clientLogger.info('[reader] first page drawn', times())));
    }
    if (!known && s.paginationState === 'ready' && s.totalPages) {
      known = true;
      clientLogger.info('[reader] all pages known', times({ totalPages: s.totalPages }));
    }
  };
  return useReaderSessionStore.subscribe(check);
}

/** The page an address asks for ("?page=12", as a note card links), or null. */
export function requestedPage(value: string | null): number | null {
  if (!value || !/^\d+$/.test(value)) return null;
  const page = Number(value);
  return page >= 1 && Number.isSafeInteger(page) ? page : null;
}

/**
 * Shows `page` once every page of the layout is known: a page asked for while the layout is
 * still being made (or made anew for the window's size) could be dropped with it.
 */
function showOnceLaidOut(page: number): () => void {
  let done = false;
  const check = (s: ReturnType<typeof useReaderSessionStore.getState>) => {
    if (done || s.paginationState !== 'ready' || !s.currentPage) return;
    done = true;
    stop();
    void readerNavigation.goToPage(page);
  };
  const stop = useReaderSessionStore.subscribe(check);
  check(useReaderSessionStore.getState());
  return stop;
}

export function ReaderScreen() {
  const { bookId = '' } = useParams();
  const [params, setParams] = useSearchParams();
  const t = useT();
  const loading = useReaderSessionStore((s) => s.loading);
  const error = useReaderSessionStore((s) => s.error);
  const hasBook = useReaderSessionStore((s) => s.book !== null);

  useEffect(() => {
    void invoke('storage.get', { key: TEXTURE_BASE_KEY })
      .then((base) => setTextureBase(base))
      .catch(() => {});
    if (useReadingPrefsStore.getState().status === 'idle') void useReadingPrefsStore.getState().load();
    const stopProbe = startProbeResponder();
    return () => {
      stopProbe();
    };
  }, []);

  // The book load lives here, so switching between the phases never repeats it.
  useEffect(() => {
    resetReaderSession();
    useReaderViewStore.getState().reset();
    const stopTimes = followOpeningTimes(bookId);
    const stopChanges = onEvent('reader.changed', ({ bookId: changed, fields }) => {
      if (changed === bookId) applyReaderChanges(changed, fields);
    });
    void useBookPrefsStore.getState().load(bookId);
    // The search index's readiness is asked for once the book is in the store.
    let stopSearchReady = () => {};
    let stopStartPage = () => {};
    let live = true;
    // A page the address names is shown once the book is open; the address then drops it, so
    // coming back to this entry opens where the reader left off.
    const startPage = requestedPage(params.get('page'));
    void loadBook(bookId).then(() => {
      if (!live) return;
      stopSearchReady = followSearchIndexReady();
      if (startPage !== null && useReaderSessionStore.getState().book) {
        stopStartPage = showOnceLaidOut(startPage);
        setParams({}, { replace: true });
      }
    });
    return () => {
      live = false;
      stopStartPage();
      stopSearchReady();
      stopChanges();
      stopTimes();
      void invoke('reader.close').catch(() => {});
    };
    // The address's page counts only when the book opens.
  }, [bookId]);

  if (loading) {
    return (
      <main className="reader-phase" data-screen="read" data-phase="loading">
        <div className="reader-phase__spinner" aria-hidden="true" />
        <p>{t('reader.loadingBook')}</p>
      </main>
    );
  }
  if (error) {
    return (
      <main className="reader-phase" data-screen="read" data-phase="error">
        <h1>{t('reader.loadFailed')}</h1>
        <p className="muted">{error}</p>
        <button type="button" className="reader-phase__back" onClick={() => goTo('/')}>
          {t('reader.backToShelf')}
        </button>
      </main>
    );
  }
  if (hasBook) return <ReaderView />;
  return null;
}
