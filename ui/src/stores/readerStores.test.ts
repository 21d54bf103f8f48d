import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../bridge/bridge';
import type { BookDetails, Page } from '../bridge/commands.gen';
import { applyReaderChanges, openingDone, readerNavigation, resetReaderSession, selectDisplayTotalPages, useReaderSessionStore } from './useReaderSessionStore';
import { GLOW_MS, TOAST_MS, useReaderViewStore } from './useReaderViewStore';
import { useThemeStore } from './useThemeStore';

let calls: { cmd: string; args: unknown }[];

beforeEach(() => {
  vi.useFakeTimers();
  calls = [];
  setTransport(async (cmd, args) => {
    calls.push({ cmd, args });
    return { ok: true, result: null };
  });
  resetReaderSession();
  useReaderViewStore.getState().reset();
  useReaderViewStore.setState({ toastMessage: null });
  useThemeStore.setState({ theme: 'light', themeMode: 'manual' });
});
afterEach(() => {
  vi.useRealTimers();
  setTransport(null);
});

const book = (id: string): BookDetails => ({ id, userId: 'u1', title: 'Moby-Dick', language: 'en', createdAt: '2026-01-01', status: 'ready' });
const page = (pageNumber: number): Page => ({
  pageNumber,
  rawStart: 0,
  rawEnd: 5,
  displayStart: 0,
  displayEnd: 5,
  displayText: 'Hello',
  sentences: [],
});

describe('reader session', () => {
  it('applies the published fields of the open book and ignores another book', () => {
    openingDone({ book: book('b1'), toc: [], anchorText: null, rawStart: null });
    const paragraphs = [{ type: 'normal' as const, display: 'Hello', pageDisplayStart: 0, prevIsHeading: false, hyphens: [] }];
    applyReaderChanges('b1', { currentPage: page(2), classifiedParagraphs: paragraphs, totalPages: 40 });
    applyReaderChanges('b0', { currentPage: page(9) });
    expect(useReaderSessionStore.getState()).toMatchObject({ currentPage: { pageNumber: 2 }, classifiedParagraphs: paragraphs, totalPages: 40 });
    // A field left out is unchanged; one sent as null is cleared. A repagination clears the
    // page and its paragraphs together.
    applyReaderChanges('b1', { totalPages: null, paginationState: 'building' });
    expect(useReaderSessionStore.getState()).toMatchObject({ totalPages: null, paginationState: 'building', currentPage: { pageNumber: 2 } });
    applyReaderChanges('b1', { currentPage: null });
    expect(useReaderSessionStore.getState()).toMatchObject({ currentPage: null, classifiedParagraphs: [] });
  });

  it('turns pages with the core page commands and clears the selection of the page left', async () => {
    useReaderSessionStore.setState({ currentPage: page(4) });
    useReaderViewStore.getState().setSelectedWord('whale', { x: 1, y: 2 });
    await readerNavigation.nextPage();
    await readerNavigation.prevPage();
    await readerNavigation.goToPage(12);
    expect(calls).toEqual([
      { cmd: 'reader.nextPage', args: {} },
      { cmd: 'reader.prevPage', args: {} },
      { cmd: 'reader.goToPage', args: { pageNumber: 12 } },
    ]);
    // The page shown is the core's answer, never a guess of the interface.
    expect(useReaderSessionStore.getState().currentPage?.pageNumber).toBe(4);
    expect(useReaderViewStore.getState()).toMatchObject({ selectedWord: null, lookupPosition: null });
  });

  it('shows the total only for a ready layout made at the current font size', () => {
    const ready = { paginationState: 'ready' as const, totalPages: 310, cachedLayoutKey: { fontSize: 18, pageWidth: 600, pageHeight: 700, fontFamily: '' } };
    expect(selectDisplayTotalPages(ready, 18)).toBe(310);
    expect(selectDisplayTotalPages(ready, 20)).toBe(0);
    expect(selectDisplayTotalPages({ ...ready, paginationState: 'building' }, 18)).toBe(0);
  });
});

describe('reader view', () => {
  it('keeps a toast set twice for 4 s after the second setting', () => {
    const { setToastMessage } = useReaderViewStore.getState();
    setToastMessage('Failed to save note');
    vi.advanceTimersByTime(3000);
    setToastMessage('Failed to save note');
    vi.advanceTimersByTime(TOAST_MS - 1);
    expect(useReaderViewStore.getState().toastMessage).toBe('Failed to save note');
    vi.advanceTimersByTime(1);
    expect(useReaderViewStore.getState().toastMessage).toBeNull();
  });

  it('a glow ends after 1.5 s unless another id took its place', () => {
    const { setGlowingWordId } = useReaderViewStore.getState();
    setGlowingWordId('w1');
    vi.advanceTimersByTime(GLOW_MS);
    expect(useReaderViewStore.getState().glowingWordId).toBeNull();
    setGlowingWordId('w1');
    vi.advanceTimersByTime(1000);
    setGlowingWordId('w2');
    vi.advanceTimersByTime(600);
    expect(useReaderViewStore.getState().glowingWordId).toBe('w2');
  });

  it('toggles a panel and replaces another one', () => {
    const { setActivePanel } = useReaderViewStore.getState();
    setActivePanel('bookmarks');
    setActivePanel('notes');
    expect(useReaderViewStore.getState().activePanel).toBe('notes');
    setActivePanel('notes');
    expect(useReaderViewStore.getState().activePanel).toBe('none');
  });
});

describe('theme', () => {
  it('choosing a theme by hand makes the mode manual; auto keeps the hand-chosen theme stored', () => {
    useThemeStore.setState({ themeMode: 'auto' });
    useThemeStore.getState().setTheme('dark');
    expect(useThemeStore.getState()).toMatchObject({ theme: 'dark', themeMode: 'manual' });
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    calls = [];
    vi.setSystemTime(new Date(2026, 11, 15, 12, 0));
    useThemeStore.getState().setThemeMode('auto');
    expect(useThemeStore.getState()).toMatchObject({ theme: 'light', themeMode: 'auto' });
    expect(calls).toEqual([{ cmd: 'storage.set', args: { key: 'orlavin-theme-mode', value: 'auto' } }]);
  });
});
