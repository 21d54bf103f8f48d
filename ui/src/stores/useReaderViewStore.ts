import { create } from 'zustand';
import type { ClassifiedParagraph, ReaderVocabulary, SearchResult, SentenceAnalysis, VocabularyEntry, VocabularyRow, WordAnnotation } from '../bridge/commands.gen';

// The reading screen's own state: what is selected, which panel is open, the search bar, the
// probe's candidate page, glows and toasts, and the open book's vocabulary as the core last
// reported it (vocabulary.readerChanged).

export type ActivePanel = 'none' | 'bookmarks' | 'vocabulary' | 'notes';

export type { VocabularyEntry };

export const TOAST_MS = 4000;
export const GLOW_MS = 1500;

export interface ReaderViewState {
  activePanel: ActivePanel;
  /** The word clicked last and where, until the page changes. */
  selectedWord: string | null;
  lookupPosition: { x: number; y: number } | null;
  /** Where on the page the selected word was tapped (display offset), when known. */
  lookupOffset: number | null;
  /** The dictionary entry of the selected word, once its lookup answered. */
  lookupResult: WordAnnotation | null;
  /** The text being analysed; the analysis panel shows while it is set or loading. */
  selectedText: string | null;
  analysisResults: SentenceAnalysis[];
  analysisLoading: boolean;
  /** Names the analysis under way: an answer counts only while its token is the current one. */
  analysisToken: number;
  /** The open book's entries in list order, each with its chapter title when known. */
  vocabularyEntries: VocabularyRow[];
  /** The entries whose word occurs on the page shown, in list order. */
  pageEntries: VocabularyEntry[];
  /** A mark is under way. */
  vocabularyLoading: boolean;
  /** Lower-cased word → the user's entry for it. */
  markedWordsMap: Map<string, VocabularyEntry>;
  glowingWordId: string | null;
  /** The candidate page the core asked the hidden probe area to draw. */
  probeParagraphs: ClassifiedParagraph[];
  searchOpen: boolean;
  searchQuery: string;
  searchMatches: SearchResult[];
  searchCurrentIndex: number;
  /** As the last search.indexReady event said, for the book open. */
  searchIndexReady: boolean;
  toastMessage: string | null;

  setActivePanel: (panel: ActivePanel) => void;
  setSelectedWord: (word: string | null, position?: { x: number; y: number } | null, pageOffset?: number | null) => void;
  /** Shows `entry` when `word` is still the selected word (letter case aside); otherwise drops it. */
  setLookupResultFor: (word: string, entry: WordAnnotation) => void;
  /** Closes the word popover (the analysis panel stays). */
  clearLookup: () => void;
  /** Closes the word popover and the analysis panel: Escape, and every navigation. */
  clearPageSelection: () => void;
  /** Opens the panel in its loading state for `text`; answers the new analysis's token. */
  startAnalysis: (text: string) => number;
  /** The results of analysis `token`, when it is still the current one. */
  setAnalysisResultsFor: (token: number, results: SentenceAnalysis[]) => void;
  /** Closes the panel; an answer still on its way is dropped. */
  dismissAnalysis: () => void;
  /** Takes the core's record of the open book's vocabulary. */
  setReaderVocabulary: (state: ReaderVocabulary) => void;
  setGlowingWordId: (id: string | null) => void;
  setProbeParagraphs: (paragraphs: ClassifiedParagraph[]) => void;
  setSearchOpen: (open: boolean) => void;
  setSearchQuery: (query: string) => void;
  setToastMessage: (message: string | null) => void;
  showToast: (message: string) => void;
  clearToast: () => void;
  /** Back to the initial values (a new book opens); a toast outlives the book. */
  reset: () => void;
}

/** Lower-cased word → entry; a later entry for the same word replaces an earlier one. */
export function buildMarkedWordsMap(entries: readonly VocabularyEntry[]): Map<string, VocabularyEntry> {
  const map = new Map<string, VocabularyEntry>();
  for (const entry of entries) map.set(entry.word.toLowerCase(), entry);
  return map;
}

const lookupSelection = () => ({ selectedWord: null, lookupPosition: null, lookupOffset: null, lookupResult: null });
const noAnalysis = () => ({ selectedText: null, analysisResults: [] as SentenceAnalysis[], analysisLoading: false });
const pageSelection = () => ({ ...lookupSelection(), ...noAnalysis() });

function initialView() {
  return {
    activePanel: 'none' as ActivePanel,
    ...pageSelection(),
    vocabularyEntries: [] as VocabularyRow[],
    pageEntries: [] as VocabularyEntry[],
    vocabularyLoading: false,
    markedWordsMap: new Map<string, VocabularyEntry>(),
    glowingWordId: null,
    probeParagraphs: [],
    searchOpen: false,
    searchQuery: '',
    searchMatches: [],
    searchCurrentIndex: 0,
    searchIndexReady: false,
  };
}

let toastTimer: ReturnType<typeof setTimeout> | undefined;
let glowWordTimer: ReturnType<typeof setTimeout> | undefined;

export const useReaderViewStore = create<ReaderViewState>()((set, get) => ({
  ...initialView(),
  analysisToken: 0,
  toastMessage: null,

  setActivePanel: (panel) => set({ activePanel: get().activePanel === panel ? 'none' : panel }),
  setSelectedWord: (word, position = null, pageOffset = null) =>
    set({ selectedWord: word, lookupPosition: position, lookupOffset: pageOffset, lookupResult: null }),
  setLookupResultFor: (word, entry) => {
    if (get().selectedWord?.toLowerCase() === word.toLowerCase()) set({ lookupResult: entry });
  },
  clearLookup: () => set(lookupSelection()),
  clearPageSelection: () => set({ ...pageSelection(), analysisToken: get().analysisToken + 1 }),
  startAnalysis: (text) => {
    const token = get().analysisToken + 1;
    set({ selectedText: text, analysisResults: [], analysisLoading: true, analysisToken: token });
    return token;
  },
  setAnalysisResultsFor: (token, results) => {
    if (get().analysisToken === token) set({ analysisResults: results, analysisLoading: false });
  },
  dismissAnalysis: () => set({ ...noAnalysis(), analysisToken: get().analysisToken + 1 }),
  setReaderVocabulary: (state) => {
    const entries = state.entries.map((row) => row.entry);
    const byId = new Map(entries.map((entry) => [entry.id, entry]));
    set({
      vocabularyEntries: state.entries,
      pageEntries: state.pageEntryIds.flatMap((id) => byId.get(id) ?? []),
      vocabularyLoading: state.loading,
      markedWordsMap: buildMarkedWordsMap(entries),
    });
  },
  setGlowingWordId: (id) => {
    set({ glowingWordId: id });
    clearTimeout(glowWordTimer);
    if (id) glowWordTimer = setTimeout(() => get().glowingWordId === id && set({ glowingWordId: null }), GLOW_MS);
  },
  setProbeParagraphs: (probeParagraphs) => set({ probeParagraphs }),
  setSearchOpen: (open) =>
    set({ searchOpen: open, searchQuery: open ? get().searchQuery : '', searchMatches: [], searchCurrentIndex: 0 }),
  setSearchQuery: (searchQuery) => set({ searchQuery, searchCurrentIndex: 0, searchMatches: [] }),
  setToastMessage: (message) => {
    set({ toastMessage: message });
    clearTimeout(toastTimer);
    if (message) toastTimer = setTimeout(() => get().toastMessage === message && set({ toastMessage: null }), TOAST_MS);
  },
  showToast: (message) => get().setToastMessage(message),
  clearToast: () => get().setToastMessage(null),
  reset: () => set({ ...initialView(), analysisToken: get().analysisToken + 1 }),
}));
