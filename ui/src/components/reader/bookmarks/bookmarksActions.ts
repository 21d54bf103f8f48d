// The reader's bookmarks: the core keeps the open book's list (loaded once per book, changed by
// additions, deletions and offline bookmarks getting their cloud ids) and decides whether the
// position shown is bookmarked; it reports both with bookmarks.readerChanged, and the interface
// mirrors them and asks for changes.
import { useEffect } from 'react';
import { invoke, onEvent } from '../../../bridge/bridge';
import type { TFunction } from '../../../i18n/useLocaleStore';
import { clientLogger } from '../../../logging/clientLogger';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';

/** Mirrors the bookmarks of `bookId` (the book open in the reader) while mounted. */
export function useBookmarks(bookId: string | null): void {
  useEffect(() => {
    if (!bookId) return;
    let live = true;
    const unsubscribe = onEvent('bookmarks.readerChanged', ({ state }) => {
      if (state.bookId === bookId) useReaderViewStore.getState().setReaderBookmarks(state);
    });
    invoke('bookmarks.reader', { bookId })
      .then((state) => live && useReaderViewStore.getState().setReaderBookmarks(state))
      .catch((error: unknown) => clientLogger.warn('[useBookmarks] load failed', { bookId, error: String(error) }));
    return () => {
      live = false;
      unsubscribe();
    };
  }, [bookId]);
}

/** Bookmarks the position shown; an empty label is none. A failure shows a toast. */
export async function addBookmark(bookId: string, label: string, t: TFunction): Promise<boolean> {
  try {
    await invoke('bookmarks.add', { bookId, label: label === '' ? null : label });
    return true;
  } catch (error) {
    clientLogger.error('[useBookmarks] addBookmark failed', { bookId, error: String(error) });
    useReaderViewStore.getState().showToast(t('toast.bookmarkSaveFailed'));
    return false;
  }
}

/** Deletes the bookmark of the position shown; a failure shows a toast and it stays. */
export async function removeCurrentBookmark(bookId: string, t: TFunction): Promise<boolean> {
  try {
    return await invoke('bookmarks.removeCurrent', { bookId });
  } catch (error) {
    clientLogger.error('[useBookmarks] removeCurrentBookmark failed', { bookId, error: String(error) });
    useReaderViewStore.getState().showToast(t('toast.bookmarkDeleteFailed'));
    return false;
  }
}

/** Deletes a bookmark of the list; a failure shows a toast and the entry stays. */
export async function deleteBookmark(bookmarkId: string, t: TFunction): Promise<boolean> {
  try {
    await invoke('bookmarks.delete', { bookmarkId });
    return true;
  } catch (error) {
    clientLogger.error('[useBookmarks] deleteBookmark failed', { bookmarkId, error: String(error) });
    useReaderViewStore.getState().showToast(t('toast.bookmarkDeleteFailed'));
    return false;
  }
}

/** Opens a bookmark's page (the core resolves it in the current layout). */
export async function jumpToBookmark(bookmarkId: string): Promise<void> {
  try {
    await invoke('bookmarks.jump', { bookmarkId });
  } catch (error) {
    clientLogger.warn('[bookmarks] jump failed', { bookmarkId, error: String(error) });
  }
}

/** The creation day in the interface locale's date format; empty for a stamp that is not one. */
export function bookmarkDate(stamp: string, locale: string): string {
  const date = new Date(stamp);
  if (Number.isNaN(date.getTime())) return '';
  try {
    return date.toLocaleDateString(locale);
  } catch {
    return date.toLocaleDateString();
  }
}
