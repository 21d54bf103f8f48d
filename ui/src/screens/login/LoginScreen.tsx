import { useId, useState, type FormEvent } from 'react';
import { Link } from 'react-router-dom';
import { invoke } from '../../bridge/bridge';
import { AuthLayout, ErrorBox, Spinner } from '../../components/auth/AuthLayout';
import { PasswordField } from '../../components/auth/PasswordField';
import { useSubmit } from '../../components/auth/useSubmit';
import { useT } from '../../i18n/useLocaleStore';

export function LoginScreen() {
  const t = useT();
  const identityId = useId();
  const [identity, setIdentity] = useState('');
  const [password, setPassword] = useState('');
  const { error, busy, run } = useSubmit(t('login.networkError'));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    // On success the core reloads the interface at "/"; a message means it failed.
    await run(() => invoke('auth.login', { identity, password }));
  };

  return (
    <AuthLayout screen="login">
      <form className="auth-form" onSubmit={submit}>
        <div className="field">
          <label htmlFor={identityId}>{t('login.identity')}</label>
          {/* A user name is as valid as an e-mail address here, so this is a text input. */}
          <input
            id={identityId}
            name="identity"
            type="text"
            required
            autoComplete="username"
            autoFocus
            value={identity}
            placeholder={t('login.identityPlaceholder')}
            onChange={(e) => setIdentity(e.target.value)}
          />
        </div>
        <PasswordField
          name="password"
          label={t('login.password')}
          value={password}
          onChange={setPassword}
          placeholder={t('login.passwordPlaceholder')}
          autoComplete="current-password"
        />
        <ErrorBox message={error} />
        <button type="submit" className="button-primary" disabled={busy}>
          {busy ? (
            <>
              <Spinner /> {t('login.signingIn')}
            </>
          ) : (
            t('login.signIn')
          )}
        </button>
        <p className="auth-form__links">
          {t('login.noAccount')} <Link to="/register">{t('login.register')}</Link>
          <span className="auth-form__dot">·</span>
          <Link to="/forgot-password">{t('login.forgotPassword')}</Link>
        </p>
      </form>
    </AuthLayout>
  );
}
