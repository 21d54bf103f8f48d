import { create } from 'zustand';
import { invoke } from '../bridge/bridge';
import type { BookDetails, ReaderChanges, ReaderOpening } from '../bridge/commands.gen';
import { clientLogger } from '../logging/clientLogger';
import { useReaderViewStore } from './useReaderViewStore';

// The reading session as the core publishes it. The core keeps the book's text and runs the
// pagination; what changes arrives as `reader.changed` events. Components read this store and
// never write it: only the opening and the core's events below do.

/** Every field the core publishes, always present here (a null the core sent stays null). */
export type PublishedSession = { [K in keyof ReaderChanges]-?: Exclude<ReaderChanges[K], undefined> };

export interface ReaderSession extends PublishedSession {
  /** The open book without its text, as `reader.open` answered. */
  book: BookDetails | null;
  /** The book is being opened. */
  loading: boolean;
  /** Why the book could not be opened. */
  error: string | null;
}

// Typed as the whole published record, so a field the catalogue adds cannot be left without
// its starting value.
const initialPublished: PublishedSession = {
  paginationState: 'idle',
  totalPages: null,
  pageIndex: null,
  compileProgress: null,
  cachedLayoutKey: null,
  currentPage: null,
  classifiedParagraphs: [],
  toc: [],
};

const initialSession = (): ReaderSession => ({ ...initialPublished, book: null, loading: false, error: null });

export const useReaderSessionStore = create<ReaderSession>()(() => initialSession());

/** Back to no book (a new book opens). */
export function resetReaderSession(): void {
  useReaderSessionStore.setState(initialSession(), true);
}

export function openingStarted(): void {
  useReaderSessionStore.setState({ loading: true, error: null });
}

export function openingDone(opening: ReaderOpening): void {
  useReaderSessionStore.setState({ book: opening.book, loading: false, error: null });
}

export function openingFailed(error: string): void {
  useReaderSessionStore.setState({ error, loading: false });
}

/** Applies one `reader.changed` event; a late event of a book no longer open is dropped. */
export function applyReaderChanges(bookId: string, changes: ReaderChanges): void {
  const book = useReaderSessionStore.getState().book;
  if (book && book.id !== bookId) return;
  const update: Partial<PublishedSession> = {};
  for (const name of Object.keys(initialPublished) as (keyof PublishedSession)[]) {
    const value = changes[name];
    if (value !== undefined) Object.assign(update, { [name]: value });
  }
  if (update.currentPage === null) update.classifiedParagraphs = [];
  else if (update.currentPage) clientLogger.info('[readerStore] page shown', { page: update.currentPage.pageNumber, sentences: update.currentPage.sentences.length });
  useReaderSessionStore.setState(update);
}

// Navigation asks the core for a page and completes once it is shown (it arrives as a
// reader.changed event first) or could not be loaded; the page shown is the core's answer.
// Every navigation clears the selection of the page being left. It resolves with whether the
// core moved; a failure is logged here and never rejects.

async function navigate(label: string, run: () => Promise<null>, detail: Record<string, unknown> = {}): Promise<boolean> {
  useReaderViewStore.getState().clearPageSelection();
  try {
    await run();
    return true;
  } catch (e) {
    clientLogger.warn(`[readerStore] ${label} failed`, { ...detail, error: String(e) });
    return false;
  }
}

export const readerNavigation = {
  goToPage: (pageNumber: number) => navigate('goToPage', () => invoke('reader.goToPage', { pageNumber }), { target: pageNumber }),
  nextPage: () => navigate('nextPage', () => invoke('reader.nextPage')),
  prevPage: () => navigate('prevPage', () => invoke('reader.prevPage')),
  navigateToSentence: (sentenceIdx: number) =>
    navigate('navigateToSentence', () => invoke('reader.navigateToSentence', { sentenceIdx }), { sentenceIdx }),
};

/** The layout is ready and was made at this font size. */
export function selectPaginationReady(state: Pick<ReaderSession, 'paginationState' | 'cachedLayoutKey'>, fontSize: number): boolean {
  return state.paginationState === 'ready' && state.cachedLayoutKey !== null && state.cachedLayoutKey.fontSize === fontSize;
}

/** The total when ready at this size, else 0 (shown as a dash). */
export function selectDisplayTotalPages(state: Pick<ReaderSession, 'paginationState' | 'cachedLayoutKey' | 'totalPages'>, fontSize: number): number {
  return selectPaginationReady(state, fontSize) ? (state.totalPages ?? 0) : 0;
}
