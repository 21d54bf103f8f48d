import { ScreenPlaceholder } from '../../components/common/ScreenPlaceholder';
import { useT } from '../../i18n/useLocaleStore';

export function BookSettingsScreen() {
  const t = useT();
  return <ScreenPlaceholder screen="book-settings" title={t('settings.book.title')} />;
}
