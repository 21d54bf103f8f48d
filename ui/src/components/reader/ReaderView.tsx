// The reading screen for an open book: header, the reader area with the page column (page,
// hidden probe copy, loading skeleton), the vocabulary margins, panels and the bottom bar.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { trackUsage } from '../../analytics/track';
import { invoke } from '../../bridge/bridge';
import { useLocale, useT } from '../../i18n/useLocaleStore';
import { clientLogger } from '../../logging/clientLogger';
import { useReaderBackground, useReaderFontFamily, useReadingPreferences } from '../../preferences/effective';
import { useBookPrefsStore, useReadingPrefsStore, type PrefsStatus } from '../../preferences/usePreferenceStores';
import type { CompileProgress } from '../../bridge/commands.gen';
import { readerNavigation, useReaderSessionStore } from '../../stores/useReaderSessionStore';
import { useReaderViewStore, type VocabularyEntry } from '../../stores/useReaderViewStore';
import { useThemeStore } from '../../stores/useThemeStore';
import { AiSettingsDialog } from './AiSettingsDialog';
import { BottomPageBar } from './BottomPageBar';
import { PageRenderer } from './PageRenderer';
import { attachSwipe, dispatchReaderKey, type KeyBindings } from './readerInput';
import { ReaderHeader } from './ReaderHeader';
import { SearchBar } from './search/SearchBar';
import { SelectionToolbar } from './SelectionToolbar';
import type { RawRange } from './selectionMapping';
import { TocPanel } from './TocPanel';
import { isInteractiveLanguage } from './wordTokens';
import { followLookupEnrichments, lookupWord } from './lookup/lookupActions';
import { WordPopover } from './lookup/WordPopover';
import { displayWord } from '../vocabulary/vocabModel';
import { unmarkWord, useVocabulary } from './vocabulary/vocabularyActions';
import { useKnownWords } from './vocabulary/knownWords';
import { VocabularyPanel } from './vocabulary/VocabularyPanel';
import { AnalysisPanel } from './analysis/AnalysisPanel';
import { analyzeSelection } from './analysis/analysisActions';
import { BookmarksPanel } from './bookmarks/BookmarksPanel';
import { useBookmarks } from './bookmarks/bookmarksActions';
import { NoteEditor } from './notes/NoteEditor';
import { NotesPanel } from './notes/NotesPanel';
import { useNotes } from './notes/notesActions';
import { ShareCardModal } from '../share/ShareCardModal';
import './notes/notes.css';
import './reader.css';

/**
 * A store that failed to load keeps usable values (the defaults, or no overrides), so the
 * reader goes on with them instead of waiting for a "ready" that will not come.
 */
const settled = (status: PrefsStatus) => status === 'ready' || status === 'error';

export function ReaderView() {
  const [tocOpen, setTocOpen] = useState(false);
  const [aiOpen, setAiOpen] = useState(false);
  const closeToc = useCallback(() => setTocOpen(false), []);
  const vocabularyOpen = useReaderViewStore((s) => s.activePanel === 'vocabulary');
  const notesOpen = useReaderViewStore((s) => s.activePanel === 'notes');
  const bookmarksOpen = useReaderViewStore((s) => s.activePanel === 'bookmarks');
  const closePanel = useCallback(() => useReaderViewStore.setState({ activePanel: 'none' }), []);
  const bookId = useReaderSessionStore((s) => s.book?.id ?? null);
  const noteInput = useReaderViewStore((s) => s.noteInput);
  const noteEditorSerial = useReaderViewStore((s) => s.noteEditorSerial);
  const shareNoteId = useReaderViewStore((s) => s.shareNoteId);
  const closeShare = useCallback(() => useReaderViewStore.getState().setShareNoteId(null), []);
  const openNotes = useCallback(() => useReaderViewStore.setState({ activePanel: 'notes' }), []);
  useNotes(bookId);
  useBookmarks(bookId);
  useReaderKeys();
  return (
    <div className="reader-screen" data-screen="read">
      <ReaderHeader
        onOpenToc={() => {
          setTocOpen(true);
          trackUsage('toc-open');
        }}
        onOpenAiSettings={() => setAiOpen(true)}
      />
      <div className="reader-main">
        <ReaderArea />
        {tocOpen && <TocPanel onClose={closeToc} />}
        {vocabularyOpen && <VocabularyPanel onClose={closePanel} />}
        {notesOpen && <NotesPanel onClose={closePanel} />}
      </div>
      <BottomPageBar />
      {bookmarksOpen && <BookmarksPanel onClose={closePanel} />}
      {aiOpen && <AiSettingsDialog onClose={() => setAiOpen(false)} />}
      {noteInput && bookId && <NoteEditor key={noteEditorSerial} bookId={bookId} input={noteInput} onOpenList={openNotes} />}
      {shareNoteId && <ShareCardModal noteId={shareNoteId} bookId={bookId ?? undefined} onClose={closeShare} />}
    </div>
  );
}

function useReaderKeys() {
  useEffect(() => {
    const bindings: KeyBindings = {
      ArrowRight: () => void readerNavigation.nextPage(),
      PageDown: () => void readerNavigation.nextPage(),
      ArrowLeft: () => void readerNavigation.prevPage(),
      PageUp: () => void readerNavigation.prevPage(),
      Escape: () => useReaderViewStore.getState().clearPageSelection(),
      'Mod+f': () => useReaderViewStore.getState().setSearchOpen(true),
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      dispatchReaderKey(event, bindings);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

/** Tells the core what the page is drawn with, and when the preferences and probe are ready. */
function useSessionInputs(fontSize: number, fontFamily: string) {
  const theme = useThemeStore((s) => s.theme);
  const userReady = settled(useReadingPrefsStore((s) => s.status));
  const bookReady = settled(useBookPrefsStore((s) => s.status));
  useEffect(() => {
    void invoke('reader.setTypography', { fontSize, fontFamily, theme }).catch((e: unknown) =>
      clientLogger.warn('[reader] setTypography failed', { error: String(e) }),
    );
  }, [fontSize, fontFamily, theme]);
  useEffect(() => {
    void invoke('reader.setPreferencesReady', { user: userReady, book: bookReady }).catch(() => {});
  }, [userReady, bookReady]);
  return userReady && bookReady;
}

function ReaderArea() {
  const prefs = useReadingPreferences();
  const fontFamily = useReaderFontFamily();
  const background = useReaderBackground();
  const prefsReady = useSessionInputs(prefs.fontSize, fontFamily);
  const language = useReaderSessionStore((s) => s.book?.language ?? null);
  const interactive = isInteractiveLanguage(language);
  const paragraphs = useReaderSessionStore((s) => s.classifiedParagraphs);
  const hasPage = useReaderSessionStore((s) => s.currentPage !== null);
  const compileProgress = useReaderSessionStore((s) => s.compileProgress);
  const bookId = useReaderSessionStore((s) => s.book?.id ?? null);
  const markedWords = useReaderViewStore((s) => s.markedWordsMap);
  const knownWords = useReaderViewStore((s) => s.knownWords);
  const pageVocabulary = useReaderViewStore((s) => s.pageEntries);
  const glowingWordId = useReaderViewStore((s) => s.glowingWordId);
  const pageNumber = useReaderSessionStore((s) => s.currentPage?.pageNumber ?? null);
  const pageNoteSegments = useReaderViewStore((s) => s.pageNoteSegments);
  const glowingNoteId = useReaderViewStore((s) => s.glowingNoteId);
  // The core cuts the page it shows; a cut of another page (a turn under way) is not drawn.
  const noteSegments =
    pageNoteSegments && pageNoteSegments.pageNumber === pageNumber && pageNoteSegments.paragraphs.length === paragraphs.length ? pageNoteSegments.paragraphs : null;
  const panelOpen = useReaderViewStore((s) => s.activePanel !== 'none' || s.searchOpen);
  const areaRef = useRef<HTMLDivElement>(null);
  const pageRef = useRef<HTMLDivElement>(null);
  const probeRef = useRef<HTMLDivElement>(null);
  const [areaHeight, setAreaHeight] = useState(600);

  // The page area's content box is the page size the core lays out for (less 64 × 56).
  useLayoutEffect(() => {
    const page = pageRef.current;
    if (!page) return;
    let last = { width: -1, height: -1 };
    const report = (size: { width: number; height: number }) => {
      if (size.width === last.width && size.height === last.height) return;
      last = size;
      clientLogger.info('[useContentSize] resize', size);
      setAreaHeight(size.height);
      void invoke('reader.setContentBox', size).catch(() => {});
    };
    // The first box goes out before the typography, so no layout starts at the default size.
    const style = getComputedStyle(page);
    const px = (value: string) => Number.parseFloat(value) || 0;
    report({
      width: Math.round(page.clientWidth - px(style.paddingLeft) - px(style.paddingRight)),
      height: Math.round(page.clientHeight - px(style.paddingTop) - px(style.paddingBottom)),
    });
    const observer = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1]?.contentRect;
      if (box) report({ width: Math.round(box.width), height: Math.round(box.height) });
    });
    observer.observe(page);
    return () => observer.disconnect();
  }, []);

  // The probe area lives as long as the view, so a layout run can always measure.
  useEffect(() => {
    if (!probeRef.current) return;
    void invoke('reader.setProbeMounted', { mounted: true }).catch(() => {});
    return () => void invoke('reader.setProbeMounted', { mounted: false }).catch(() => {});
  }, []);

  useEffect(() => {
    const area = areaRef.current;
    if (!area) return;
    return attachSwipe(area, (direction) => {
      void (direction === 'left' ? readerNavigation.nextPage() : readerNavigation.prevPage());
    });
  }, []);

  const t = useT();
  const locale = useLocale();
  useVocabulary(interactive ? bookId : null, locale);
  useKnownWords(interactive ? bookId : null, language, paragraphs);
  const lookupLanguage = language || 'de';
  const onWordClick = useCallback(
    (word: string, point: { x: number; y: number }, pageOffset: number) =>
      void lookupWord(word, point, { language: lookupLanguage, targetLang: locale, t }, pageOffset),
    [lookupLanguage, locale, t],
  );
  useEffect(() => followLookupEnrichments(), []);
  const onAnalyze = useCallback(
    (text: string, rawRange: RawRange) =>
      void analyzeSelection(text, rawRange, useReaderSessionStore.getState().currentPage, { language: lookupLanguage, targetLang: locale, t }),
    [lookupLanguage, locale, t],
  );
  const onAnalysisWordClick = useCallback(
    (word: string, point: { x: number; y: number }) => void lookupWord(word, point, { language: lookupLanguage, targetLang: locale, t }),
    [lookupLanguage, locale, t],
  );
  const openNotes = useCallback(() => useReaderViewStore.setState({ activePanel: 'notes' }), []);
  const onNote = useCallback(
    ({ text, point, rawRange }: { text: string; point: { x: number; y: number }; rawRange: RawRange }) =>
      useReaderViewStore.getState().openNoteEditor({ text, position: point, rawRange }),
    [],
  );
  const onNoteClick = useCallback((id: string) => useReaderViewStore.getState().setGlowingNoteId(id), []);
  const onOpenNote = useCallback((id: string) => {
    const state = useReaderViewStore.getState();
    const row = state.readingNotes.find((r) => r.note.id === id);
    const mark = document.querySelector(`[data-open-note="${CSS.escape(id)}"]`)?.getBoundingClientRect();
    if (row) state.openNoteEditor({ text: row.note.highlightedText, position: { x: (mark?.left ?? window.innerWidth / 2) - 210, y: mark?.bottom ?? 120 }, existingNote: row.note });
  }, []);
  const onNumberClick = useCallback((id: string) => useReaderViewStore.getState().setGlowingWordId(id), []);

  const showSkeleton = !hasPage || !prefsReady;

  return (
    <div
      className="reader-area"
      ref={areaRef}
      style={{
        backgroundColor: background.color,
        backgroundImage: background.image ? `url("${background.image}")` : undefined,
      }}
      onContextMenu={(e) => e.preventDefault()}
    >
      {!panelOpen && <VocabularyMargins entries={pageVocabulary} areaHeight={areaHeight} />}
      <div className="page-column">
        <div className="reader-page" ref={pageRef}>
          <div className="reader-page__inner">
            <PageRenderer
              paragraphs={showSkeleton ? [] : paragraphs}
              fontSize={prefs.fontSize}
              fontFamily={fontFamily}
              contentClass="reader-content"
              language={language}
              onWordClick={interactive ? onWordClick : undefined}
              markedWords={markedWords}
              knownWords={knownWords}
              pageVocabulary={pageVocabulary}
              glowingWordId={glowingWordId}
              onNumberClick={onNumberClick}
              noteSegments={noteSegments}
              glowingNoteId={glowingNoteId}
              onNoteClick={onNoteClick}
              onOpenNote={onOpenNote}
            />
          </div>
        </div>
        <div className="reader-probe" ref={probeRef} aria-hidden="true">
          <div className="reader-page__inner">
            <ProbeCopy fontSize={prefs.fontSize} fontFamily={fontFamily} language={language} />
          </div>
        </div>
        {showSkeleton && <LoadingSkeleton progress={compileProgress} />}
      </div>
      {interactive && <SelectionToolbar onAnalyze={onAnalyze} onNote={onNote} />}
      {interactive && <AnalysisPanel language={lookupLanguage} onWordClick={onAnalysisWordClick} onOpenNotes={openNotes} />}
      {interactive && <WordPopover language={lookupLanguage} />}
      <SearchBar />
    </div>
  );
}

/** The probe area's page: redrawn for every measurement, so only it follows the probe paragraphs. */
function ProbeCopy({ fontSize, fontFamily, language }: { fontSize: number; fontFamily: string; language: string | null }) {
  const probeParagraphs = useReaderViewStore((s) => s.probeParagraphs);
  return <PageRenderer paragraphs={probeParagraphs} fontSize={fontSize} fontFamily={fontFamily} contentClass="reader-probe-content" language={language} />;
}

/** The percentage a progress record reports, clamped to 0…100; null when it has none. */
export function progressPercent(progress: CompileProgress | null): number | null {
  if (!progress) return null;
  const value = progress.percent;
  if (typeof value !== 'number' || !Number.isFinite(value)) return null;
  return Math.round(Math.min(100, Math.max(0, value)));
}

function LoadingSkeleton({ progress }: { progress: CompileProgress | null }) {
  const percent = progressPercent(progress);
  return (
    <div className="reader-skeleton" data-testid="reader-skeleton">
      <div className="reader-skeleton__bars">
        {['33%', '100%', '100%', '83%', '100%', '66%'].map((width, i) => (
          <div key={i} className="reader-skeleton__bar" style={{ width }} />
        ))}
      </div>
      {percent !== null && (
        <div className="reader-skeleton__progress" role="progressbar" aria-live="polite" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
          <div className="reader-skeleton__track">
            <div className="reader-skeleton__fill" style={{ width: `${percent}%` }} />
          </div>
          <span className="reader-skeleton__percent">{percent}%</span>
        </div>
      )}
    </div>
  );
}

/** Entries per margin column: one per 40 px of the reader area, at least one. */
export function entriesPerSide(areaHeight: number): number {
  return Math.max(1, Math.floor(areaHeight / 40));
}

function VocabularyMargins({ entries, areaHeight }: { entries: readonly VocabularyEntry[]; areaHeight: number }) {
  const t = useT();
  if (entries.length === 0) return null;
  const perSide = entriesPerSide(areaHeight);
  const columns = [entries.slice(0, perSide), entries.slice(perSide, 2 * perSide)];
  return (
    <>
      {columns.map((column, side) => (
        <ol key={side} className={`vocab-margin vocab-margin--${side === 0 ? 'left' : 'right'}`} start={side * perSide + 1} aria-label={t('reader.vocabulary')}>
          {column.map((entry, i) => (
            <li key={entry.id} className="vocab-margin__entry">
              <button type="button" className="vocab-margin__number" data-interactive="" onClick={() => useReaderViewStore.getState().setGlowingWordId(entry.id)}>
                {side * perSide + i + 1}
              </button>
              <span className="vocab-margin__word">{displayWord(entry)}</span>
              <button type="button" className="vocab-margin__remove" data-interactive="" title={t('selection.unmark')} aria-label={t('selection.unmark')} onClick={() => void unmarkWord(entry.id, t)}>
                ×
              </button>
              {entry.meaning && <span className="vocab-margin__meaning">{entry.meaning}</span>}
            </li>
          ))}
        </ol>
      ))}
    </>
  );
}
