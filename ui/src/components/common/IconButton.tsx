// A button drawn as an icon, named by its tooltip for assistive technology too.
import type { ButtonHTMLAttributes, MouseEvent, ReactNode } from 'react';
import { useArmedDelete } from './useArmedDelete';

export interface IconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'title' | 'aria-label'> {
  label: string;
  /** Inside a row that opens on click or Enter: the button's own presses stay with it. */
  inRow?: boolean;
  children: ReactNode;
  [data: `data-${string}`]: string | undefined;
}

export function IconButton({ label, inRow = false, className = 'icon-button', onClick, onKeyDown, children, ...rest }: IconButtonProps) {
  return (
    <button
      type="button"
      className={className}
      title={label}
      aria-label={label}
      onClick={(event: MouseEvent<HTMLButtonElement>) => {
        if (inRow) event.stopPropagation();
        onClick?.(event);
      }}
      onKeyDown={(event) => {
        if (inRow) event.stopPropagation();
        onKeyDown?.(event);
      }}
      {...rest}
    >
      {children}
    </button>
  );
}

/** A row's delete: the first press arms it for a few seconds (red, asking again), the second deletes. */
export function ArmedDeleteButton({ className, labels, onDelete }: { className: string; labels: { delete: string; confirm: string }; onDelete: () => void }) {
  const armed = useArmedDelete();
  return (
    <IconButton
      inRow
      className={`${className}${armed.isArmed ? ' is-armed' : ''}`}
      label={armed.isArmed ? labels.confirm : labels.delete}
      data-action="delete"
      onClick={() => {
        if (armed.press()) onDelete();
      }}
    >
      <svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
        <path d="M4 7h16M9 7V4h6v3m-8 0 1 13h8l1-13" />
      </svg>
    </IconButton>
  );
}
