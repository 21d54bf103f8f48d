import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../bridge/bridge';
import { useLocaleStore } from '../i18n/useLocaleStore';
import { followInterfaceLanguage, GLOW_MS, selectDisplayTotalPages, TOAST_MS, useReaderStore, type Page } from './useReaderStore';

let calls: { cmd: string; args: unknown }[];

beforeEach(() => {
  vi.useFakeTimers();
  calls = [];
  setTransport(async (cmd, args) => {
    calls.push({ cmd, args });
    return { ok: true, result: null };
  });
  useReaderStore.getState().reset();
  useReaderStore.setState({ toastMessage: null, targetLanguage: 'en', targetLanguageOverride: null, theme: 'light', themeMode: 'manual' });
});
afterEach(() => {
  vi.useRealTimers();
  setTransport(null);
});

const page = (pageNumber: number): Page => ({
  pageNumber,
  rawStart: 0,
  rawEnd: 5,
  displayStart: 0,
  displayEnd: 5,
  displayText: 'Hello',
  sentences: [],
});

describe('reader store', () => {
  it('keeps a toast set twice for 4 s after the second setting', () => {
    const { setToastMessage } = useReaderStore.getState();
    setToastMessage('Failed to save note');
    vi.advanceTimersByTime(3000);
    setToastMessage('Failed to save note');
    vi.advanceTimersByTime(TOAST_MS - 1);
    expect(useReaderStore.getState().toastMessage).toBe('Failed to save note');
    vi.advanceTimersByTime(1);
    expect(useReaderStore.getState().toastMessage).toBeNull();
  });

  it('a glow ends after 1.5 s unless another id took its place', () => {
    const { setGlowingWordId } = useReaderStore.getState();
    setGlowingWordId('w1');
    vi.advanceTimersByTime(GLOW_MS);
    expect(useReaderStore.getState().glowingWordId).toBeNull();
    setGlowingWordId('w1');
    vi.advanceTimersByTime(1000);
    setGlowingWordId('w2');
    vi.advanceTimersByTime(600);
    expect(useReaderStore.getState().glowingWordId).toBe('w2');
  });

  it('toggles a panel and replaces another one', () => {
    const { setActivePanel } = useReaderStore.getState();
    setActivePanel('bookmarks');
    setActivePanel('notes');
    expect(useReaderStore.getState().activePanel).toBe('notes');
    setActivePanel('notes');
    expect(useReaderStore.getState().activePanel).toBe('none');
  });

  it('a page turn aims from the page shown and clears the page-scoped state first', async () => {
    useReaderStore.setState({ currentPage: page(4), selectedWord: 'whale', selectedText: 'Call me', analysisResults: [{}] });
    await useReaderStore.getState().nextPage();
    await useReaderStore.getState().prevPage();
    expect(calls).toEqual([
      { cmd: 'reader.goToPage', args: { pageNumber: 5 } },
      { cmd: 'reader.goToPage', args: { pageNumber: 3 } },
    ]);
    expect(useReaderStore.getState()).toMatchObject({ selectedWord: null, selectedText: null, analysisResults: [], currentPage: { pageNumber: 4 } });
  });

  it('applies published fields of the open book and ignores another book', () => {
    useReaderStore.getState().setBook({ id: 'b1', title: 'Moby-Dick' });
    const paragraphs = [{ type: 'normal' as const, display: 'Hello', pageDisplayStart: 0, prevIsHeading: false }];
    useReaderStore.getState().applyChanges('b1', { currentPage: page(2), classifiedParagraphs: paragraphs, secret: 1 });
    useReaderStore.getState().applyChanges('b0', { currentPage: page(9) });
    const state = useReaderStore.getState();
    expect(state.currentPage?.pageNumber).toBe(2);
    expect(state.classifiedParagraphs).toEqual(paragraphs);
    expect(state).not.toHaveProperty('secret');
    // A repagination clears the page and its paragraphs together.
    useReaderStore.getState().applyChanges('b1', { currentPage: null });
    expect(useReaderStore.getState()).toMatchObject({ currentPage: null, classifiedParagraphs: [] });
  });

  it('shows the total only for a ready layout made at the current font size', () => {
    const ready = { paginationState: 'ready' as const, totalPages: 310, cachedLayoutKey: { fontSize: 18, pageWidth: 600, pageHeight: 700, fontFamily: '' } };
    expect(selectDisplayTotalPages(ready, 18)).toBe(310);
    expect(selectDisplayTotalPages(ready, 20)).toBe(0);
    expect(selectDisplayTotalPages({ ...ready, paginationState: 'building' }, 18)).toBe(0);
  });

  it('choosing a theme by hand makes the mode manual; auto keeps the hand-chosen theme stored', () => {
    useReaderStore.setState({ themeMode: 'auto' });
    useReaderStore.getState().setTheme('dark');
    expect(useReaderStore.getState()).toMatchObject({ theme: 'dark', themeMode: 'manual' });
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    calls = [];
    vi.setSystemTime(new Date(2026, 11, 15, 12, 0));
    useReaderStore.getState().setThemeMode('auto');
    expect(useReaderStore.getState()).toMatchObject({ theme: 'light', themeMode: 'auto' });
    expect(calls).toEqual([{ cmd: 'storage.set', args: { key: 'orlavin-theme-mode', value: 'auto' } }]);
  });

  it('follows the interface language unless a target language was chosen', () => {
    const stop = followInterfaceLanguage();
    useLocaleStore.setState({ locale: 'de' });
    expect(useReaderStore.getState().targetLanguage).toBe('de');
    useReaderStore.getState().setTargetLanguageOverride('fr');
    useLocaleStore.setState({ locale: 'ja' });
    expect(useReaderStore.getState().targetLanguage).toBe('fr');
    useReaderStore.getState().setTargetLanguageOverride(null);
    expect(useReaderStore.getState().targetLanguage).toBe('ja');
    stop();
    useLocaleStore.setState({ locale: 'en' });
  });
});
