// The settings screen: a sidebar of sections on wide windows, a list that drills into one section
// on narrow ones. The address fragment names the section ("#ai"), and choosing one replaces the
// history entry, so Back leaves the screen rather than stepping through sections.
import { useEffect, useState } from 'react';
import { Link, useLocation, useNavigate } from 'react-router-dom';
import { AiSettingsSection } from '../../components/ai/TranslationSettings';
import { UserMenu } from '../../components/common/UserMenu';
import { useNarrow } from '../../components/library/ShelfTab';
import { ChevronIcon, RobotIcon } from '../../components/library/icons';
import { AccountSection } from '../../components/settings/AccountSection';
import { BrandStrip } from '../../components/settings/BrandStrip';
import { LanguageSection } from '../../components/settings/LanguageSection';
import { ReadingSection } from '../../components/settings/reading/ReadingSection';
import { UpdatesSection } from '../../components/settings/updater/UpdatesSection';
import { SECTION_IDS, SECTION_LABELS, SectionSymbol, sectionFromHash, type SectionId } from '../../components/settings/sections';
import '../../components/settings/settings.css';
import { useT } from '../../i18n/useLocaleStore';

/** Windows narrower than this show the section list instead of the sidebar. */
const WIDE_FROM = 768;

export function SettingsScreen() {
  const t = useT();
  const location = useLocation();
  const navigate = useNavigate();
  const narrow = useNarrow(WIDE_FROM);
  // Nothing is chosen on the first render; the fragment is read right after.
  const [active, setActive] = useState<SectionId | null>(null);
  useEffect(() => setActive(sectionFromHash(location.hash)), [location.hash]);

  const choose = (section: SectionId | null) => {
    setActive(section);
    navigate({ pathname: location.pathname, search: location.search, hash: section ? `#${section}` : '' }, { replace: true });
  };
  const shown: SectionId | null = active ?? (narrow ? null : 'account');
  const showList = narrow && active === null;

  return (
    <div className={`app-screen settings-screen${narrow ? ' is-narrow' : ''}`} data-screen="settings">
      <BrandStrip />
      <header className="app-header settings-header">
        {narrow ? (
          <button
            type="button"
            className="settings-header__back"
            aria-label={t('common.back')}
            title={t('common.back')}
            onClick={() => (active ? choose(null) : navigate('/'))}
            data-action="back"
          >
            <span className="settings-header__chevron">
              <ChevronIcon />
            </span>
          </button>
        ) : (
          <Link to="/" className="app-header__brand settings-header__brand">
            <img src="/logo-icon.png" width={28} height={28} alt="" />
            <span className="settings-header__word">ORLAVIN</span>
            <span className="lib-beta">BETA</span>
          </Link>
        )}
        {narrow && <h1 className="settings-header__title">{active ? t(SECTION_LABELS[active]) : t('settings.title')}</h1>}
        <div className="settings-header__actions">
          <Link to={{ hash: '#ai' }} replace className="lib-icon-button" title={t('settings.translationApi')} aria-label={t('settings.translationApi')} data-testid="settings-ai-link">
            <RobotIcon />
          </Link>
          <UserMenu />
        </div>
      </header>
      <div className="settings-body">
        {!narrow && (
          <nav className="settings-sidebar" aria-label={t('settings.title')}>
            {SECTION_IDS.map((section) => (
              <button
                key={section}
                type="button"
                className={section === shown ? 'is-active' : undefined}
                aria-current={section === shown ? 'page' : undefined}
                data-section-link={section}
                onClick={() => choose(section)}
              >
                <SectionSymbol section={section} />
                <span>{t(SECTION_LABELS[section])}</span>
              </button>
            ))}
          </nav>
        )}
        {showList && (
          <nav className="settings-list" aria-label={t('settings.title')}>
            {SECTION_IDS.map((section) => (
              <button key={section} type="button" data-section-link={section} onClick={() => choose(section)}>
                <SectionSymbol section={section} />
                <span>{t(SECTION_LABELS[section])}</span>
                <span className="settings-list__chevron">
                  <ChevronIcon />
                </span>
              </button>
            ))}
          </nav>
        )}
        {shown && (
          <main className="settings-main" data-active-section={shown}>
            <SectionBody section={shown} />
          </main>
        )}
      </div>
    </div>
  );
}

function SectionBody(props: { section: SectionId }) {
  switch (props.section) {
    case 'account':
      return <AccountSection />;
    case 'reading':
      return <ReadingSection scope="user" />;
    case 'ai':
      return <AiSettingsSection />;
    case 'language':
      return <LanguageSection />;
    case 'updater':
      return <UpdatesSection />;
  }
}
