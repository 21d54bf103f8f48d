import { AiSettingsSection } from '../../components/ai/TranslationSettings';
import { ScreenPlaceholder } from '../../components/common/ScreenPlaceholder';
import { UpdatesSection } from '../../components/settings/updater/UpdatesSection';
import { useT } from '../../i18n/useLocaleStore';

// The other sections arrive with the settings screen; the AI section is usable already.
export function SettingsScreen() {
  const t = useT();
  return (
    <ScreenPlaceholder screen="settings" title={t('settings.title')}>
      <div className="settings-ai-only">
        <AiSettingsSection />
        <UpdatesSection />
      </div>
    </ScreenPlaceholder>
  );
}
