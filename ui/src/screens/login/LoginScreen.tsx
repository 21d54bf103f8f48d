import { Link } from 'react-router-dom';
import { useT } from '../../i18n/useLocaleStore';

export function LoginScreen() {
  const t = useT();
  return (
    <main className="auth-screen" data-screen="login">
      <div className="auth-card">
        <div className="brand">ORLAVIN</div>
        <h1>{t('login.signIn')}</h1>
        <p className="auth-card__hint">{t('metadata.title')}</p>
        <p className="auth-card__links">
          {t('login.noAccount')} <Link to="/register">{t('login.register')}</Link>
        </p>
      </div>
      <footer className="auth-footer">{t('landing.footer.copyright')}</footer>
    </main>
  );
}
