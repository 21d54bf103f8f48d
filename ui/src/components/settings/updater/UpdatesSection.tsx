// The "Updates" section of the settings: a check button and, below it, what the last check or
// installation came to. Failures are shown with the updater's own message.
import { SectionHeader } from '../SectionHeader';
import { useT } from '../../../i18n/useLocaleStore';
import { useUpdaterFlow } from './useUpdaterFlow';
import './updater.css';

export function UpdatesSection() {
  const t = useT();
  const { state, runCheck, runInstall } = useUpdaterFlow();
  const busy = state.kind === 'checking' || state.kind === 'installing';

  return (
    <section className="settings-updater" data-testid="settings-updater" data-state={state.kind}>
      <SectionHeader
        eyebrow={t('settings.section.updater')}
        title={t('settings.updater.title')}
        description={t('settings.updater.description')}
      />
      <button type="button" className="button-primary settings-updater__check" disabled={busy} onClick={() => void runCheck()}>
        {state.kind === 'checking' ? t('settings.updater.checking') : t('settings.updater.checkButton')}
      </button>
      <div className="settings-updater__result" aria-live="polite">
        {state.kind === 'up_to_date' && <p className="settings-updater__line">{t('settings.updater.upToDate')}</p>}
        {state.kind === 'available' && (
          <div className="settings-updater__card">
            <p className="settings-updater__offer">
              {t('settings.updater.availableLabel')} <span className="settings-updater__version">{state.handle.version}</span>
            </p>
            {state.handle.body && <pre className="settings-updater__notes">{state.handle.body}</pre>}
            <button type="button" className="button-primary settings-updater__install" onClick={() => void runInstall(state.handle)}>
              {t('settings.updater.installButton')}
            </button>
          </div>
        )}
        {state.kind === 'installing' && <p className="settings-updater__line">{t('settings.updater.installing')}</p>}
        {state.kind === 'installed' && <p className="settings-updater__line settings-updater__line--done">{t('settings.updater.installed')}</p>}
        {state.kind === 'error' && (
          <p className="settings-updater__error" role="alert">
            {state.message}
          </p>
        )}
      </div>
    </section>
  );
}
