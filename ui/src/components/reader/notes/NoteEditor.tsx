// The note editor: a floating form (dragged by its header, resized by its corner grip) or a
// form docked to the right edge. It stays open until its note is stored, so a failed save
// never throws away what was typed.
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent } from 'react';
import type { NoteColorChoice } from '../../../bridge/commands.gen';
import { useT } from '../../../i18n/useLocaleStore';
import { IconButton } from '../../common/IconButton';
import { useReaderViewStore, type NoteInput } from '../../../stores/useReaderViewStore';
import { canSaveNote, createNote, editNote, loadEditorStart, withPastedQuote, type NoteDraft } from './notesActions';

export const EDITOR_WIDTH = 420;
export const EDITOR_HEIGHT = 340;
export const EDITOR_MIN_WIDTH = 280;
export const EDITOR_MIN_HEIGHT = 200;
export const NOTE_MAX_CHARS = 500;
/** The counter shows once the text is longer than this. */
export const NOTE_COUNTER_FROM = 400;
/** The floating form keeps this far inside the window. */
const INSET = 8;

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Where the floating form opens: 10 px below the point, kept 8 px inside a window of `view`. */
export function initialEditorBox(point: { x: number; y: number }, view: { width: number; height: number }): Box {
  return keptInside({ x: point.x, y: point.y + 10, width: EDITOR_WIDTH, height: EDITOR_HEIGHT }, view);
}

/** The form moved and shrunk as needed to stay 8 px inside a window of `view`. */
export function keptInside(box: Box, view: { width: number; height: number }): Box {
  const width = Math.max(EDITOR_MIN_WIDTH, Math.min(box.width, view.width - 2 * INSET));
  const height = Math.max(EDITOR_MIN_HEIGHT, Math.min(box.height, view.height - 2 * INSET));
  return {
    width,
    height,
    x: Math.max(INSET, Math.min(box.x, view.width - width - INSET)),
    y: Math.max(INSET, Math.min(box.y, view.height - height - INSET)),
  };
}

/** A dragged form's place: x within [0, width − 100], y within [0, height − 40] of the window. */
export function draggedTo(x: number, y: number, view: { width: number; height: number }): { x: number; y: number } {
  return { x: Math.max(0, Math.min(x, view.width - 100)), y: Math.max(0, Math.min(y, view.height - 40)) };
}

const windowSize = () => ({ width: window.innerWidth, height: window.innerHeight });

export interface NoteEditorProps {
  bookId: string;
  input: NoteInput;
  /** Shows the book's notes; the editor closes first. */
  onOpenList?: () => void;
}

export function NoteEditor({ bookId, input, onOpenList }: NoteEditorProps) {
  const t = useT();
  const existing = input.existingNote ?? null;
  const [draft, setDraft] = useState<NoteDraft>({ title: existing?.title ?? '', note: existing?.note ?? '', color: existing?.color ?? 'yellow' });
  const [colors, setColors] = useState<NoteColorChoice[]>([]);
  const [docked, setDocked] = useState(false);
  const [box, setBox] = useState<Box>(() => initialEditorBox(input.position, windowSize()));
  const [saving, setSaving] = useState(false);
  const titleRef = useRef<HTMLInputElement>(null);
  const textRef = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    let live = true;
    void loadEditorStart(existing?.id ?? null).then((start) => {
      if (!live) return;
      setColors(start.colors);
      // A note edited from the list starts from what the core holds now.
      if (existing) setDraft({ title: start.title, note: start.note, color: start.color });
    });
    titleRef.current?.focus();
    return () => {
      live = false;
    };
  }, [existing]);

  // A smaller window pulls the form back inside it.
  useEffect(() => {
    const onResize = () => setBox((b) => keptInside(b, windowSize()));
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  const close = () => useReaderViewStore.getState().closeNoteEditor();

  /** Stores the note; the editor closes only once that worked. */
  const save = async (): Promise<boolean> => {
    if (saving) return false;
    setSaving(true);
    const stored = existing
      ? await editNote(existing.id, draft, t)
      : await createNote(bookId, { text: input.text, rawStart: input.rawRange?.rawStart ?? null, rawEnd: input.rawRange?.rawEnd ?? null }, draft, t);
    setSaving(false);
    if (!stored) return false;
    // A newer editor may have replaced this one meanwhile; only this one closes.
    if (useReaderViewStore.getState().noteInput === input) close();
    return true;
  };

  const openList = async () => {
    if (canSaveNote(draft.title, draft.note) && !(await save())) return;
    close();
    onOpenList?.();
  };

  const onKeyDown = (event: ReactKeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close();
    } else if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      // The shortcut saves even a blank note: it then keeps only its passage.
      event.preventDefault();
      void save();
    }
  };

  const startDrag = (event: ReactPointerEvent<HTMLElement>) => {
    if (docked || event.button !== 0 || (event.target as Element).closest('button')) return;
    event.preventDefault();
    const from = { px: event.clientX, py: event.clientY, x: box.x, y: box.y };
    follow(event, (e) => setBox((b) => ({ ...b, ...draggedTo(from.x + e.clientX - from.px, from.y + e.clientY - from.py, windowSize()) })));
  };
  const startResize = (event: ReactPointerEvent<HTMLElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    const from = { px: event.clientX, py: event.clientY, width: box.width, height: box.height };
    follow(event, (e) =>
      setBox((b) => ({
        ...b,
        width: Math.max(EDITOR_MIN_WIDTH, from.width + e.clientX - from.px),
        height: Math.max(EDITOR_MIN_HEIGHT, from.height + e.clientY - from.py),
      })),
    );
  };

  const colorValue = colors.find((c) => c.key === draft.color)?.value ?? draft.color;
  const length = draft.note.length;
  const style = docked ? undefined : { left: box.x, top: box.y, width: box.width, height: box.height };
  const canSave = canSaveNote(draft.title, draft.note) && !saving;

  return (
    <div
      className={`note-editor${docked ? ' note-editor--docked' : ''}`}
      style={style}
      role="dialog"
      aria-label={t('reader.notes')}
      data-interactive=""
      data-testid="note-editor"
      onKeyDown={onKeyDown}
      onMouseDown={(e) => e.stopPropagation()}
    >
      <div className="note-editor__stripe" style={{ background: colorValue }} />
      <div className="note-editor__header" onPointerDown={startDrag}>
        {docked && onOpenList && (
          <IconButton label={t('reader.notes')} data-action="list" onClick={() => void openList()}>
            <ListIcon />
          </IconButton>
        )}
        <span className="note-editor__grab" aria-hidden="true" />
        <IconButton label={t('common.cancel')} data-action="close" onClick={close}>
          ×
        </IconButton>
      </div>
      <input
        ref={titleRef}
        className="note-editor__title"
        value={draft.title}
        placeholder={t('notes.titlePlaceholder')}
        onChange={(e) => setDraft({ ...draft, title: e.target.value })}
      />
      <div className="note-editor__body">
        <textarea
          ref={textRef}
          className="note-editor__text"
          value={draft.note}
          maxLength={NOTE_MAX_CHARS}
          placeholder={t('notes.placeholder')}
          onChange={(e) => setDraft({ ...draft, note: e.target.value })}
        />
        {length > NOTE_COUNTER_FROM && (
          <span className={`note-editor__counter${length >= NOTE_MAX_CHARS ? ' is-full' : ''}`} data-testid="note-counter">
            {length}/{NOTE_MAX_CHARS}
          </span>
        )}
      </div>
      <div className="note-editor__footer">
        <div className="note-editor__colors" role="radiogroup">
          {colors.map((choice) => (
            <button
              key={choice.key}
              type="button"
              role="radio"
              aria-checked={choice.key === draft.color}
              aria-label={choice.key}
              className={`note-editor__dot${choice.key === draft.color ? ' is-chosen' : ''}`}
              style={{ background: choice.value }}
              onClick={() => setDraft({ ...draft, color: choice.key })}
            />
          ))}
        </div>
        <div className="note-editor__actions">
          {onOpenList && (
            <button
              type="button"
              className="note-editor__link"
              data-action="all-notes"
              onClick={() => {
                close();
                onOpenList();
              }}
            >
              {t('notes.openList')}
            </button>
          )}
          <IconButton label={t(docked ? 'notes.unpin' : 'notes.pin')} aria-pressed={docked} data-action="pin" onClick={() => setDocked(!docked)}>
            <PinIcon />
          </IconButton>
          {input.text && (
            <IconButton
              label={t('notes.pasteQuote')}
              data-action="paste-quote"
              onClick={() => {
                setDraft((d) => ({ ...d, note: withPastedQuote(input.text, d.note) }));
                textRef.current?.focus();
              }}
            >
              <QuoteIcon />
            </IconButton>
          )}
          {existing && (
            <IconButton label={t('notes.shareCard.share')} data-action="share" onClick={() => useReaderViewStore.getState().setShareNoteId(existing.id)}>
              <ShareIcon />
            </IconButton>
          )}
          <button type="button" className="note-editor__button" onClick={close}>
            {t('common.cancel')}
          </button>
          <button type="button" className="note-editor__button note-editor__button--primary" data-action="save" disabled={!canSave} onClick={() => void save()}>
            {t('common.save')}
          </button>
        </div>
      </div>
      {!docked && <span className="note-editor__grip" aria-hidden="true" onPointerDown={startResize} />}
    </div>
  );
}

/** Follows the pointer until it is released. */
function follow(event: ReactPointerEvent<HTMLElement>, onMove: (e: PointerEvent) => void) {
  const target = event.currentTarget;
  const id = event.pointerId;
  target.setPointerCapture?.(id);
  const move = (e: PointerEvent) => onMove(e);
  const end = () => {
    target.removeEventListener('pointermove', move);
    target.removeEventListener('pointerup', end);
    target.removeEventListener('pointercancel', end);
  };
  target.addEventListener('pointermove', move);
  target.addEventListener('pointerup', end);
  target.addEventListener('pointercancel', end);
}

function ListIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round">
      <path d="M9 6h11M9 12h11M9 18h11M4 6h.01M4 12h.01M4 18h.01" />
    </svg>
  );
}

function PinIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
      <path d="M15 4.5 19.5 9l-3 1.5-3.5 3.5.5 4-1.5 1.5-3-3-4.5 4.5M9.5 14.5l-3-3L8 10l4 .5L15.5 7z" />
    </svg>
  );
}

function QuoteIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true" fill="currentColor">
      <path d="M7 7h4v4c0 3-1.5 5-4 6l-.8-1.3C7.7 14.8 8.5 13.6 8.6 12H7zm8 0h4v4c0 3-1.5 5-4 6l-.8-1.3c1.5-.9 2.3-2.1 2.4-3.7H15z" />
    </svg>
  );
}

export function ShareIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
      <path d="M12 3v12m-4-8 4-4 4 4M5 13v6h14v-6" />
    </svg>
  );
}
