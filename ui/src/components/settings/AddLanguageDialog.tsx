// Picks a language to give a reading font: the directory's pinned languages first, then, after a
// dashed divider (only when both groups have entries), all the others; languages that already
// have a font are left out. The backdrop, Escape and the close button cancel.
import { useEffect } from 'react';
import type { ReadingLanguage } from '../../bridge/commands.gen';
import { useT } from '../../i18n/useLocaleStore';

export function AddLanguageDialog(props: {
  languages: readonly ReadingLanguage[];
  excluded: readonly string[];
  onPick: (id: string) => void;
  onCancel: () => void;
}) {
  const t = useT();
  const { onCancel } = props;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onCancel();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onCancel]);

  const open = props.languages.filter((l) => !props.excluded.includes(l.id));
  const pinned = open.filter((l) => l.pinned);
  const others = open.filter((l) => !l.pinned);
  const row = (language: ReadingLanguage) => (
    <li key={language.id}>
      <button type="button" data-language={language.id} onClick={() => props.onPick(language.id)}>
        {language.displayName}
      </button>
    </li>
  );

  return (
    <div className="add-language" onMouseDown={(e) => e.target === e.currentTarget && onCancel()} data-testid="add-language-dialog">
      <div className="add-language__panel" role="dialog" aria-modal="true" aria-label={t('settings.reading.addLanguage')}>
        <header className="add-language__header">
          <h3>{t('settings.reading.addLanguage')}</h3>
          <button type="button" className="add-language__close" aria-label={t('common.back')} title={t('common.back')} onClick={onCancel}>
            <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
              <path d="M6 6l12 12M18 6 6 18" />
            </svg>
          </button>
        </header>
        {open.length === 0 ? (
          <p className="add-language__empty muted">{t('settings.reading.allLanguagesAdded')}</p>
        ) : (
          <ul className="add-language__list">
            {pinned.map(row)}
            {pinned.length > 0 && others.length > 0 && <li className="add-language__divider" role="separator" />}
            {others.map(row)}
          </ul>
        )}
      </div>
    </div>
  );
}
