// The thin vertical line at the left edge of wide settings screens, broken in the middle by the
// product word set vertically. Decoration only: it takes no input and is hidden from readers.
export function BrandStrip() {
  return (
    <div className="brand-strip" aria-hidden="true">
      <span className="brand-strip__line" />
      <span className="brand-strip__word">ORLAVIN</span>
      <span className="brand-strip__line brand-strip__line--down" />
    </div>
  );
}
