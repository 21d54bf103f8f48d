// The reader's key bindings and swipes.

export type KeyBindings = Record<string, () => void>;

function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLInputElement) {
    const type = target.type.toLowerCase();
    return !['button', 'checkbox', 'radio', 'range', 'submit', 'reset', 'color', 'file', 'image'].includes(type);
  }
  return target.isContentEditable;
}

/**
 * Runs the binding for a key press; true when one fired (its default action is then
 * suppressed). With Command or Control held a "Mod+" binding fires even in a text field; a
 * key without one falls through to the plain binding, which text fields keep for themselves.
 */
export function dispatchReaderKey(event: KeyboardEvent, bindings: KeyBindings): boolean {
  if (event.metaKey || event.ctrlKey) {
    const modBinding = bindings[`Mod+${event.key.toLowerCase()}`];
    if (modBinding) {
      event.preventDefault();
      modBinding();
      return true;
    }
  }
  const binding = bindings[event.key];
  if (!binding || isTextField(event.target)) return false;
  event.preventDefault();
  binding();
  return true;
}

export const SWIPE_THRESHOLD_PX = 50;

/** "left" (next page), "right" (previous page), or null for no swipe. */
export function swipeDirection(dx: number, dy: number): 'left' | 'right' | null {
  if (Math.abs(dx) < SWIPE_THRESHOLD_PX || Math.abs(dx) < Math.abs(dy)) return null;
  return dx < 0 ? 'left' : 'right';
}

/** Touches that start on words, numbers, buttons or links never start a swipe. */
export function startsOnInteractive(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('[data-interactive], button, a') !== null;
}

/** Attaches passive swipe listeners to an element; returns the detach function. */
export function attachSwipe(element: HTMLElement, onSwipe: (direction: 'left' | 'right') => void): () => void {
  let start: { x: number; y: number } | null = null;
  const onStart = (event: TouchEvent) => {
    const touch = event.touches[0];
    start = startsOnInteractive(event.target) || !touch ? null : { x: touch.clientX, y: touch.clientY };
  };
  const onEnd = (event: TouchEvent) => {
    const from = start;
    start = null;
    const touch = event.changedTouches[0];
    if (!from || !touch) return;
    if ((element.ownerDocument.getSelection()?.toString() ?? '').trim() !== '') return;
    const direction = swipeDirection(touch.clientX - from.x, touch.clientY - from.y);
    if (direction) onSwipe(direction);
  };
  element.addEventListener('touchstart', onStart, { passive: true });
  element.addEventListener('touchend', onEnd, { passive: true });
  return () => {
    element.removeEventListener('touchstart', onStart);
    element.removeEventListener('touchend', onEnd);
  };
}

/** A page number typed into the page field: a decimal integer at its start, else null. */
export function parsePageEntry(text: string): number | null {
  const match = /^\s*([+-]?\d+)/.exec(text);
  return match ? Number.parseInt(match[1]!, 10) : null;
}
