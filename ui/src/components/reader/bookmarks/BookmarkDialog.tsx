// The dialog the bookmark button opens: an optional label, saved with Enter or Save.
import { useState } from 'react';
import { createPortal } from 'react-dom';
import { useT } from '../../../i18n/useLocaleStore';
import './bookmarks.css';

export function BookmarkDialog({ onSave, onClose }: { onSave: (label: string) => void; onClose: () => void }) {
  const t = useT();
  const [label, setLabel] = useState('');
  const save = () => {
    onSave(label.trim());
    onClose();
  };
  return createPortal(
    <div className="bookmark-dialog-layer" data-testid="bookmark-dialog" onClick={onClose}>
      <div className="bookmark-dialog" role="dialog" aria-modal="true" aria-labelledby="bookmark-dialog-title" onClick={(e) => e.stopPropagation()}>
        <h2 id="bookmark-dialog-title">{t('bookmarks.addTitle')}</h2>
        <input
          type="text"
          className="bookmark-dialog__field"
          autoFocus
          value={label}
          placeholder={t('bookmarks.labelPlaceholder')}
          aria-label={t('bookmarks.labelPlaceholder')}
          onChange={(e) => setLabel(e.target.value)}
          onKeyDown={(e) => {
            // The reader's own keys (page turns, Escape) stay out of the field.
            e.stopPropagation();
            if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
              e.preventDefault();
              save();
            } else if (e.key === 'Escape') {
              e.preventDefault();
              onClose();
            }
          }}
        />
        <div className="bookmark-dialog__buttons">
          <button type="button" className="bookmark-dialog__cancel" onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="button" className="bookmark-dialog__save" onClick={save}>
            {t('common.save')}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}

/** The bookmark icon, filled or outlined. */
export function BookmarkIcon({ filled, size = 18 }: { filled: boolean; size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" data-filled={filled ? 'true' : 'false'}>
      <path
        d="M6 3.5h12a1 1 0 0 1 1 1V21l-7-4.5L5 21V4.5a1 1 0 0 1 1-1Z"
        fill={filled ? 'currentColor' : 'none'}
        stroke="currentColor"
        strokeWidth="2"
        strokeLinejoin="round"
      />
    </svg>
  );
}
