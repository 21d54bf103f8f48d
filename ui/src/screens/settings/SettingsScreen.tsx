import { ScreenPlaceholder } from '../../components/common/ScreenPlaceholder';
import { useT } from '../../i18n/useLocaleStore';

export function SettingsScreen() {
  const t = useT();
  return <ScreenPlaceholder screen="settings" title={t('settings.title')} />;
}
