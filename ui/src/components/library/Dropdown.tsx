import { useState, type ReactNode } from 'react';
import { useOutsidePress } from '../common/useOutsidePress';

export interface DropdownOption {
  value: string;
  label: string;
  hint?: string;
}

/** Icon, "label: choice"; highlighted when the choice is not the first option. */
export function Dropdown(props: {
  icon?: ReactNode;
  label?: string;
  value: string;
  options: DropdownOption[];
  onChange: (value: string) => void;
  testId?: string;
}) {
  const [open, setOpen] = useState(false);
  const ref = useOutsidePress(open, () => setOpen(false));
  const chosen = props.options.find((o) => o.value === props.value) ?? props.options[0];
  const highlighted = chosen !== undefined && chosen !== props.options[0];
  return (
    <div className={`lib-dropdown${highlighted ? ' is-active' : ''}`} ref={ref} data-testid={props.testId}>
      <button type="button" className="lib-dropdown__button" onClick={() => setOpen(!open)} aria-expanded={open}>
        {props.icon}
        {props.label && <span>{props.label}: </span>}
        <span className="lib-dropdown__value">{chosen?.label}</span>
      </button>
      {open && (
        <ul className="lib-dropdown__list" role="listbox">
          {props.options.map((o) => (
            <li key={o.value}>
              <button
                type="button"
                role="option"
                aria-selected={o.value === props.value}
                data-value={o.value}
                onClick={() => {
                  setOpen(false);
                  props.onChange(o.value);
                }}
              >
                {o.label}
                {o.hint !== undefined && <span className="muted"> ({o.hint})</span>}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
