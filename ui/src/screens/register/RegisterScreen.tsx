import { useId, useState, type FormEvent } from 'react';
import { Link } from 'react-router-dom';
import { invoke } from '../../bridge/bridge';
import { AuthLayout, ErrorBox, Spinner } from '../../components/auth/AuthLayout';
import { PasswordField } from '../../components/auth/PasswordField';
import { useSubmit } from '../../components/auth/useSubmit';
import { useT } from '../../i18n/useLocaleStore';

export function RegisterScreen() {
  const t = useT();
  const usernameId = useId();
  const emailId = useId();
  const [username, setUsername] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const { error, setError, busy, run } = useSubmit(t('login.networkError'));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (password !== confirm) {
      setError(t('register.passwordMismatch'));
      return;
    }
    await run(() => invoke('auth.register', { username, email, password }));
  };

  return (
    <AuthLayout screen="register">
      <form className="auth-form" onSubmit={submit}>
        <div className="field">
          <label htmlFor={usernameId}>{t('register.username')}</label>
          <input
            id={usernameId}
            name="username"
            type="text"
            required
            minLength={3}
            maxLength={100}
            autoComplete="username"
            autoFocus
            value={username}
            placeholder={t('register.usernamePlaceholder')}
            onChange={(e) => setUsername(e.target.value)}
          />
        </div>
        <div className="field">
          <label htmlFor={emailId}>{t('register.email')}</label>
          <input
            id={emailId}
            name="email"
            type="email"
            required
            autoComplete="email"
            value={email}
            placeholder={t('register.emailPlaceholder')}
            onChange={(e) => setEmail(e.target.value)}
          />
        </div>
        <PasswordField name="password" label={t('login.password')} value={password} onChange={setPassword} minLength={8} autoComplete="new-password" />
        <PasswordField name="confirm" label={t('register.confirmPassword')} value={confirm} onChange={setConfirm} minLength={8} autoComplete="new-password" />
        <ErrorBox message={error} />
        <button type="submit" className="button-primary" disabled={busy}>
          {busy ? (
            <>
              <Spinner /> {t('register.creating')}
            </>
          ) : (
            t('register.create')
          )}
        </button>
        <p className="auth-form__links">
          {t('register.hasAccount')} <Link to="/login">{t('login.signIn')}</Link>
        </p>
      </form>
    </AuthLayout>
  );
}
