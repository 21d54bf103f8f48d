import { useState } from 'react';
import { useOutsidePress } from './useOutsidePress';
import { trackUsage } from '../../analytics/track';
import { UI_LOCALES } from '../../i18n/locales';
import { useLocale, useSetLocale } from '../../i18n/useLocaleStore';

/** A small outlined button with the current language's short code and a list of all ten. */
export function LocaleSwitcher() {
  const locale = useLocale();
  const setLocale = useSetLocale();
  const [open, setOpen] = useState(false);
  const ref = useOutsidePress(open, () => setOpen(false));
  const current = UI_LOCALES.find((l) => l.id === locale) ?? UI_LOCALES[0];


  return (
    <div className="locale-switcher" ref={ref}>
      <button type="button" className="locale-switcher__button" aria-haspopup="listbox" aria-expanded={open} onClick={() => setOpen(!open)}>
        {current.short}
      </button>
      {open && (
        <ul className="locale-switcher__list" role="listbox">
          {UI_LOCALES.map((l) => (
            <li key={l.id}>
              <button
                type="button"
                role="option"
                aria-selected={l.id === locale}
                className={l.id === locale ? 'is-current' : undefined}
                onClick={() => {
                  trackUsage('settings-locale-change', { locale: l.id });
                  setLocale(l.id);
                  setOpen(false);
                }}
              >
                <span className="locale-switcher__short">{l.short}</span>
                {l.label}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
