// The reader's notes: the core keeps the open book's list (loaded once per book, changed by
// creations, edits, deletions, the layout and offline notes getting their cloud ids) and reports
// it with notes.readerChanged; the interface mirrors it and asks for changes.
import { useEffect } from 'react';
import { invoke, onEvent } from '../../../bridge/bridge';
import type { NoteEditorStart, NoteGroup, NoteGroupMode, ReadingNote } from '../../../bridge/commands.gen';
import type { TFunction } from '../../../i18n/useLocaleStore';
import { clientLogger } from '../../../logging/clientLogger';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';

/** Mirrors the notes of `bookId` (the book open in the reader) while mounted. */
export function useNotes(bookId: string | null): void {
  useEffect(() => {
    if (!bookId) return;
    let live = true;
    const unsubscribe = onEvent('notes.readerChanged', ({ state }) => {
      if (state.bookId === bookId) useReaderViewStore.getState().setReaderNotes(state);
    });
    invoke('notes.reader', { bookId })
      .then((state) => live && useReaderViewStore.getState().setReaderNotes(state))
      .catch((error: unknown) => clientLogger.warn('[useNotes] load failed', { bookId, error: String(error) }));
    return () => {
      live = false;
      unsubscribe();
    };
  }, [bookId]);
}

export interface NoteDraft {
  title: string;
  note: string;
  color: string;
}

/**
 * Creates a note from the selection. Answers the stored note, or null after a toast: the
 * editor that asked keeps what was typed.
 */
export async function createNote(
  bookId: string,
  passage: { text: string; rawStart: number | null; rawEnd: number | null },
  draft: NoteDraft,
  t: TFunction,
): Promise<ReadingNote | null> {
  try {
    return await invoke('notes.create', { bookId, highlightedText: passage.text, rawStart: passage.rawStart, rawEnd: passage.rawEnd, ...draft });
  } catch (error) {
    clientLogger.error('[useNotes] createNote failed', { bookId, error: String(error) });
    useReaderViewStore.getState().showToast(t('toast.noteSaveFailed'));
    return null;
  }
}

/** Changes a note's text, colour and title; null after a toast when it could not be stored. */
export async function editNote(noteId: string, draft: NoteDraft, t: TFunction): Promise<ReadingNote | null> {
  try {
    return await invoke('notes.edit', { noteId, note: draft.note, title: draft.title, color: draft.color });
  } catch (error) {
    clientLogger.error('[useNotes] editNote failed', { noteId, error: String(error) });
    useReaderViewStore.getState().showToast(t('toast.noteSaveFailed'));
    return null;
  }
}

/** Deletes a note; a failure shows a toast and the note stays. */
export async function deleteNote(noteId: string, t: TFunction): Promise<boolean> {
  try {
    await invoke('notes.delete', { noteId });
    return true;
  } catch (error) {
    clientLogger.error('[useNotes] deleteNote failed', { noteId, error: String(error) });
    useReaderViewStore.getState().showToast(t('toast.noteDeleteFailed'));
    return false;
  }
}

/** Opens a note's page; false when the note has no place in the book to go to. */
export async function jumpToNote(noteId: string): Promise<boolean> {
  try {
    return (await invoke('notes.jump', { noteId })) !== null;
  } catch (error) {
    clientLogger.warn('[notes] jump failed', { noteId, error: String(error) });
    return false;
  }
}

/** The panel's groups, or none when they cannot be had (the book closed meanwhile). */
export async function loadNoteGroups(bookId: string, mode: NoteGroupMode, dateLocale: string): Promise<NoteGroup[]> {
  try {
    return await invoke('notes.groups', { bookId, mode, dateLocale });
  } catch (error) {
    clientLogger.warn('[notes] groups failed', { bookId, mode, error: String(error) });
    return [];
  }
}

/** What the editor starts with; without colours to choose from when the core cannot say. */
export async function loadEditorStart(noteId: string | null): Promise<NoteEditorStart> {
  try {
    return await invoke('notes.editorStart', { noteId });
  } catch (error) {
    clientLogger.warn('[notes] editorStart failed', { noteId, error: String(error) });
    return { title: '', note: '', color: 'yellow', colors: [] };
  }
}

/** Whether the editor may save: a title or a text with something other than blanks. */
export function canSaveNote(title: string, text: string): boolean {
  return title.trim() !== '' || text.trim() !== '';
}

/** The passage in straight double quotes, a blank line, then what the text area holds. */
export function withPastedQuote(passage: string, text: string): string {
  return `"${passage}"\n\n${text}`;
}
