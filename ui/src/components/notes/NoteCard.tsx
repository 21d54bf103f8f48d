// One note of the home screen's notes tab: the passage and the note's text under a stripe in the
// note's colour, the book, its language and the page; the card opens the reader at that page.
import { Link } from 'react-router-dom';
import type { NoteWithBook } from '../../bridge/commands.gen';
import { useT } from '../../i18n/useLocaleStore';
import { languageName } from '../library/BookCard';
import { noteCardColor, noteCardHref } from './noteCard';
import './notes.css';

export function NoteCard({ note }: { note: NoteWithBook }) {
  const t = useT();
  const text = note.note.trim() ? note.note : '';
  return (
    <Link
      className="note-card"
      to={noteCardHref(note.bookId, note.page)}
      style={{ borderLeftColor: noteCardColor(note.color) }}
      data-testid="note-card"
      data-note={note.id}
    >
      <p className="note-card__passage" lang={note.bookLanguage || undefined} data-testid="note-card-passage">
        {note.highlightedText}
      </p>
      {text && (
        <p className="note-card__text" data-testid="note-card-text">
          {text}
        </p>
      )}
      <footer className="note-card__footer">
        <span className="note-card__book" data-testid="note-card-book">
          {note.bookTitle}
        </span>
        {note.bookLanguage && (
          <span className="note-card__lang" data-testid="note-card-lang">
            {languageName(t, note.bookLanguage)}
          </span>
        )}
        {note.page >= 1 && (
          <span className="note-card__page" data-testid="note-card-page">
            {t('home.tabs.notePage', { page: note.page })}
          </span>
        )}
      </footer>
    </Link>
  );
}
