// The reader's header: back, title, page controls in the centre, and on the right the AI
// settings, font size, search, the bookmark button, the reader menu and the user menu.
import { useEffect, useState } from 'react';
import { useOutsidePress } from '../common/useOutsidePress';
import { trackUsage } from '../../analytics/track';
import { useT } from '../../i18n/useLocaleStore';
import { goTo } from '../../navigation';
import { useReadingPreferences } from '../../preferences/effective';
import { useReaderSessionStore } from '../../stores/useReaderSessionStore';
import { useReaderViewStore } from '../../stores/useReaderViewStore';
import { useThemeStore } from '../../stores/useThemeStore';
import { UserMenu } from '../common/UserMenu';
import { BookmarkButton } from './bookmarks/BookmarkButton';
import { FontSizeControl, PageIndicator, PageTurnButton } from './PageControls';
import { isInteractiveLanguage } from './wordTokens';

export interface ReaderHeaderProps {
  onOpenToc: () => void;
  onOpenAiSettings: () => void;
}

export function ReaderHeader({ onOpenToc, onOpenAiSettings }: ReaderHeaderProps) {
  const t = useT();
  const title = useReaderSessionStore((s) => s.book?.title ?? '');
  const setSearchOpen = useReaderViewStore((s) => s.setSearchOpen);
  const [bubble, setBubble] = useState(false);

  useEffect(() => {
    if (!bubble) return;
    const close = () => setBubble(false);
    // The click that opened the bubble is still propagating; listen from the next one on.
    const timer = setTimeout(() => document.addEventListener('click', close), 0);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('click', close);
    };
  }, [bubble]);

  return (
    <header className="reader-header">
      <div className="reader-header__row">
        <div className="reader-header__left">
          <button
            type="button"
            className="icon-button reader-header__back"
            aria-label={t('reader.backToShelf')}
            title={t('reader.backToShelf')}
            // In the loaded interface: the shelf shows at once and the next book opens without
            // starting the interface again (the reader screen resets its stores per book).
            onClick={() => goTo('/')}
          >
            <svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true">
              <path d="M19 12H5m6-6-6 6 6 6" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" />
            </svg>
          </button>
          <span className="reader-header__title" title={title} onClick={() => setBubble(!bubble)}>
            {title}
          </span>
          {bubble && <div className="reader-header__bubble" role="tooltip">{title}</div>}
        </div>
        <div className="reader-header__centre">
          <PageTurnButton direction="prev" />
          <PageIndicator />
          <PageTurnButton direction="next" />
        </div>
        <RightCluster onOpenToc={onOpenToc} onOpenAiSettings={onOpenAiSettings} onSearch={() => setSearchOpen(true)} />
      </div>
    </header>
  );
}

function RightCluster({ onOpenToc, onOpenAiSettings, onSearch }: ReaderHeaderProps & { onSearch: () => void }) {
  const t = useT();
  const [menuOpen, setMenuOpen] = useState(false);
  const setActivePanel = useReaderViewStore((s) => s.setActivePanel);
  const ref = useOutsidePress(menuOpen, () => setMenuOpen(false));


  return (
    <div className="reader-header__right" ref={ref}>
      <button type="button" className="icon-button reader-header__wide-only" title={t('settings.translationApi')} aria-label={t('settings.translationApi')} onClick={onOpenAiSettings}>
        <svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true">
          <path d="M4 5h9M8.5 3v2m2.5 0c-.8 3.6-3.3 6.6-6.5 8m2.5-4c1.1 1.6 2.6 2.9 4.3 3.7M13 21l4-9 4 9m-6.9-3h5.8" fill="none" stroke="currentColor" strokeWidth="1.7" strokeLinecap="round" strokeLinejoin="round" />
        </svg>
      </button>
      <FontSizeControl className="font-size reader-header__wide-only" />
      <button type="button" className="icon-button reader-header__search" title={t('reader.search')} aria-label={t('reader.search')} onClick={onSearch}>
        <svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true">
          <circle cx="11" cy="11" r="6.5" fill="none" stroke="currentColor" strokeWidth="2" />
          <path d="m16 16 4.5 4.5" stroke="currentColor" strokeWidth="2" strokeLinecap="round" />
        </svg>
      </button>
      <BookmarkButton />
      <div className="reader-menu">
        <button
          type="button"
          className="icon-button reader-menu__button"
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          title={t('reader.menu')}
          aria-label={t('reader.menu')}
          onClick={() => {
            // Opening a header menu closes any side panel.
            if (!menuOpen) useReaderViewStore.setState({ activePanel: 'none' });
            setMenuOpen(!menuOpen);
          }}
        >
          <svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true">
            <path d="M4 7h16M4 12h16M4 17h16" stroke="currentColor" strokeWidth="2" strokeLinecap="round" />
          </svg>
        </button>
        {menuOpen && (
          <ReaderMenu
            onClose={() => setMenuOpen(false)}
            onToc={onOpenToc}
            onPanel={(panel) => setActivePanel(panel)}
          />
        )}
      </div>
      <div
        onMouseDownCapture={() => {
          if (menuOpen) setMenuOpen(false);
          useReaderViewStore.setState({ activePanel: 'none' });
        }}
      >
        <UserMenu />
      </div>
    </div>
  );
}

function ReaderMenu({ onClose, onToc, onPanel }: { onClose: () => void; onToc: () => void; onPanel: (panel: 'bookmarks' | 'vocabulary' | 'notes') => void }) {
  const t = useT();
  const language = useReaderSessionStore((s) => s.book?.language);
  const theme = useThemeStore((s) => s.theme);
  const setTheme = useThemeStore((s) => s.setTheme);
  const themeMode = useThemeStore((s) => s.themeMode);
  const fontSize = useReadingPreferences().fontSize;
  const item = (label: string, action: () => void, name: string) => (
    <button
      type="button"
      role="menuitem"
      className="reader-menu__item"
      data-action={name}
      onClick={() => {
        action();
        onClose();
      }}
    >
      {label}
    </button>
  );
  return (
    <div className="reader-menu__panel" role="menu">
      {item(t('reader.toc'), onToc, 'toc')}
      {item(t('reader.bookmarks'), () => onPanel('bookmarks'), 'bookmarks')}
      {isInteractiveLanguage(language) && item(t('reader.vocabulary'), () => onPanel('vocabulary'), 'vocabulary')}
      {item(t('reader.notes'), () => onPanel('notes'), 'notes')}
      <hr className="reader-menu__divider" />
      <div className="reader-menu__label">
        <span>{t('sidebar.font')}</span>
        <span className="reader-menu__value">{fontSize}</span>
      </div>
      <FontSizeControl />
      <div className="reader-menu__label">
        <span>{t('sidebar.theme')}</span>
        <span className="reader-menu__themes">
          {(['light', 'dark'] as const).map((choice) => (
            <button
              key={choice}
              type="button"
              className={`icon-button${theme === choice ? ' is-active' : ''}`}
              data-theme-choice={choice}
              aria-pressed={theme === choice}
              title={t(choice === 'light' ? 'reader.themeLight' : 'reader.themeDark')}
              aria-label={t(choice === 'light' ? 'reader.themeLight' : 'reader.themeDark')}
              onClick={() => {
                trackUsage('settings-theme-change', { theme: choice, mode: themeMode });
                setTheme(choice);
              }}
            >
              {choice === 'light' ? (
                <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true">
                  <circle cx="12" cy="12" r="4.5" fill="none" stroke="currentColor" strokeWidth="2" />
                  <path d="M12 2v2.5M12 19.5V22M2 12h2.5M19.5 12H22M4.9 4.9l1.8 1.8M17.3 17.3l1.8 1.8M4.9 19.1l1.8-1.8M17.3 6.7l1.8-1.8" stroke="currentColor" strokeWidth="2" strokeLinecap="round" />
                </svg>
              ) : (
                <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true">
                  <path d="M20 14.5A8 8 0 1 1 9.5 4a6.5 6.5 0 0 0 10.5 10.5Z" fill="none" stroke="currentColor" strokeWidth="2" strokeLinejoin="round" />
                </svg>
              )}
            </button>
          ))}
        </span>
      </div>
    </div>
  );
}
