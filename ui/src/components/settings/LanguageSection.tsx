// The interface language: the ten languages as a grid, the current one inverted.
import { trackUsage } from '../../analytics/track';
import { UI_LOCALES } from '../../i18n/locales';
import { useLocale, useSetLocale, useT } from '../../i18n/useLocaleStore';
import { SectionHeader } from './SectionHeader';

export function LanguageSection() {
  const t = useT();
  const locale = useLocale();
  const setLocale = useSetLocale();
  return (
    <section className="settings-section language-section" data-section="language" data-testid="settings-language">
      <SectionHeader eyebrow={t('settings.section.language')} title={t('settings.language.title')} description={t('settings.language.description')} />
      <div className="language-grid" role="radiogroup" aria-label={t('settings.language.title')}>
        {UI_LOCALES.map((l) => (
          <button
            key={l.id}
            type="button"
            role="radio"
            aria-checked={l.id === locale}
            className={l.id === locale ? 'is-current' : undefined}
            data-locale={l.id}
            lang={l.id}
            onClick={() => {
              trackUsage('settings-locale-change', { locale: l.id });
              setLocale(l.id);
            }}
          >
            <span className="language-grid__short">{l.short}</span>
            <span className="language-grid__label">{l.label}</span>
          </button>
        ))}
      </div>
    </section>
  );
}
