import { GuestBanner, UserMenu } from '../../components/common/UserMenu';
import { useT } from '../../i18n/useLocaleStore';

export function HomeScreen() {
  const t = useT();
  return (
    <div className="app-screen" data-screen="home">
      <header className="app-header">
        <div className="app-header__brand">
          <img src="/logo-icon.png" width={28} height={28} alt="" />
          <span>Orlavin</span>
        </div>
        <UserMenu />
      </header>
      <GuestBanner />
      <main className="screen-placeholder">
        <h1>{t('home.myBooks')}</h1>
        <p className="muted">{t('home.emptyDescription')}</p>
      </main>
    </div>
  );
}
