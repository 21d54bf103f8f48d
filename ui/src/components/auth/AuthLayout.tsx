import type { ReactNode } from 'react';
import { useT } from '../../i18n/useLocaleStore';
import { LocaleSwitcher } from '../common/LocaleSwitcher';

/** The frame of the account screens: paper, glow, the vertical brand line, switcher, footer. */
export function AuthLayout({ screen, children }: { screen: string; children: ReactNode }) {
  const t = useT();
  const email = t('landing.footer.email');
  return (
    <main className="auth-screen" data-screen={screen}>
      <div className="auth-screen__glow" aria-hidden="true" />
      <div className="auth-screen__accent" aria-hidden="true">
        <span>ORLAVIN</span>
      </div>
      <div className="auth-screen__switcher">
        <LocaleSwitcher />
      </div>
      <div className="auth-card">
        <header className="auth-card__brand">
          <img src="/logo-icon.png" width={32} height={32} alt="" />
          <span>Orlavin</span>
        </header>
        {children}
      </div>
      <footer className="auth-footer">
        <span>{t('landing.footer.copyright')}</span>
        <a href={`mailto:${email}`}>{email}</a>
      </footer>
    </main>
  );
}

export function ErrorBox({ message }: { message: string | null }) {
  if (!message) return null;
  return (
    <div className="auth-error" role="alert">
      {message}
    </div>
  );
}

export function Spinner() {
  return <span className="spinner" aria-hidden="true" />;
}
