// The heading every settings section starts with: a small spaced eyebrow naming the section, the
// section's title in the display face, an optional line saying what it holds, and a hairline.
import './settings.css';

export function SectionHeader(props: { eyebrow?: string; title: string; description?: string }) {
  return (
    <header className="settings-section-header">
      {props.eyebrow && <p className="settings-section-header__eyebrow">{props.eyebrow}</p>}
      <h2 className="settings-section-header__title">{props.title}</h2>
      {props.description && <p className="settings-section-header__description">{props.description}</p>}
    </header>
  );
}
