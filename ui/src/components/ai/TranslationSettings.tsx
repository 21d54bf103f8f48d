// The translation settings: AI on or off, the provider, its key, model or endpoint, Save, and
// where to get a key. The view edits a working copy read once when it opens; only "Save"
// stores it, and leaving the view drops what was not saved.
import { useEffect, useRef, useState } from 'react';
import { invoke } from '../../bridge/bridge';
import type { ProviderPreset, TranslationConfig } from '../../bridge/commands.gen';
import { useT } from '../../i18n/useLocaleStore';
import { failureKey } from '../../i18n/failure';
import {
  API_KEY_HELP,
  CUSTOM_ENDPOINT_PLACEHOLDER,
  DEFAULT_TRANSLATION_CONFIG,
  PROVIDER_BUTTONS,
  aiEnabled,
  buildProviderConfig,
  keyPlaceholder,
} from '../../ai/providerConfig';
import './ai.css';
import { SectionHeader } from '../settings/SectionHeader';

export const SAVED_MS = 2000;

export function TranslationSettings() {
  const t = useT();
  const [presets, setPresets] = useState<ProviderPreset[]>([]);
  const [config, setConfig] = useState<TranslationConfig | null>(null);
  const [showKey, setShowKey] = useState(false);
  const [saved, setSaved] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [helpOpen, setHelpOpen] = useState(false);
  const savedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    let live = true;
    void Promise.all([invoke('ai.getConfig').catch(() => DEFAULT_TRANSLATION_CONFIG), invoke('ai.providers').catch(() => [])]).then(
      ([stored, list]) => {
        if (!live) return;
        setPresets(list);
        setConfig(stored);
      },
    );
    return () => {
      live = false;
      clearTimeout(savedTimer.current);
    };
  }, []);

  if (!config) return <div className="ai-settings ai-settings--loading" aria-busy="true" />;

  const enabled = aiEnabled(config);
  const preset = presets.find((p) => p.key === config.provider);
  const choose = (provider: string) => setConfig(buildProviderConfig(config, provider, presets));
  const save = async () => {
    setSaveError(null);
    try {
      await invoke('ai.saveConfig', { config });
    } catch (e) {
      setSaveError(t(failureKey(e, 'settings.book.saveError')));
      return;
    }
    setSaved(true);
    clearTimeout(savedTimer.current);
    savedTimer.current = setTimeout(() => setSaved(false), SAVED_MS);
  };

  return (
    <div className="ai-settings">
      <div className="ai-settings__row">
        <h3 className="ai-settings__heading">{t('settings.translationApi')}</h3>
        <div className="ai-settings__toggle" role="group" aria-label={t('settings.translationApi')}>
          <button type="button" className={enabled ? 'is-active' : undefined} aria-pressed={enabled} onClick={() => choose('deepseek')}>
            {t('settings.on')}
          </button>
          <button type="button" className={enabled ? undefined : 'is-active'} aria-pressed={!enabled} onClick={() => choose('none')}>
            {t('settings.off')}
          </button>
        </div>
      </div>

      {enabled && (
        <>
          <div className="ai-settings__providers">
            {PROVIDER_BUTTONS.map(({ key, label }) => (
              <button
                key={key}
                type="button"
                data-provider={key}
                className={key === config.provider ? 'is-selected' : undefined}
                aria-pressed={key === config.provider}
                onClick={() => choose(key)}
              >
                {label ?? t('settings.custom')}
              </button>
            ))}
          </div>

          <label className="ai-settings__label" htmlFor="ai-settings-key">
            {t('settings.apiKey')}
          </label>
          <div className="ai-settings__key">
            <input
              id="ai-settings-key"
              type={showKey ? 'text' : 'password'}
              autoComplete="off"
              spellCheck={false}
              value={config.apiKey}
              placeholder={keyPlaceholder(config.provider) ?? t('settings.apiKey')}
              onChange={(e) => setConfig({ ...config, apiKey: e.target.value })}
            />
            <button
              type="button"
              className="ai-settings__eye"
              aria-pressed={showKey}
              aria-label={t('settings.apiKey')}
              onClick={() => setShowKey(!showKey)}
            >
              {showKey ? <EyeOffIcon /> : <EyeIcon />}
            </button>
          </div>

          {preset && (
            <>
              <label className="ai-settings__label" htmlFor="ai-settings-model">
                {t('settings.model')}
              </label>
              <select id="ai-settings-model" value={config.model || preset.defaultModel} onChange={(e) => setConfig({ ...config, model: e.target.value })}>
                {preset.models.map((m) => (
                  <option key={m.id} value={m.id}>
                    {m.name}
                  </option>
                ))}
              </select>
            </>
          )}

          {config.provider === 'custom' && (
            <>
              <label className="ai-settings__label" htmlFor="ai-settings-endpoint">
                {t('settings.endpoint')}
              </label>
              <input
                id="ai-settings-endpoint"
                type="url"
                spellCheck={false}
                value={config.customEndpoint ?? ''}
                placeholder={CUSTOM_ENDPOINT_PLACEHOLDER}
                onChange={(e) => setConfig({ ...config, customEndpoint: e.target.value })}
              />
              <label className="ai-settings__label" htmlFor="ai-settings-custom-model">
                {t('settings.model')}
              </label>
              <input
                id="ai-settings-custom-model"
                type="text"
                spellCheck={false}
                value={config.model}
                placeholder="model-name"
                onChange={(e) => setConfig({ ...config, model: e.target.value })}
              />
            </>
          )}
        </>
      )}

      <button type="button" className="button-primary ai-settings__save" onClick={() => void save()} data-saved={saved || undefined}>
        {saved ? (
          <>
            <CheckIcon /> {t('common.saved')}
          </>
        ) : (
          t('common.save')
        )}
      </button>
      {saveError && (
        <p className="ai-settings__error" role="alert">
          {saveError}
        </p>
      )}

      <button type="button" className="ai-settings__help-toggle" aria-expanded={helpOpen} onClick={() => setHelpOpen(!helpOpen)}>
        <span aria-hidden="true" className="ai-settings__help-mark">
          ?
        </span>
        {t('settings.apiHelp')}
      </button>
      {helpOpen && (
        <div className="ai-settings__help">
          <h4>{t('settings.apiHelpTitle')}</h4>
          <ul>
            {API_KEY_HELP.map((row) => (
              <li key={row.name}>
                <span className="ai-settings__help-name">{row.name}</span>{' '}
                <a href={`https://${row.host}${row.path}`} target="_blank" rel="noreferrer">
                  {row.host}
                </a>
                {row.note && <span className="muted"> {row.note}</span>}
              </li>
            ))}
          </ul>
          <p className="muted">{t('settings.apiHelpTip')}</p>
        </div>
      )}
    </div>
  );
}

/** The settings screen's "ai" section: its header and privacy note above the settings. */
export function AiSettingsSection() {
  const t = useT();
  return (
    <section className="settings-section" data-section="ai" data-testid="settings-ai">
      <SectionHeader eyebrow={t('settings.section.ai')} title={t('settings.ai.title')} description={t('settings.ai.description')} />
      <div className="ai-settings__privacy">
        <LockIcon />
        <p>{t('settings.ai.privacyNote')}</p>
      </div>
      <TranslationSettings />
    </section>
  );
}

const EyeIcon = () => (
  <svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
    <path d="M1 12s4-7 11-7 11 7 11 7-4 7-11 7S1 12 1 12z" />
    <circle cx="12" cy="12" r="3" />
  </svg>
);
const EyeOffIcon = () => (
  <svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
    <path d="M17.94 17.94A10.07 10.07 0 0 1 12 19c-7 0-11-7-11-7a18.5 18.5 0 0 1 5.06-5.94M9.9 4.24A9.12 9.12 0 0 1 12 5c7 0 11 7 11 7a18.5 18.5 0 0 1-2.16 3.19" />
    <path d="M1 1l22 22" />
  </svg>
);
const CheckIcon = () => (
  <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2.5" aria-hidden="true">
    <path d="M20 6L9 17l-5-5" />
  </svg>
);
const LockIcon = () => (
  <svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
    <rect x="3" y="11" width="18" height="11" rx="2" />
    <path d="M7 11V7a5 5 0 0 1 10 0v4" />
  </svg>
);
