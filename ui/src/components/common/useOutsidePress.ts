import { useEffect, useRef } from 'react';

/**
 * The element of a menu or popup that closes on a press elsewhere: while `open`, a mouse press
 * outside the returned ref's element calls `close`.
 */
export function useOutsidePress<T extends HTMLElement = HTMLDivElement>(open: boolean, close: () => void) {
  const ref = useRef<T>(null);
  const closeRef = useRef(close);
  closeRef.current = close;
  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (ref.current && !ref.current.contains(event.target as Node)) closeRef.current();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);
  return ref;
}
