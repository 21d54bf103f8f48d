// "Export to Anki": the core writes a deck package of a book's words, or of every word of a
// language, where the user chooses in the save dialog. The button waits while the deck is
// written (the words are spoken one by one: a large deck takes a while); a failure shows the
// toast.
import { useState } from 'react';
import { useOutsidePress } from '../common/useOutsidePress';
import { invoke } from '../../bridge/bridge';
import { failureKey } from '../../i18n/failure';
import { useT, type TFunction } from '../../i18n/useLocaleStore';
import { clientLogger } from '../../logging/clientLogger';
import { useReaderViewStore } from '../../stores/useReaderViewStore';
import { languageName } from '../library/BookCard';
import { ChevronIcon } from '../library/icons';

export type AnkiTarget = { bookId: string } | { language: string };

/** Saves the deck; true when written, false when the dialog was cancelled, null on failure (toast shown). */
export async function exportAnkiDeck(target: AnkiTarget, t: TFunction): Promise<boolean | null> {
  try {
    const saved = await invoke('vocabulary.exportAnki', target);
    clientLogger.info('[vocabulary] anki export', { ...target, saved });
    return saved;
  } catch (error) {
    clientLogger.error('[vocabulary] anki export failed', { ...target, error: String(error) });
    useReaderViewStore.getState().showToast(t(failureKey(error, 'toast.ankiExportFailed')));
    return null;
  }
}

const CardsStackIcon = () => (
  <svg className="lib-icon" width={18} height={18} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.8} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
    <rect x="7" y="3" width="13" height="15" rx="2" />
    <path d="M4 7v12a2 2 0 0 0 2 2h10" />
    <path d="M13.5 7.5v6M11 11l2.5 2.5L16 11" />
  </svg>
);

/** One export at a time per button. */
function useExport() {
  const t = useT();
  const [busy, setBusy] = useState(false);
  const run = async (target: AnkiTarget) => {
    if (busy) return;
    setBusy(true);
    try {
      await exportAnkiDeck(target, t);
    } finally {
      setBusy(false);
    }
  };
  return { busy, run };
}

function Label({ busy }: { busy: boolean }) {
  const t = useT();
  return (
    <>
      {busy ? <span className="vocab-anki__spinner" aria-hidden="true" /> : <CardsStackIcon />}
      <span>{busy ? t('vocab.exportingAnki') : t('vocab.exportAnki')}</span>
    </>
  );
}

/** The book screen's button: the book's words. */
export function AnkiExportButton({ bookId }: { bookId: string }) {
  const { busy, run } = useExport();
  return (
    <button type="button" className="vocab-anki" disabled={busy} aria-busy={busy} onClick={() => void run({ bookId })} data-testid="vocab-anki-export">
      <Label busy={busy} />
    </button>
  );
}

/**
 * The index screen's button: the words of a language across the books. With one language it
 * exports that one; with several it asks which.
 */
export function AnkiExportMenu({ languages }: { languages: readonly string[] }) {
  const t = useT();
  const { busy, run } = useExport();
  const [open, setOpen] = useState(false);
  const ref = useOutsidePress(open, () => setOpen(false));
  if (languages.length === 0) return null;

  const only = languages.length === 1 ? languages[0]! : null;
  const title = only ? t('vocab.exportAnkiLanguage', { language: languageName(t, only) }) : undefined;
  return (
    <div className="lib-dropdown vocab-anki-menu" ref={ref} data-testid="vocab-anki-menu">
      <button
        type="button"
        className="vocab-anki"
        disabled={busy}
        aria-busy={busy}
        title={title}
        aria-expanded={only ? undefined : open}
        aria-haspopup={only ? undefined : 'menu'}
        onClick={() => (only ? void run({ language: only }) : setOpen(!open))}
        data-testid="vocab-anki-export"
      >
        <Label busy={busy} />
        {!only && <ChevronIcon />}
      </button>
      {open && !only && (
        <ul className="lib-dropdown__list" role="menu">
          {languages.map((language) => (
            <li key={language}>
              <button
                type="button"
                role="menuitem"
                data-value={language}
                aria-label={t('vocab.exportAnkiLanguage', { language: languageName(t, language) })}
                onClick={() => {
                  setOpen(false);
                  void run({ language });
                }}
              >
                {languageName(t, language)}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
