// The reader's vocabulary: the core keeps the open book's list (loaded once per book, changed by
// marks, removals, the offset repair and offline entries getting their cloud ids) and reports
// it with vocabulary.readerChanged; the interface only mirrors it and asks for changes.
import { useEffect } from 'react';
import { invoke, onEvent } from '../../../bridge/bridge';
import type { VocabularyEntry, WordAnnotation } from '../../../bridge/commands.gen';
import type { TFunction } from '../../../i18n/useLocaleStore';
import { clientLogger } from '../../../logging/clientLogger';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';

/** Mirrors the vocabulary of `bookId` (the book open in the reader) while mounted. */
export function useVocabulary(bookId: string | null, targetLang: string): void {
  useEffect(() => {
    if (!bookId) return;
    let live = true;
    const unsubscribe = onEvent('vocabulary.readerChanged', ({ state }) => {
      if (state.bookId === bookId) useReaderViewStore.getState().setReaderVocabulary(state);
    });
    invoke('vocabulary.reader', { bookId, targetLang })
      .then((state) => live && useReaderViewStore.getState().setReaderVocabulary(state))
      .catch((error: unknown) => clientLogger.warn('[useVocabulary] load failed', { bookId, error: String(error) }));
    return () => {
      live = false;
      unsubscribe();
    };
    // Loaded once per book: the target language only decides what the first load seeds.
  }, [bookId]);
}

/** Adds the looked-up word to the book's vocabulary; a failure shows a toast. */
export async function markWord(bookId: string, word: string, entry: WordAnnotation, pageOffset: number | null, t: TFunction): Promise<VocabularyEntry | null> {
  try {
    return await invoke('vocabulary.mark', { bookId, word, entry, pageOffset });
  } catch (error) {
    clientLogger.error('[useVocabulary] markWord failed', { bookId, word, error: String(error) });
    useReaderViewStore.getState().showToast(t('toast.vocabMarkFailed'));
    return null;
  }
}

/** Removes an entry; a failure shows a toast. */
export async function unmarkWord(entryId: string, t: TFunction): Promise<boolean> {
  try {
    await invoke('vocabulary.unmark', { entryId });
    return true;
  } catch (error) {
    clientLogger.error('[useVocabulary] unmarkWord failed', { entryId, error: String(error) });
    useReaderViewStore.getState().showToast(t('toast.vocabUnmarkFailed'));
    return false;
  }
}

/** Opens the page of an entry (its sentence's page in the current layout, else its stored page). */
export async function jumpToEntry(entryId: string): Promise<void> {
  try {
    await invoke('vocabulary.jump', { entryId });
  } catch (error) {
    clientLogger.warn('[vocabulary] jump failed', { entryId, error: String(error) });
  }
}

/** Saves the book's vocabulary as a CSV file where the user chooses; a failure shows a toast. */
export async function exportVocabulary(bookId: string, t: TFunction): Promise<void> {
  try {
    const saved = await invoke('vocabulary.exportCsv', { bookId });
    clientLogger.info('[vocabulary] export', { bookId, saved });
  } catch (error) {
    clientLogger.error('[vocabulary] export failed', { bookId, error: String(error) });
    useReaderViewStore.getState().showToast(t('toast.vocabExportFailed'));
  }
}
