// The account section: the e-mail address, the nickname with its inline editor, and the danger
// zone where the account is deleted after a confirmation.
import { useEffect } from 'react';
import { useT } from '../../i18n/useLocaleStore';
import { useAuthStore } from '../../stores/useAuthStore';
import { useAccountDeletion, useNicknameEditor } from '../common/accountActions';
import { PenIcon } from '../common/UserMenu';
import { SectionHeader } from './SectionHeader';
import { SettingsField } from './SettingsField';

export function AccountSection() {
  const t = useT();
  const user = useAuthStore((s) => s.user);
  const fetchUser = useAuthStore((s) => s.fetchUser);
  useEffect(() => {
    if (!user) void fetchUser();
  }, [user, fetchUser]);

  return (
    <section className="settings-section account-section" data-section="account" data-testid="settings-account">
      <SectionHeader eyebrow={t('settings.section.account')} title={t('settings.account.title')} description={t('settings.account.description')} />
      {!user ? (
        <div className="reading-section__placeholder account-section__placeholder" aria-busy="true">
          <span />
          <span />
          <span />
        </div>
      ) : (
        <>
          <SettingsField label={t('settings.account.email')} testId="account-email">
            <span className="account-section__value">{user.email || '—'}</span>
          </SettingsField>
          <SettingsField label={t('settings.account.nickname')} hint={t('settings.account.nicknameHint')} separated testId="account-nickname">
            <NicknameField />
          </SettingsField>
          <DangerZone />
        </>
      )}
    </section>
  );
}

function NicknameField() {
  const t = useT();
  const nickname = useNicknameEditor();
  if (nickname.editing) {
    return (
      <input className="account-section__input" placeholder={t('home.nicknamePlaceholder')} aria-label={t('settings.account.nickname')} {...nickname.inputProps} />
    );
  }
  return (
    <span className="account-section__nickname">
      <span className="account-section__value">{nickname.name}</span>
      <button type="button" className="account-section__pen" title={t('home.editNickname')} aria-label={t('home.editNickname')} onClick={nickname.start}>
        <PenIcon />
      </button>
    </span>
  );
}

function DangerZone() {
  const t = useT();
  const deletion = useAccountDeletion();
  return (
    <div className="danger-zone" data-testid="danger-zone">
      <p className="danger-zone__label">{t('settings.account.dangerZone')}</p>
      <p className="danger-zone__text muted">{t('settings.account.dangerZoneDesc')}</p>
      {!deletion.confirming ? (
        <button type="button" className="danger-zone__delete" data-action="delete-account" onClick={deletion.arm}>
          <svg width="15" height="15" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.8" aria-hidden="true">
            <path d="M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3" />
          </svg>
          {t('home.deleteAccount')}
        </button>
      ) : (
        <div className="danger-zone__confirm">
          <button type="button" className="danger-zone__confirm-delete" data-action="confirm-delete" disabled={deletion.busy} onClick={deletion.confirm}>
            {deletion.busy ? '...' : t('home.confirmDelete')}
          </button>
          <button type="button" className="danger-zone__cancel" data-action="cancel-delete" disabled={deletion.busy} onClick={deletion.cancel}>
            {t('home.cancel')}
          </button>
        </div>
      )}
    </div>
  );
}
