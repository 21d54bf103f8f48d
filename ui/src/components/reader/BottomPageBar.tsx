// Below 640 px the page controls leave the header for a bar under the page.
import { FontSizeControl, PageIndicator, PageTurnButton } from './PageControls';

export function BottomPageBar() {
  return (
    <nav className="bottom-page-bar">
      <div className="bottom-page-bar__centre">
        <PageTurnButton direction="prev" />
        <PageIndicator />
        <PageTurnButton direction="next" />
      </div>
      <FontSizeControl withButtons={false} className="bottom-page-bar__font" />
    </nav>
  );
}
