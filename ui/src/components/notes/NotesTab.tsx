// The home screen's notes tab: the notes of every book, newest first, with language, time and
// search filters and pages of twelve. Offline the list cannot be fetched; the tab keeps what it had.
import { invoke } from '../../bridge/bridge';
import type { NotesPage } from '../../bridge/commands.gen';
import { useT } from '../../i18n/useLocaleStore';
import { NoteIcon } from '../library/icons';
import { ListFilters } from '../library/ListFilters';
import { Pagination } from '../library/Pagination';
import { totalPagesOf } from '../library/shelfModel';
import { useAddressQuery } from '../library/useAddressQuery';
import { NoteCard } from './NoteCard';
import './notes.css';

export const NOTES_TAB_PAGE_SIZE = 12;

export function NotesTab() {
  const t = useT();
  const { payload, loading, page, pageSize, q, lang, time, setFilter, setPage } = useAddressQuery<NotesPage>(
    NOTES_TAB_PAGE_SIZE,
    (query) => invoke('notes.all', query),
    '[notesTab] loadAllNotes failed',
  );
  const notes = payload?.notes ?? [];

  let body;
  if (loading) {
    body = (
      <div className="note-grid" data-testid="notes-loading">
        {[0, 1, 2, 3, 4, 5].map((i) => (
          <div key={i} className="note-card note-card--placeholder" />
        ))}
      </div>
    );
  } else if (notes.length === 0) {
    body = (
      <p className="muted lib-none note-empty" data-testid="notes-tab-empty">
        <NoteIcon /> {t('home.tabs.notesEmpty')}
      </p>
    );
  } else {
    body = (
      <div className="note-grid">
        {notes.map((note) => (
          <NoteCard key={note.id} note={note} />
        ))}
      </div>
    );
  }

  return (
    <section data-testid="notes-tab">
      <header className="lib-shelf__header">
        <h1>{t('home.tabs.notes')}</h1>
        {payload && (
          <p className="muted" data-testid="notes-tab-stats">
            {payload.total} {t('home.tabs.notes')}
          </p>
        )}
      </header>
      <ListFilters
        testIdPrefix="notes-tab"
        languageCounts={payload?.languageCounts ?? []}
        lang={lang}
        time={time}
        q={q}
        placeholder={t('home.searchNotesPlaceholder')}
        onFilter={setFilter}
      />
      {body}
      <Pagination page={page} totalPages={totalPagesOf(payload?.total ?? 0, pageSize)} onPage={setPage} />
    </section>
  );
}
