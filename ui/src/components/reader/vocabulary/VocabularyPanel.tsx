// The reader's vocabulary panel: every entry of the open book with its chapter, a jump to the
// page where it was found, a two-press delete and the CSV export.
import { useEffect } from 'react';
import type { VocabularyRow } from '../../../bridge/commands.gen';
import { rowButton } from '../../common/rowButton';
import { ArmedDeleteButton } from '../../common/IconButton';
import { useT } from '../../../i18n/useLocaleStore';
import { useReaderSessionStore } from '../../../stores/useReaderSessionStore';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';
import { displayWord } from '../../vocabulary/vocabModel';
import { exportVocabulary, jumpToEntry, unmarkWord } from './vocabularyActions';
import './vocabulary.css';

export function VocabularyPanel({ onClose }: { onClose: () => void }) {
  const t = useT();
  const rows = useReaderViewStore((s) => s.vocabularyEntries);
  const bookId = useReaderSessionStore((s) => s.book?.id ?? null);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const open = (row: VocabularyRow) => {
    void jumpToEntry(row.entry.id);
    onClose();
  };

  return (
    <div className="side-panel-layer" onClick={onClose}>
      <aside className="side-panel side-panel--right vocab-panel" data-interactive="" data-testid="vocab-panel" onClick={(e) => e.stopPropagation()}>
        <div className="side-panel__header">
          <h2>{t('vocab.title')}</h2>
          {rows.length > 0 && bookId && (
            <button type="button" className="icon-button" title={t('vocab.export')} aria-label={t('vocab.export')} data-testid="vocab-export" onClick={() => void exportVocabulary(bookId, t)}>
              <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
                <path d="M12 4v11m-5-5 5 5 5-5M5 20h14" />
              </svg>
            </button>
          )}
          <button type="button" className="icon-button" aria-label={t('reader.close')} title={t('reader.close')} onClick={onClose}>
            ×
          </button>
        </div>
        <p className="vocab-panel__count">{t('vocab.count', { count: rows.length })}</p>
        {rows.length === 0 ? (
          <p className="vocab-panel__empty">{t('vocab.empty')}</p>
        ) : (
          <ul className="vocab-panel__list">
            {rows.map((row) => (
              <VocabularyPanelRow key={row.entry.id} row={row} onOpen={() => open(row)} />
            ))}
          </ul>
        )}
      </aside>
    </div>
  );
}

function VocabularyPanelRow({ row, onOpen }: { row: VocabularyRow; onOpen: () => void }) {
  const t = useT();
  const { entry, chapter } = row;
  return (
    <li className="vocab-panel__row" {...rowButton(onOpen)}>
      <div className="vocab-panel__text">
        <span className="vocab-panel__word">{displayWord(entry)}</span>
        {entry.meaning && <span className="vocab-panel__meaning">{entry.meaning}</span>}
        {chapter && <span className="vocab-panel__chapter">{chapter}</span>}
      </div>
      <ArmedDeleteButton className="vocab-panel__delete" labels={{ delete: t('vocab.delete'), confirm: t('vocab.confirmDelete') }} onDelete={() => void unmarkWord(entry.id, t)} />
    </li>
  );
}
