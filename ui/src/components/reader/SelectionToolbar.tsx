// The toolbar over a text selection on the page: "Analyze" and "Note".
import { useEffect, useRef, useState } from 'react';
import { useT } from '../../i18n/useLocaleStore';
import { useReaderSessionStore } from '../../stores/useReaderSessionStore';
import { validateSelection, type RawRange } from './selectionMapping';

interface ToolbarState {
  text: string;
  rawRange: RawRange;
  x: number;
  y: number;
  /** The selection's bottom edge: a note editor opens below it. */
  bottom: number;
  narrow: boolean;
}

export interface SelectionToolbarProps {
  onAnalyze?: (text: string, rawRange: RawRange) => void;
  /** `point`: where the editor's top left goes, a form's half width left of the selection's middle, below it. */
  onNote?: (request: { text: string; point: { x: number; y: number }; rawRange: RawRange }) => void;
}

export function SelectionToolbar({ onAnalyze, onNote }: SelectionToolbarProps) {
  const t = useT();
  const [state, setState] = useState<ToolbarState | null>(null);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  useEffect(() => {
    const validate = () => {
      const valid = validateSelection(useReaderSessionStore.getState().currentPage);
      if (!valid) {
        setState(null);
        return;
      }
      const narrow = window.innerWidth < 640;
      setState({
        text: valid.text,
        rawRange: valid.rawRange,
        x: valid.rect.left + valid.rect.width / 2,
        y: narrow ? valid.rect.bottom + 20 : valid.rect.top - 10,
        bottom: valid.rect.bottom,
        narrow,
      });
    };
    const later = (fn: () => void, ms: number) => timers.current.push(setTimeout(fn, ms));
    const onTouchEnd = () => later(validate, 200);
    const onPress = (event: Event) => {
      if (event.target instanceof Element && event.target.closest('.selection-toolbar')) return;
      later(() => {
        const selection = document.getSelection();
        if (!selection || selection.isCollapsed || selection.toString() === '') setState(null);
      }, 100);
    };
    document.addEventListener('selectionchange', validate);
    document.addEventListener('touchend', onTouchEnd, { passive: true });
    document.addEventListener('mousedown', onPress);
    document.addEventListener('touchstart', onPress, { passive: true });
    return () => {
      document.removeEventListener('selectionchange', validate);
      document.removeEventListener('touchend', onTouchEnd);
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('touchstart', onPress);
      timers.current.forEach(clearTimeout);
      timers.current = [];
    };
  }, []);

  if (!state) return null;
  const finish = () => {
    setState(null);
    document.getSelection()?.removeAllRanges();
  };
  return (
    <div
      className={`selection-toolbar${state.narrow ? '' : ' selection-toolbar--above'}`}
      style={{ left: state.x, top: state.y }}
      data-interactive=""
      // Pressing the toolbar must not clear the selection it acts on.
      onMouseDown={(e) => e.preventDefault()}
    >
      <button
        type="button"
        data-action="analyze"
        onClick={() => {
          onAnalyze?.(state.text, state.rawRange);
          finish();
        }}
      >
        {t('selection.analyze')}
      </button>
      <button
        type="button"
        data-action="note"
        onClick={() => {
          onNote?.({ text: state.text, point: { x: state.x - 210, y: state.bottom }, rawRange: state.rawRange });
          finish();
        }}
      >
        {t('selection.note')}
      </button>
    </div>
  );
}
