import { ScreenPlaceholder } from '../../components/common/ScreenPlaceholder';
import { useT } from '../../i18n/useLocaleStore';

export function RegisterScreen() {
  const t = useT();
  return <ScreenPlaceholder screen="register" title={t('register.create')} />;
}
