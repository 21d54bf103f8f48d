import type { KeyboardEvent } from 'react';

/**
 * Props that make a list row act as one button: a click, Enter or Space on the row itself
 * (not on a control inside it) opens it.
 */
export function rowButton(onOpen: () => void) {
  return {
    role: 'button' as const,
    tabIndex: 0,
    onClick: onOpen,
    onKeyDown: (event: KeyboardEvent) => {
      if (event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return;
      event.preventDefault();
      onOpen();
    },
  };
}
