import { ScreenPlaceholder } from '../../components/common/ScreenPlaceholder';
import { useT } from '../../i18n/useLocaleStore';

export function HomeScreen() {
  const t = useT();
  return <ScreenPlaceholder screen="home" title={t('home.myBooks')} />;
}
