// The vocabulary screens' top bar: the product mark (to the home screen), one way back and the
// account menu. Hidden in print.
import { Link } from 'react-router-dom';
import { UserMenu } from '../common/UserMenu';
import '../library/library.css';
import './vocabulary.css';

export function VocabTopBar({ back }: { back: { to: string; label: string } }) {
  return (
    <header className="app-header vocab-topbar vocab-noprint">
      <Link to="/" className="app-header__brand vocab-brand" data-testid="vocab-brand">
        <img src="/logo-icon.png" width={28} height={28} alt="" />
        <span className="vocab-brand__word">ORLAVIN</span>
        <span className="lib-beta">BETA</span>
      </Link>
      <div className="lib-home__actions">
        <Link className="vocab-back-link" to={back.to} data-testid="vocab-back-link">
          {back.label}
        </Link>
        <UserMenu />
      </div>
    </header>
  );
}
