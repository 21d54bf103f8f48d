import { useEffect, useState, type FormEvent } from 'react';
import { Link, useNavigate, useSearchParams } from 'react-router-dom';
import { invoke } from '../../bridge/bridge';
import { AuthLayout, ErrorBox, Spinner } from '../../components/auth/AuthLayout';
import { PasswordField } from '../../components/auth/PasswordField';
import { useSubmit } from '../../components/auth/useSubmit';
import { useT } from '../../i18n/useLocaleStore';

export function ResetPasswordScreen() {
  const t = useT();
  const [params] = useSearchParams();
  const navigate = useNavigate();
  // Read once: the link's user and secret are kept here, and taken out of the address at once
  // so that nothing reporting the page's location later (logs, error reports) carries them.
  const [{ userId, secret }] = useState(() => ({ userId: params.get('userId') ?? '', secret: params.get('secret') ?? '' }));
  useEffect(() => {
    if (params.has('userId') || params.has('secret')) navigate('/reset-password', { replace: true });
  }, [params, navigate]);
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const { error, setError, busy, run } = useSubmit(t('resetPassword.failed'));
  const [done, setDone] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (password !== confirm) {
      setError(t('register.passwordMismatch'));
      return;
    }
    if (await run(() => invoke('auth.resetPassword', { userId, secret, password }))) setDone(true);
  };

  return (
    <AuthLayout screen="reset-password">
      <h1 className="auth-card__title">{t('resetPassword.title')}</h1>
      {done ? (
        <div className="auth-form">
          <p className="auth-success" role="status">
            {t('resetPassword.success')}
          </p>
          <Link to="/login">{t('login.signIn')}</Link>
        </div>
      ) : (
        <form className="auth-form" onSubmit={submit}>
          <PasswordField name="password" label={t('resetPassword.newPassword')} value={password} onChange={setPassword} minLength={8} autoComplete="new-password" />
          <PasswordField name="confirm" label={t('register.confirmPassword')} value={confirm} onChange={setConfirm} minLength={8} autoComplete="new-password" />
          <ErrorBox message={error} />
          <button type="submit" className="button-primary" disabled={busy}>
            {busy && <Spinner />} {t('resetPassword.submit')}
          </button>
        </form>
      )}
    </AuthLayout>
  );
}
