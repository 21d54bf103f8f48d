import { create } from 'zustand';
import { invoke } from '../bridge/bridge';
import { useLocaleStore } from '../i18n/useLocaleStore';
import { clientLogger } from '../logging/clientLogger';
import { currentScheduledTheme, startTheme, THEME_KEY, THEME_MODE_KEY, type Theme, type ThemeMode } from '../preferences/themeRules';
import { applyTheme } from '../theme/theme';

// The one state container of the reading screen. The core keeps the book's text and runs the
// pagination; what it publishes arrives as `reader.changed` events and lands here through
// `applyChanges`. Navigation actions ask the core for a page and wait for it.

/** The Book record without its text, as `reader.open` returns it. */
export interface ReaderBook {
  id: string;
  title: string;
  author?: string | null;
  language?: string | null;
  [field: string]: unknown;
}

export interface BookTocEntry {
  title: string;
  [field: string]: unknown;
}

export interface TocEntry {
  title: string;
  level: number;
  sentenceIndex: number;
}

export interface PageIndexEntry {
  pageNumber: number;
  firstSentenceIdx: number;
  rawStart: number;
}

export interface CachedSentence {
  sentenceIdx: number;
  paragraphIdx: number;
  isChapterHeading?: boolean;
  rawStart: number;
  rawText: string;
  displayStart: number;
  displayText: string;
  displayToRaw: number[];
  pageNumber: number;
}

export interface Page {
  pageNumber: number;
  rawStart: number;
  rawEnd: number;
  displayStart: number;
  displayEnd: number;
  displayText: string;
  sentences: CachedSentence[];
}

export interface ClassifiedParagraph {
  type: 'heading' | 'normal';
  display: string;
  pageDisplayStart: number;
  prevIsHeading: boolean;
}

export interface LayoutKey {
  fontSize: number;
  pageWidth: number;
  pageHeight: number;
  fontFamily: string;
}

export interface CompileProgress {
  stage: 'sanitize' | 'classify' | 'mark' | 'paginate';
  done: number;
  total: number;
  /** 0–100; a stage may overshoot, the skeleton clamps it. */
  percent: number;
}

export type PaginationState = 'idle' | 'building' | 'ready';
export type ActivePanel = 'none' | 'bookmarks' | 'vocabulary' | 'notes';

/** A vocabulary entry as far as the reader needs it (the full record comes with the vocabulary feature). */
export interface VocabularyEntry {
  id: string;
  word: string;
  [field: string]: unknown;
}

export interface ReadingNote {
  id: string;
  [field: string]: unknown;
}

export interface Bookmark {
  id: string;
  [field: string]: unknown;
}

export const TOAST_MS = 4000;
export const GLOW_MS = 1500;

export interface ReaderState {
  book: ReaderBook | null;
  toc: TocEntry[];
  rawApiToc: BookTocEntry[];
  /** undefined: the book load has not reported yet; null: none saved. */
  serverAnchorText: string | null | undefined;
  serverRawStart: number | null | undefined;
  pageIndex: PageIndexEntry[] | null;
  paginationState: PaginationState;
  compileProgress: CompileProgress | null;
  cachedLayoutKey: LayoutKey | null;
  totalPages: number | null;
  probeParagraphs: ClassifiedParagraph[];
  currentPage: Page | null;
  classifiedParagraphs: ClassifiedParagraph[];
  activePanel: ActivePanel;
  selectedWord: string | null;
  lookupResult: unknown;
  lookupPosition: { x: number; y: number } | null;
  selectedText: string | null;
  analysisResults: unknown[];
  analysisLoading: boolean;
  targetLanguage: string;
  targetLanguageOverride: string | null;
  bookmarks: Bookmark[];
  vocabularyEntries: VocabularyEntry[];
  markedWordsMap: Map<string, VocabularyEntry>;
  vocabularyLoading: boolean;
  glowingWordId: string | null;
  readingNotes: ReadingNote[];
  notesLoading: boolean;
  glowingNoteId: string | null;
  searchOpen: boolean;
  searchQuery: string;
  searchMatches: unknown[];
  searchCurrentIndex: number;
  searchIndexReady: boolean;
  theme: Theme;
  themeMode: ThemeMode;
  toastMessage: string | null;
  loading: boolean;
  error: string | null;

  // Navigation
  goToPage: (pageNumber: number) => Promise<void>;
  nextPage: () => Promise<void>;
  prevPage: () => Promise<void>;
  navigateToSentence: (sentenceIdx: number) => Promise<void>;
  setCurrentPage: (page: Page | null, paragraphs?: ClassifiedParagraph[]) => void;
  applyChanges: (bookId: string, fields: Record<string, unknown>) => void;
  // Plain setters
  setBook: (book: ReaderBook) => void;
  setOpening: (opening: { toc: BookTocEntry[]; anchorText: string | null; rawStart: number | null }) => void;
  setPaginationState: (state: PaginationState) => void;
  setTotalPages: (total: number | null) => void;
  setProbeParagraphs: (paragraphs: ClassifiedParagraph[]) => void;
  // Lookup and analysis
  setSelectedWord: (word: string | null, position?: { x: number; y: number } | null) => void;
  setLookupResult: (result: unknown) => void;
  setSelectedText: (text: string | null) => void;
  setAnalysisResults: (results: unknown[]) => void;
  setAnalysisLoading: (loading: boolean) => void;
  // Study data
  setBookmarks: (bookmarks: Bookmark[]) => void;
  setVocabularyEntries: (entries: VocabularyEntry[]) => void;
  setReadingNotes: (notes: ReadingNote[]) => void;
  setGlowingWordId: (id: string | null) => void;
  setGlowingNoteId: (id: string | null) => void;
  // Interface
  setActivePanel: (panel: ActivePanel) => void;
  setSearchOpen: (open: boolean) => void;
  setSearchQuery: (query: string) => void;
  setTargetLanguage: (code: string) => void;
  setTargetLanguageOverride: (code: string | null) => void;
  setTheme: (theme: Theme) => void;
  setThemeMode: (mode: ThemeMode) => void;
  setToastMessage: (message: string | null) => void;
  setLoading: (loading: boolean) => void;
  setError: (error: string | null) => void;
  /** Back to the initial values (a new book opens). */
  reset: () => void;

  // Kept for the root layout's toast.
  showToast: (message: string) => void;
  clearToast: () => void;
}

// Every navigation clears what belongs to the page being left.
const pageScopedReset = (): Pick<ReaderState, 'selectedWord' | 'lookupResult' | 'lookupPosition' | 'selectedText' | 'analysisResults'> => ({
  selectedWord: null,
  lookupResult: null,
  lookupPosition: null,
  selectedText: null,
  analysisResults: [],
});

function initialTheme(): { theme: Theme; themeMode: ThemeMode } {
  const applied = typeof document === 'undefined' ? null : document.documentElement.getAttribute('data-theme');
  return startTheme(applied, 'manual');
}

function initialData() {
  return {
    book: null,
    toc: [],
    rawApiToc: [],
    serverAnchorText: undefined,
    serverRawStart: undefined,
    pageIndex: null,
    paginationState: 'idle' as PaginationState,
    compileProgress: null,
    cachedLayoutKey: null,
    totalPages: null,
    probeParagraphs: [],
    currentPage: null,
    classifiedParagraphs: [],
    activePanel: 'none' as ActivePanel,
    ...pageScopedReset(),
    analysisLoading: false,
    bookmarks: [],
    vocabularyEntries: [],
    markedWordsMap: new Map<string, VocabularyEntry>(),
    vocabularyLoading: false,
    glowingWordId: null,
    readingNotes: [],
    notesLoading: false,
    glowingNoteId: null,
    searchOpen: false,
    searchQuery: '',
    searchMatches: [],
    searchCurrentIndex: 0,
    searchIndexReady: false,
    loading: false,
    error: null,
  };
}

/** Lower-cased word → entry; a later entry for the same word replaces an earlier one. */
export function buildMarkedWordsMap(entries: readonly VocabularyEntry[]): Map<string, VocabularyEntry> {
  const map = new Map<string, VocabularyEntry>();
  for (const entry of entries) map.set(entry.word.toLowerCase(), entry);
  return map;
}

/** The store fields the core publishes, by name; anything else in an event is ignored. */
const PUBLISHED_FIELDS = ['paginationState', 'totalPages', 'pageIndex', 'compileProgress', 'cachedLayoutKey', 'currentPage', 'classifiedParagraphs', 'toc'] as const;

let toastTimer: ReturnType<typeof setTimeout> | undefined;
let glowWordTimer: ReturnType<typeof setTimeout> | undefined;
let glowNoteTimer: ReturnType<typeof setTimeout> | undefined;

export const useReaderStore = create<ReaderState>()((set, get) => ({
  ...initialData(),
  ...initialTheme(),
  targetLanguage: 'en',
  targetLanguageOverride: null,
  toastMessage: null,

  goToPage: async (pageNumber) => {
    const current = get().currentPage?.pageNumber ?? null;
    clientLogger.info('[readerStore] goToPage', { target: pageNumber, current });
    set(pageScopedReset());
    try {
      // The page arrives as a reader.changed event before the command completes.
      await invoke('reader.goToPage', { pageNumber });
    } catch (e) {
      clientLogger.error('[readerStore] goToPage failed', { target: pageNumber, error: String(e) });
    }
  },
  // A turn aims from the page shown when it starts; the core's answer decides what is shown.
  nextPage: () => get().goToPage((get().currentPage?.pageNumber ?? 1) + 1),
  prevPage: () => get().goToPage((get().currentPage?.pageNumber ?? 1) - 1),
  navigateToSentence: async (sentenceIdx) => {
    set(pageScopedReset());
    try {
      await invoke('reader.navigateToSentence', { sentenceIdx });
    } catch (e) {
      clientLogger.warn('[navigation] navigateToSentence failed', { sentenceIdx, error: String(e) });
    }
  },
  setCurrentPage: (page, paragraphs) => set({ currentPage: page, classifiedParagraphs: page ? (paragraphs ?? []) : [] }),
  applyChanges: (bookId, fields) => {
    const book = get().book;
    if (book && book.id !== bookId) return; // a late event of a book no longer open
    const update: Partial<ReaderState> = {};
    for (const name of PUBLISHED_FIELDS) {
      if (Object.prototype.hasOwnProperty.call(fields, name)) (update as Record<string, unknown>)[name] = fields[name] ?? null;
    }
    if ('classifiedParagraphs' in update && update.classifiedParagraphs == null) update.classifiedParagraphs = [];
    if ('toc' in update && update.toc == null) update.toc = [];
    if ('currentPage' in update) {
      if (update.currentPage === null) update.classifiedParagraphs = [];
      else clientLogger.info('[readerStore] page shown', { page: update.currentPage?.pageNumber, sentences: update.currentPage?.sentences?.length ?? 0 });
    }
    if ('paginationState' in update && update.paginationState == null) update.paginationState = 'idle';
    set(update);
  },

  setBook: (book) => set({ book, loading: false, error: null }),
  setOpening: ({ toc, anchorText, rawStart }) => set({ rawApiToc: toc, serverAnchorText: anchorText, serverRawStart: rawStart }),
  setPaginationState: (paginationState) => set({ paginationState }),
  setTotalPages: (totalPages) => set({ totalPages }),
  setProbeParagraphs: (probeParagraphs) => set({ probeParagraphs }),

  setSelectedWord: (word, position = null) =>
    set(word ? { selectedWord: word, lookupPosition: position } : { selectedWord: null, lookupPosition: position, lookupResult: null }),
  setLookupResult: (lookupResult) => set({ lookupResult }),
  setSelectedText: (text) => set(text ? { selectedText: text } : { selectedText: null, analysisResults: [] }),
  setAnalysisResults: (analysisResults) => set({ analysisResults, analysisLoading: false }),
  setAnalysisLoading: (analysisLoading) => set({ analysisLoading }),

  setBookmarks: (bookmarks) => set({ bookmarks }),
  setVocabularyEntries: (vocabularyEntries) => set({ vocabularyEntries, markedWordsMap: buildMarkedWordsMap(vocabularyEntries) }),
  setReadingNotes: (readingNotes) => set({ readingNotes }),
  setGlowingWordId: (id) => {
    set({ glowingWordId: id });
    clearTimeout(glowWordTimer);
    if (id) glowWordTimer = setTimeout(() => get().glowingWordId === id && set({ glowingWordId: null }), GLOW_MS);
  },
  setGlowingNoteId: (id) => {
    set({ glowingNoteId: id });
    clearTimeout(glowNoteTimer);
    if (id) glowNoteTimer = setTimeout(() => get().glowingNoteId === id && set({ glowingNoteId: null }), GLOW_MS);
  },

  setActivePanel: (panel) => set({ activePanel: get().activePanel === panel ? 'none' : panel }),
  setSearchOpen: (open) =>
    set({ searchOpen: open, searchQuery: open ? get().searchQuery : '', searchMatches: [], searchCurrentIndex: 0 }),
  setSearchQuery: (searchQuery) => set({ searchQuery, searchCurrentIndex: 0, searchMatches: [] }),
  setTargetLanguage: (targetLanguage) => set({ targetLanguage }),
  setTargetLanguageOverride: (code) =>
    set({ targetLanguageOverride: code, targetLanguage: code ?? useLocaleStore.getState().locale }),
  setTheme: (theme) => {
    set({ theme, themeMode: 'manual' });
    applyTheme(theme);
    void invoke('storage.set', { key: THEME_KEY, value: theme }).catch(() => {});
    void invoke('storage.set', { key: THEME_MODE_KEY, value: 'manual' }).catch(() => {});
  },
  setThemeMode: (mode) => {
    const theme = mode === 'auto' ? currentScheduledTheme() : get().theme;
    set({ theme, themeMode: mode });
    applyTheme(theme);
    void invoke('storage.set', { key: THEME_MODE_KEY, value: mode }).catch(() => {});
  },
  setToastMessage: (message) => {
    set({ toastMessage: message });
    clearTimeout(toastTimer);
    if (message) toastTimer = setTimeout(() => get().toastMessage === message && set({ toastMessage: null }), TOAST_MS);
  },
  setLoading: (loading) => set({ loading }),
  setError: (error) => set({ error, loading: false }),
  reset: () => set({ ...initialData() }),

  showToast: (message) => get().setToastMessage(message),
  clearToast: () => get().setToastMessage(null),
}));

/**
 * Reads the stored theme and mode and applies the start theme (the scheduled one in "auto").
 * Unreadable storage counts as absent.
 */
export async function hydrateTheme(now: () => Date = () => new Date()): Promise<void> {
  const read = (key: string) => invoke('storage.get', { key }).catch(() => null);
  const [stored, mode] = await Promise.all([read(THEME_KEY), read(THEME_MODE_KEY)]);
  const start = startTheme(stored, mode, now());
  applyTheme(start.theme);
  useReaderStore.setState(start);
}

/**
 * The reader follows the interface language unless the user chose a target language: after
 * start, and on every language change.
 */
export function followInterfaceLanguage(): () => void {
  const follow = () => {
    const { targetLanguageOverride, targetLanguage } = useReaderStore.getState();
    const locale = useLocaleStore.getState().locale;
    if (targetLanguageOverride === null && targetLanguage !== locale) useReaderStore.setState({ targetLanguage: locale });
  };
  const first = setTimeout(follow, 0);
  const unsubscribe = useLocaleStore.subscribe((state, previous) => {
    if (state.locale !== previous.locale) follow();
  });
  return () => {
    clearTimeout(first);
    unsubscribe();
  };
}

/** `selectPaginationReady`: the layout is ready and was made at this font size. */
export function selectPaginationReady(state: Pick<ReaderState, 'paginationState' | 'cachedLayoutKey'>, fontSize: number): boolean {
  return state.paginationState === 'ready' && state.cachedLayoutKey !== null && state.cachedLayoutKey.fontSize === fontSize;
}

/** `selectDisplayTotalPages`: the total when ready at this size, else 0 (shown as a dash). */
export function selectDisplayTotalPages(state: Pick<ReaderState, 'paginationState' | 'cachedLayoutKey' | 'totalPages'>, fontSize: number): number {
  return selectPaginationReady(state, fontSize) ? (state.totalPages ?? 0) : 0;
}
