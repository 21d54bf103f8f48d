import { ScreenPlaceholder } from '../../components/common/ScreenPlaceholder';
import { useT } from '../../i18n/useLocaleStore';

export function ResetPasswordScreen() {
  const t = useT();
  return <ScreenPlaceholder screen="reset-password" title={t('resetPassword.title')} />;
}
