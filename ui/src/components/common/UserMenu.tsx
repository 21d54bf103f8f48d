import { useEffect, useState } from 'react';
import { useOutsidePress } from './useOutsidePress';
import { useAccountDeletion, useNicknameEditor } from './accountActions';
import { Link } from 'react-router-dom';
import { trackUsage } from '../../analytics/track';
import { UI_LOCALES } from '../../i18n/locales';
import { useLocale, useSetLocale, useT } from '../../i18n/useLocaleStore';
import { displayName, initialOf, useAuthStore } from '../../stores/useAuthStore';
import { useThemeStore } from '../../stores/useThemeStore';

/** The header's account menu: nickname, theme, language, settings, sign-out, deletion. */
export function UserMenu() {
  const t = useT();
  const user = useAuthStore((s) => s.user);
  const fetchUser = useAuthStore((s) => s.fetchUser);
  const logout = useAuthStore((s) => s.logout);
  const theme = useThemeStore((s) => s.theme);
  const setTheme = useThemeStore((s) => s.setTheme);
  const themeMode = useThemeStore((s) => s.themeMode);
  const [open, setOpen] = useState(false);
  const ref = useOutsidePress(open, () => setOpen(false));

  useEffect(() => {
    if (open && !user) void fetchUser();
  }, [open, user, fetchUser]);

  return (
    <div className="user-menu" ref={ref}>
      <button type="button" className="user-menu__button" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span className="user-menu__initial">{initialOf(user)}</span>
        <span className="user-menu__name">{displayName(user)}</span>
        <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
          <path d="M3 4.5 6 7.5 9 4.5" fill="none" stroke="currentColor" strokeWidth="1.5" />
        </svg>
      </button>
      {open && (
        <div className="user-menu__panel" role="menu">
          <NicknameEditor />
          <section>
            <h3>{t('sidebar.theme')}</h3>
            <div className="user-menu__themes">
              {(['light', 'dark'] as const).map((choice) => (
                <button
                  key={choice}
                  type="button"
                  className={theme === choice ? 'is-current' : undefined}
                  aria-pressed={theme === choice}
                  data-theme-choice={choice}
                  onClick={() => {
                    trackUsage('settings-theme-change', { theme: choice, mode: themeMode });
                    setTheme(choice);
                  }}
                >
                  {t(choice === 'light' ? 'reader.themeLight' : 'reader.themeDark')}
                </button>
              ))}
            </div>
          </section>
          <LanguageGrid />
          <Link className="user-menu__item" to="/settings" role="menuitem">
            {t('settings.title')}
          </Link>
          <button type="button" className="user-menu__item" role="menuitem" data-action="sign-out" onClick={() => void logout()}>
            {t('home.signOut')}
          </button>
          <DeleteAccountControl />
        </div>
      )}
    </div>
  );
}

function NicknameEditor() {
  const t = useT();
  const nickname = useNicknameEditor();
  if (nickname.editing) {
    return (
      <input className="user-menu__nickname-input" placeholder={t('home.nicknamePlaceholder')} {...nickname.inputProps} />
    );
  }
  return (
    <div className="user-menu__nickname">
      <span>{nickname.name}</span>
      <button type="button" title={t('home.editNickname')} aria-label={t('home.editNickname')} onClick={nickname.start}>
        <PenIcon />
      </button>
    </div>
  );
}

export const PenIcon = () => (
  <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
    <path d="M12 20h9M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z" />
  </svg>
);

function LanguageGrid() {
  const t = useT();
  const locale = useLocale();
  const setLocale = useSetLocale();
  return (
    <section>
      <h3>{t('sidebar.language')}</h3>
      <div className="user-menu__languages">
        {UI_LOCALES.map((l) => (
          <button key={l.id} type="button" className={l.id === locale ? 'is-current' : undefined} onClick={() => {
              trackUsage('settings-locale-change', { locale: l.id });
              setLocale(l.id);
            }}>
            <span className="user-menu__short">{l.short}</span> {l.label}
          </button>
        ))}
      </div>
    </section>
  );
}

export function DeleteAccountControl() {
  const t = useT();
  const deletion = useAccountDeletion();
  if (!deletion.confirming) {
    return (
      <button type="button" className="user-menu__item user-menu__danger" data-action="delete-account" onClick={deletion.arm}>
        {t('home.deleteAccount')}
      </button>
    );
  }
  return (
    <div className="user-menu__confirm">
      <button type="button" className="user-menu__danger-solid" data-action="confirm-delete" disabled={deletion.busy} onClick={deletion.confirm}>
        {deletion.busy ? '...' : t('home.confirmDelete')}
      </button>
      <button type="button" disabled={deletion.busy} onClick={deletion.cancel}>
        {t('home.cancel')}
      </button>
    </div>
  );
}

/** Shown above the shelf for a session the cloud reports as a guest. */
export function GuestBanner() {
  const t = useT();
  const user = useAuthStore((s) => s.user);
  if (!user?.isGuest) return null;
  return (
    <div className="guest-banner">
      <span>{t('guest.banner')}</span>
      <Link to="/register">{t('guest.bannerCta')}</Link>
    </div>
  );
}
