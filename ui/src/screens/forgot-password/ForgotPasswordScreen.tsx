import { useId, useState, type FormEvent } from 'react';
import { Link } from 'react-router-dom';
import { invoke } from '../../bridge/bridge';
import { AuthLayout, Spinner } from '../../components/auth/AuthLayout';
import { useT } from '../../i18n/useLocaleStore';

export function ForgotPasswordScreen() {
  const t = useT();
  const emailId = useId();
  const [email, setEmail] = useState('');
  const [busy, setBusy] = useState(false);
  const [sent, setSent] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setBusy(true);
    // The outcome is not shown: the screen must not reveal whether an address is registered.
    await invoke('auth.requestPasswordRecovery', { email }).catch(() => null);
    setBusy(false);
    setSent(true);
  };

  return (
    <AuthLayout screen="forgot-password">
      <h1 className="auth-card__title">{t('forgotPassword.title')}</h1>
      {sent ? (
        <div className="auth-form">
          <p className="auth-success" role="status">
            {t('forgotPassword.sent')}
          </p>
          <Link to="/login">{t('common.back')}</Link>
        </div>
      ) : (
        <form className="auth-form" onSubmit={submit}>
          <p className="auth-card__subtitle">{t('forgotPassword.subtitle')}</p>
          <div className="field">
            <label htmlFor={emailId}>{t('register.email')}</label>
            <input id={emailId} name="email" type="email" required autoFocus value={email} onChange={(e) => setEmail(e.target.value)} />
          </div>
          <button type="submit" className="button-primary" disabled={busy}>
            {busy && <Spinner />} {t('forgotPassword.submit')}
          </button>
          <Link to="/login" className="auth-form__back">
            {t('common.back')}
          </Link>
        </form>
      )}
    </AuthLayout>
  );
}
