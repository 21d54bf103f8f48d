import { useEffect, useRef, useState, type ComponentType } from 'react';
import { trackUsage } from '../../analytics/track';
import { onEvent } from '../../bridge/bridge';
import type { ChosenFile } from '../../bridge/commands.gen';
import { Link, useNavigate, useSearchParams } from 'react-router-dom';
import { DiscoverTab } from '../../components/library/DiscoverTab';
import { ShelfTab, useNarrow } from '../../components/library/ShelfTab';
import { UploadModal } from '../../components/library/UploadModal';
import { VocabTab } from '../../components/vocabulary/VocabTab';
import { NotesTab } from '../../components/notes/NotesTab';
import { AiSettingsDialog } from '../../components/reader/AiSettingsDialog';
import { BooksIcon, CardsIcon, CompassIcon, NoteIcon, RobotIcon } from '../../components/library/icons';
import { HOME_TABS, parseHomeTab, type HomeTab } from '../../components/library/shelfModel';
import { useHomeTabStore } from '../../components/library/useHomeTabStore';
import '../../components/library/library.css';
import { GuestBanner, UserMenu } from '../../components/common/UserMenu';
import { useT } from '../../i18n/useLocaleStore';
import type { MessageKey } from '../../i18n/messages';
import { initialOf, useAuthStore } from '../../stores/useAuthStore';

const TAB_ICONS: Record<HomeTab, ComponentType> = { shelf: BooksIcon, vocab: CardsIcon, notes: NoteIcon, library: CompassIcon };

function TabIcon(props: { tab: HomeTab }) {
  const Icon = TAB_ICONS[props.tab];
  return <Icon />;
}

export function HomeScreen() {
  const t = useT();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const stored = useHomeTabStore((s) => s.active);
  const setActive = useHomeTabStore((s) => s.setActive);
  const hydrate = useHomeTabStore((s) => s.hydrate);
  const user = useAuthStore((s) => s.user);
  const fetchUser = useAuthStore((s) => s.fetchUser);
  const narrow = useNarrow();
  const [uploadOpen, setUploadOpen] = useState(false);
  const [aiOpen, setAiOpen] = useState(false);
  const [droppedFile, setDroppedFile] = useState<ChosenFile | null>(null);

  // A book file dropped onto the window while the dialog is closed opens it with that file.
  const uploadOpenRef = useRef(uploadOpen);
  uploadOpenRef.current = uploadOpen;
  useEffect(
    () =>
      onEvent('import.fileDropped', (file) => {
        if (uploadOpenRef.current) return; // the open dialog takes it itself
        setDroppedFile(file);
        setUploadOpen(true);
      }),
    [],
  );
  const [reloadKey, setReloadKey] = useState(0);

  useEffect(() => {
    void hydrate();
    if (!user) void fetchUser();
  }, [hydrate, user, fetchUser]);

  // The address's tab wins over the remembered one.
  const active = parseHomeTab(params.get('tab')) ?? stored;
  const switchTab = (tab: HomeTab) => {
    setActive(tab);
    trackUsage('home-tab-switch', { tab });
    navigate(`/?tab=${tab}`, { replace: true });
  };
  const tabLabel = (tab: HomeTab) => t(`home.tabs.${tab}` as MessageKey);

  return (
    <div className={`app-screen lib-home${narrow ? ' is-narrow' : ''}`} data-screen="home">
      <header className="app-header">
        {narrow ? (
          <h1 className="lib-home__title">{active === 'shelf' ? t('home.myBooks') : tabLabel(active)}</h1>
        ) : (
          <div className="app-header__brand">
            <img src="/logo-icon.png" width={28} height={28} alt="" />
            <span>ORLAVIN</span>
            <span className="lib-beta">BETA</span>
          </div>
        )}
        <div className="lib-home__actions">
          <button
            type="button"
            className="lib-icon-button"
            title={t('settings.translationApi')}
            aria-label={t('settings.translationApi')}
            onClick={() => setAiOpen(true)}
            data-testid="ai-settings-open"
          >
            <RobotIcon />
          </button>
          {!narrow && (
            <button type="button" className="button-primary" onClick={() => setUploadOpen(true)} data-testid="upload-open">
              {t('home.uploadBook')}
            </button>
          )}
          {!narrow && <UserMenu />}
        </div>
      </header>
      <GuestBanner />
      <div className="lib-home__body">
        <nav className={narrow ? 'lib-tabs lib-tabs--bottom' : 'lib-tabs lib-tabs--rail'} aria-label="home">
          {HOME_TABS.map((tab) => (
            <button
              key={tab}
              type="button"
              className={tab === active ? 'is-active' : undefined}
              aria-current={tab === active ? 'page' : undefined}
              data-testid={`tab-${tab}`}
              onClick={() => switchTab(tab)}
            >
              <TabIcon tab={tab} />
              <span>{tabLabel(tab)}</span>
            </button>
          ))}
          {narrow && (
            <Link className="lib-avatar" to="/settings">
              {initialOf(user)}
            </Link>
          )}
        </nav>
        <main className="lib-home__main">
          {active === 'shelf' && <ShelfTab onUpload={() => setUploadOpen(true)} reloadKey={reloadKey} />}
          {active === 'library' && <DiscoverTab />}
          {active === 'vocab' && <VocabTab />}
          {active === 'notes' && <NotesTab />}
        </main>
      </div>
      {aiOpen && <AiSettingsDialog onClose={() => setAiOpen(false)} />}
      {uploadOpen && (
        <UploadModal
          initialFile={droppedFile}
          onClose={() => {
            setUploadOpen(false);
            setDroppedFile(null);
          }}
          onUploaded={() => {
            setUploadOpen(false);
            setDroppedFile(null);
            setReloadKey((k) => k + 1);
          }}
        />
      )}
    </div>
  );
}
