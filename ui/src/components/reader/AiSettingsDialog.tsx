// The AI settings dialog: a dimmed layer and a centred panel that holds the translation
// settings once they exist.
import { useT } from '../../i18n/useLocaleStore';

export function AiSettingsDialog({ onClose }: { onClose: () => void }) {
  const t = useT();
  return (
    <div className="ai-dialog-layer" onClick={onClose}>
      <div className="ai-dialog" role="dialog" aria-modal="true" aria-label={t('settings.translationApi')} onClick={(e) => e.stopPropagation()}>
        <div className="ai-dialog__header">
          <h2>{t('settings.ai.title')}</h2>
          <button type="button" className="icon-button" aria-label={t('reader.close')} onClick={onClose}>
            ×
          </button>
        </div>
        <p className="muted">{t('settings.ai.description')}</p>
        <p className="muted ai-dialog__note">{t('settings.ai.privacyNote')}</p>
      </div>
    </div>
  );
}
