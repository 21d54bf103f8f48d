// A font choice whose trigger and options are each drawn in their own font, so the list is its
// own preview. Escape, a choice or a press outside closes it.
import { useEffect, useRef, useState } from 'react';
import { composeFontStack, type ReaderFont } from '../../../fonts/registry';

export function FontMenu(props: { fonts: readonly ReaderFont[]; value: ReaderFont; onChange: (id: string) => void; label: string }) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    window.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      window.removeEventListener('keydown', onKey);
    };
  }, [open]);

  return (
    <div className="font-menu" ref={root}>
      <button
        type="button"
        className="font-menu__trigger"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-label={props.label}
        style={{ fontFamily: composeFontStack(props.value) }}
        onClick={() => setOpen(!open)}
      >
        <span>{props.value.displayName}</span>
        <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
          <path d="M3 4.5 6 7.5 9 4.5" fill="none" stroke="currentColor" strokeWidth="1.5" />
        </svg>
      </button>
      {open && (
        <ul className="font-menu__list" role="listbox" aria-label={props.label}>
          {props.fonts.map((font) => (
            <li key={font.id} role="option" aria-selected={font.id === props.value.id}>
              <button
                type="button"
                data-font={font.id}
                className={font.id === props.value.id ? 'is-current' : undefined}
                style={{ fontFamily: composeFontStack(font) }}
                onClick={() => {
                  props.onChange(font.id);
                  setOpen(false);
                }}
              >
                {font.displayName}
                {font.hint && <span className="font-menu__hint"> — {font.hint}</span>}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
