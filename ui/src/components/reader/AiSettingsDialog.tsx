// The AI settings dialog (reader header and home header): a dimmed layer that closes it when
// clicked, and a centred panel holding the translation settings.
import { useEffect } from 'react';
import { useT } from '../../i18n/useLocaleStore';
import { TranslationSettings } from '../ai/TranslationSettings';

export function AiSettingsDialog({ onClose }: { onClose: () => void }) {
  const t = useT();
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  return (
    <div className="ai-dialog-layer" onClick={onClose}>
      <div className="ai-dialog" role="dialog" aria-modal="true" aria-label={t('settings.translationApi')} onClick={(e) => e.stopPropagation()}>
        <div className="ai-dialog__header">
          <h2>{t('settings.ai.title')}</h2>
          <button type="button" className="icon-button" aria-label={t('reader.close')} onClick={onClose}>
            ×
          </button>
        </div>
        <TranslationSettings />
      </div>
    </div>
  );
}
