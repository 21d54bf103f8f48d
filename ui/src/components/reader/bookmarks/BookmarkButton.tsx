// The header's bookmark button and the dialog it opens.
import { useState } from 'react';
import { useT } from '../../../i18n/useLocaleStore';
import { useReaderSessionStore } from '../../../stores/useReaderSessionStore';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';
import { BookmarkDialog, BookmarkIcon } from './BookmarkDialog';
import { addBookmark, removeCurrentBookmark } from './bookmarksActions';

/** Filled while the position shown is bookmarked: a click removes that bookmark; otherwise it asks for a label and adds one. */
export function BookmarkButton() {
  const t = useT();
  const bookId = useReaderSessionStore((s) => s.book?.id ?? null);
  const bookmarked = useReaderViewStore((s) => s.pageBookmarked);
  const [dialogOpen, setDialogOpen] = useState(false);
  const label = t(bookmarked ? 'reader.removeBookmark' : 'reader.addBookmark');
  return (
    <>
      <button
        type="button"
        className={`icon-button reader-header__bookmark${bookmarked ? ' is-active' : ''}`}
        title={label}
        aria-label={label}
        aria-pressed={bookmarked}
        disabled={!bookId}
        onClick={() => {
          if (!bookId) return;
          if (bookmarked) void removeCurrentBookmark(bookId, t);
          else setDialogOpen(true);
        }}
      >
        <BookmarkIcon filled={bookmarked} />
      </button>
      {dialogOpen && bookId && <BookmarkDialog onSave={(text) => void addBookmark(bookId, text, t)} onClose={() => setDialogOpen(false)} />}
    </>
  );
}
