import { create } from 'zustand';
import type { BookmarkRow, ClassifiedParagraph, KnownWord, NoteRow, NoteSegment, ReaderBookmarks, ReaderNotes, ReaderVocabulary, ReadingNote, SearchResult, SentenceAnalysis, VocabularyEntry, VocabularyRow, WordAnnotation } from '../bridge/commands.gen';

// The reading screen's own state: what is selected, which panel is open, the search bar, the
// probe's candidate page, glows and toasts, the note editor, and the open book's vocabulary and
// notes and bookmarks as the core last reported them (vocabulary.readerChanged,
// notes.readerChanged, bookmarks.readerChanged).

export type ActivePanel = 'none' | 'bookmarks' | 'vocabulary' | 'notes';

export type { VocabularyEntry };

/** What the note editor was opened with: a new note from a selection, or a note to edit. */
export interface NoteInput {
  /** The highlighted passage (a new note's selection, or the note's own passage). */
  text: string;
  /** The screen point the floating editor starts below. */
  position: { x: number; y: number };
  /** The selection's raw range in the book, for a new note. */
  rawRange?: { rawStart: number; rawEnd: number } | null;
  existingNote?: ReadingNote | null;
}

/** The notes drawn on the page shown: one list of note segments per classified paragraph. */
export interface PageNoteSegments {
  pageNumber: number;
  paragraphs: NoteSegment[][];
}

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
  /** Words of the page shown, as written, → the word they recall, saved from another book. */
  knownWords: Map<string, KnownWord>;
  glowingWordId: string | null;
  /** The open book's notes in list order, each with its colour value and current page. */
  readingNotes: NoteRow[];
  /** The notes of the page shown, in list order. */
  pageNotes: NoteRow[];
  /** Where the page shown underlines its notes; null until the core has cut that page. */
  pageNoteSegments: PageNoteSegments | null;
  /** A note is being created. */
  notesLoading: boolean;
  glowingNoteId: string | null;
  /** The note editor is open with this, until its save succeeds or it is cancelled. */
  noteInput: NoteInput | null;
  /** Counts the editor's openings: every opening is a new editor, with nothing typed. */
  noteEditorSerial: number;
  /** The open book's bookmarks in list order, each with its title, excerpt and whether it marks the position shown. */
  bookmarks: BookmarkRow[];
  /** The position shown is bookmarked (by currentBookmarkId). */
  pageBookmarked: boolean;
  currentBookmarkId: string | null;
  /** The note whose share card dialog is open. */
  shareNoteId: string | null;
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
  /** Takes the core's record of the open book's notes. */
  setReaderNotes: (state: ReaderNotes) => void;
  setGlowingNoteId: (id: string | null) => void;
  openNoteEditor: (input: NoteInput) => void;
  closeNoteEditor: () => void;
  setShareNoteId: (id: string | null) => void;
  /** Takes the core's record of the open book's bookmarks. */
  setReaderBookmarks: (state: ReaderBookmarks) => void;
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
    knownWords: new Map<string, KnownWord>(),
    glowingWordId: null,
    readingNotes: [] as NoteRow[],
    pageNotes: [] as NoteRow[],
    pageNoteSegments: null as PageNoteSegments | null,
    notesLoading: false,
    glowingNoteId: null as string | null,
    noteInput: null as NoteInput | null,
    shareNoteId: null as string | null,
    bookmarks: [] as BookmarkRow[],
    pageBookmarked: false,
    currentBookmarkId: null as string | null,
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
let glowNoteTimer: ReturnType<typeof setTimeout> | undefined;

export const useReaderViewStore = create<ReaderViewState>()((set, get) => ({
  ...initialView(),
  analysisToken: 0,
  noteEditorSerial: 0,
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
  setReaderNotes: (state) => {
    const byId = new Map(state.notes.map((row) => [row.note.id, row]));
    set({
      readingNotes: state.notes,
      pageNotes: state.pageNoteIds.flatMap((id) => byId.get(id) ?? []),
      pageNoteSegments:
        state.pageNumber == null
          ? null
          : { pageNumber: state.pageNumber, paragraphs: state.paragraphs.map((p) => p.segments.filter((segment) => segment.noteId)) },
      notesLoading: state.loading,
    });
  },
  setGlowingNoteId: (id) => {
    set({ glowingNoteId: id });
    clearTimeout(glowNoteTimer);
    if (id) glowNoteTimer = setTimeout(() => get().glowingNoteId === id && set({ glowingNoteId: null }), GLOW_MS);
  },
  openNoteEditor: (noteInput) => set({ noteInput, noteEditorSerial: get().noteEditorSerial + 1 }),
  closeNoteEditor: () => set({ noteInput: null }),
  setShareNoteId: (shareNoteId) => set({ shareNoteId }),
  setReaderBookmarks: (state) =>
    set({ bookmarks: state.bookmarks, pageBookmarked: state.pageBookmarked, currentBookmarkId: state.currentBookmarkId ?? null }),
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
