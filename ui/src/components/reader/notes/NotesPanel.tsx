// The reader's notes panel: the open book's notes grouped by day or by chapter, each with its
// time and page, a jump to its page, edit, share and a two-press delete.
import { useEffect, useState } from 'react';
import type { NoteGroup, NoteGroupMode, NoteRow } from '../../../bridge/commands.gen';
import { useLocale, useT } from '../../../i18n/useLocaleStore';
import { useReaderSessionStore } from '../../../stores/useReaderSessionStore';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';
import { rowButton } from '../../common/rowButton';
import { ArmedDeleteButton, IconButton } from '../../common/IconButton';
import { ShareIcon } from './NoteEditor';
import { deleteNote, jumpToNote, loadNoteGroups } from './notesActions';
import './notes.css';

/** "HH:MM" of a time stamp in local time; empty for a stamp that is not one. */
export function clockTime(stamp: string): string {
  const date = new Date(stamp);
  if (Number.isNaN(date.getTime())) return '';
  return `${String(date.getHours()).padStart(2, '0')}:${String(date.getMinutes()).padStart(2, '0')}`;
}

export function NotesPanel({ onClose }: { onClose: () => void }) {
  const t = useT();
  const locale = useLocale();
  const bookId = useReaderSessionStore((s) => s.book?.id ?? null);
  const notes = useReaderViewStore((s) => s.readingNotes);
  const [mode, setMode] = useState<NoteGroupMode>('time');
  const [groups, setGroups] = useState<NoteGroup[]>([]);

  // The groups follow every change of the list (and of its pages).
  useEffect(() => {
    if (!bookId) return;
    let live = true;
    void loadNoteGroups(bookId, mode, locale).then((next) => live && setGroups(next));
    return () => {
      live = false;
    };
  }, [bookId, mode, locale, notes]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && !useReaderViewStore.getState().noteInput && !useReaderViewStore.getState().shareNoteId && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const open = async (row: NoteRow) => {
    if (await jumpToNote(row.note.id)) onClose();
  };
  const edit = (row: NoteRow) =>
    useReaderViewStore.getState().openNoteEditor({
      text: row.note.highlightedText,
      position: { x: window.innerWidth / 2 - 210, y: 120 },
      existingNote: row.note,
    });

  return (
    <div className="side-panel-layer" onClick={onClose}>
      <aside className="side-panel side-panel--right notes-panel" data-interactive="" data-testid="notes-panel" onClick={(e) => e.stopPropagation()}>
        <div className="side-panel__header">
          <h2>{t('notes.title')}</h2>
          <button type="button" className="icon-button" aria-label={t('reader.close')} title={t('reader.close')} onClick={onClose}>
            ×
          </button>
        </div>
        <div className="notes-panel__bar">
          <div className="notes-panel__switch" role="tablist">
            {(['time', 'chapter'] as const).map((m) => (
              <button key={m} type="button" role="tab" aria-selected={mode === m} className={mode === m ? 'is-active' : undefined} onClick={() => setMode(m)}>
                {t(m === 'time' ? 'notes.sortByTime' : 'notes.sortByChapter')}
              </button>
            ))}
          </div>
          <span className="notes-panel__count">{t('notes.count', { count: notes.length })}</span>
        </div>
        {notes.length === 0 ? (
          <p className="notes-panel__empty">{t('notes.empty')}</p>
        ) : (
          <div className="notes-panel__groups">
            {groups.map((group) => (
              <section key={group.key} className="notes-panel__group">
                <h3 className="notes-panel__heading">{group.heading}</h3>
                <ul className="notes-panel__list">
                  {group.notes.map((row) => (
                    <NotesPanelItem key={row.note.id} row={row} onOpen={() => void open(row)} onEdit={() => edit(row)} />
                  ))}
                </ul>
              </section>
            ))}
          </div>
        )}
      </aside>
    </div>
  );
}

function NotesPanelItem({ row, onOpen, onEdit }: { row: NoteRow; onOpen: () => void; onEdit: () => void }) {
  const t = useT();
  const { note } = row;
  const preview = note.note.trim() ? note.note : note.highlightedText;
  return (
    <li
      className="notes-panel__item"
      style={{ ['--note-color' as string]: row.colorValue }}
      data-note-id={note.id}
      {...rowButton(onOpen)}
    >
      <div className="notes-panel__top">
        <span className={`notes-panel__title${note.title.trim() ? '' : ' is-untitled'}`}>{note.title.trim() ? note.title : t('notes.untitled')}</span>
        <IconButton inRow className="icon-button notes-panel__share" label={t('notes.shareCard.share')} onClick={() => useReaderViewStore.getState().setShareNoteId(note.id)}>
          <ShareIcon />
        </IconButton>
      </div>
      <p className="notes-panel__preview">{preview}</p>
      <div className="notes-panel__meta">
        <span className="notes-panel__when">
          <svg width="12" height="12" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round">
            <circle cx="12" cy="12" r="9" />
            <path d="M12 7v5l3 2" />
          </svg>
          {clockTime(note.createdAt)}
          {row.page != null && <span className="notes-panel__page">{t('notes.page', { page: row.page })}</span>}
        </span>
        <span className="notes-panel__actions">
          <IconButton inRow label={t('notes.clickToEdit')} data-action="edit" onClick={onEdit}>
            <svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
              <path d="M4 20h4L19 9l-4-4L4 16zM13.5 6.5l4 4" />
            </svg>
          </IconButton>
          <ArmedDeleteButton className="notes-panel__delete" labels={{ delete: t('notes.delete'), confirm: t('notes.confirmDelete') }} onDelete={() => void deleteNote(note.id, t)} />
        </span>
      </div>
    </li>
  );
}
