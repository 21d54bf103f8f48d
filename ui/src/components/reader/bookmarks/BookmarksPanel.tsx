// The bookmark panel: the open book's bookmarks over the whole window, each opening its page on
// a click; the one marking the position shown is highlighted. Delete shows on hover.
import { useEffect } from 'react';
import { createPortal } from 'react-dom';
import type { BookmarkRow } from '../../../bridge/commands.gen';
import { useLocale, useT } from '../../../i18n/useLocaleStore';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';
import { IconButton } from '../../common/IconButton';
import { rowButton } from '../../common/rowButton';
import { BookmarkIcon } from './BookmarkDialog';
import { bookmarkDate, deleteBookmark, jumpToBookmark } from './bookmarksActions';
import './bookmarks.css';

export function BookmarksPanel({ onClose }: { onClose: () => void }) {
  const t = useT();
  const bookmarks = useReaderViewStore((s) => s.bookmarks);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const open = (row: BookmarkRow) => {
    void jumpToBookmark(row.bookmark.id);
    onClose();
  };

  return createPortal(
    <div className="bookmarks-layer" data-testid="bookmarks-panel" onClick={onClose}>
      <aside className="bookmarks-panel" data-interactive="" onClick={(e) => e.stopPropagation()}>
        <div className="bookmarks-panel__header">
          <h2>
            {t('bookmarks.title')} <span className="bookmarks-panel__count">({bookmarks.length})</span>
          </h2>
          <button type="button" className="icon-button" aria-label={t('reader.close')} title={t('reader.close')} onClick={onClose}>
            ×
          </button>
        </div>
        <div className="bookmarks-panel__list">
          {bookmarks.length === 0 ? (
            <div className="bookmarks-panel__empty">
              <BookmarkIcon filled={false} size={40} />
              <p className="bookmarks-panel__empty-title">{t('bookmarks.empty')}</p>
              <p className="bookmarks-panel__empty-hint">{t('bookmarks.emptyHint')}</p>
            </div>
          ) : (
            <ul>
              {bookmarks.map((row) => (
                <BookmarkEntry key={row.bookmark.id} row={row} onOpen={() => open(row)} />
              ))}
            </ul>
          )}
        </div>
      </aside>
    </div>,
    document.body,
  );
}

function BookmarkEntry({ row, onOpen }: { row: BookmarkRow; onOpen: () => void }) {
  const t = useT();
  const locale = useLocale();
  return (
    <li className={`bookmarks-panel__item${row.current ? ' is-current' : ''}`} data-bookmark-id={row.bookmark.id} {...rowButton(onOpen)}>
      <span className="bookmarks-panel__icon">
        <BookmarkIcon filled={row.current} size={16} />
      </span>
      <span className="bookmarks-panel__text">
        <span className="bookmarks-panel__title">{row.title}</span>
        {row.excerpt && <span className="bookmarks-panel__excerpt">{row.excerpt}</span>}
      </span>
      <span className="bookmarks-panel__side">
        <span className="bookmarks-panel__date">{bookmarkDate(row.bookmark.createdAt, locale)}</span>
        <IconButton inRow className="icon-button bookmarks-panel__delete" label={t('bookmarks.delete')} data-action="delete" onClick={() => void deleteBookmark(row.bookmark.id, t)}>
          <svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
            <path d="M4 7h16M9 7V4h6v3m-8 0 1 13h8l1-13" />
          </svg>
        </IconButton>
      </span>
    </li>
  );
}
