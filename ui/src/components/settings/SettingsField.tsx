// A labelled row of a settings section: the label (and an optional hint) in a column beside the
// control on wide windows, above it on narrow ones. A separated row starts with a hairline.
import type { ReactNode } from 'react';

export function SettingsField(props: { label: string; hint?: string; separated?: boolean; children: ReactNode; testId?: string }) {
  return (
    <div className={`settings-field${props.separated ? ' settings-field--separated' : ''}`} data-testid={props.testId}>
      <div className="settings-field__label">
        <span>{props.label}</span>
        {props.hint && <p className="settings-field__hint">{props.hint}</p>}
      </div>
      <div className="settings-field__control">{props.children}</div>
    </div>
  );
}
