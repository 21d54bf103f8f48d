// Two to four mutually exclusive options in one frame; the chosen one is filled. It behaves as a
// radio group: arrow keys move the choice, and only the chosen option takes the tab stop.
import { useRef, type KeyboardEvent } from 'react';

export interface SegmentOption<Id extends string> {
  id: Id;
  label: string;
}

export function SegmentedControl<Id extends string>(props: {
  options: readonly SegmentOption<Id>[];
  value: Id;
  onChange: (id: Id) => void;
  label?: string;
}) {
  const group = useRef<HTMLDivElement>(null);
  const move = (event: KeyboardEvent, index: number) => {
    const step = event.key === 'ArrowRight' || event.key === 'ArrowDown' ? 1 : event.key === 'ArrowLeft' || event.key === 'ArrowUp' ? -1 : 0;
    if (!step) return;
    event.preventDefault();
    const next = (index + step + props.options.length) % props.options.length;
    const option = props.options[next];
    if (option) props.onChange(option.id);
    group.current?.querySelectorAll<HTMLButtonElement>('[role=radio]')[next]?.focus();
  };
  return (
    <div className="segmented" role="radiogroup" aria-label={props.label} ref={group}>
      {props.options.map((option, index) => {
        const chosen = option.id === props.value;
        return (
          <button
            key={option.id}
            type="button"
            role="radio"
            aria-checked={chosen}
            tabIndex={chosen ? 0 : -1}
            className={chosen ? 'is-chosen' : undefined}
            data-segment={option.id}
            onClick={() => props.onChange(option.id)}
            onKeyDown={(e) => move(e, index)}
          >
            {option.label}
          </button>
        );
      })}
    </div>
  );
}
