import { ScreenPlaceholder } from '../../components/common/ScreenPlaceholder';
import { useT } from '../../i18n/useLocaleStore';

export function ForgotPasswordScreen() {
  const t = useT();
  return <ScreenPlaceholder screen="forgot-password" title={t('forgotPassword.title')} />;
}
