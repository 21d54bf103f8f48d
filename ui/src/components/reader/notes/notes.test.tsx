import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTransport } from '../../../bridge/bridge';
import type { ClassifiedParagraph, ErrorCode, NoteSegment, ReadingNote } from '../../../bridge/commands.gen';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';
import { PageRenderer } from '../PageRenderer';
import { SOFT_HYPHEN } from '../softHyphens';
import { draggedTo, initialEditorBox, keptInside, NoteEditor } from './NoteEditor';
import { NotesPanel } from './NotesPanel';
import { useReaderSessionStore } from '../../../stores/useReaderSessionStore';

type Reply = { ok: true; result: unknown } | { ok: false; error: { message: string; code: ErrorCode } };
let calls: { cmd: string; args: Record<string, unknown> }[];
let replies: Map<string, () => Promise<Reply>>;

const COLORS = [
  { key: 'yellow', value: '#d4a017' },
  { key: 'green', value: '#2e9e5a' },
];
const note = (extra: Partial<ReadingNote> = {}): ReadingNote => ({
  id: 'n1',
  userId: 'u1',
  bookId: 'b1',
  page: 3,
  highlightedText: 'ein alter Baum',
  title: 'Der Baum',
  note: 'Alt.',
  color: 'green',
  startOffset: 10,
  endOffset: 24,
  createdAt: '2026-12-16T10:00:00.000Z',
  updatedAt: '2026-12-16T10:00:00.000Z',
  ...extra,
});

beforeEach(() => {
  calls = [];
  replies = new Map([['notes.editorStart', () => Promise.resolve({ ok: true, result: { title: '', note: '', color: 'yellow', colors: COLORS } })]]);
  useReaderViewStore.getState().reset();
  setTransport((cmd, args) => {
    calls.push({ cmd, args: args as Record<string, unknown> });
    return replies.get(cmd)?.() ?? Promise.resolve({ ok: true, result: null });
  });
});
afterEach(() => {
  cleanup();
  setTransport(null);
});

const newNoteInput = { text: 'ein alter Baum', position: { x: 100, y: 100 }, rawRange: { rawStart: 40, rawEnd: 54 } };

function openEditor(input = newNoteInput) {
  act(() => useReaderViewStore.getState().openNoteEditor(input));
  const current = useReaderViewStore.getState().noteInput!;
  return render(<NoteEditor bookId="b1" input={current} onOpenList={() => useReaderViewStore.setState({ activePanel: 'notes' })} />);
}
const textArea = () => screen.getByPlaceholderText('Add a note... (Ctrl+Enter to save)') as HTMLTextAreaElement;
const saveButton = () => screen.getByText('Save') as HTMLButtonElement;
const flush = () => act(async () => {});

describe('the note editor', () => {
  it('keeps the editor and what was typed when the save fails, and closes once a save works', async () => {
    replies.set('notes.create', () => Promise.resolve({ ok: false, error: { message: 'disk full', code: 'internal' } }));
    openEditor();
    await flush();
    fireEvent.change(textArea(), { target: { value: 'Ein Bild für das Alter.' } });
    fireEvent.click(saveButton());
    await flush();
    expect(useReaderViewStore.getState().noteInput).not.toBeNull();
    expect(textArea().value).toBe('Ein Bild für das Alter.');
    expect(useReaderViewStore.getState().toastMessage).toBe('Failed to save note');

    replies.set('notes.create', () => Promise.resolve({ ok: true, result: note() }));
    fireEvent.click(saveButton());
    await flush();
    expect(useReaderViewStore.getState().noteInput).toBeNull();
    expect(calls.filter((c) => c.cmd === 'notes.create').at(-1)?.args).toEqual({
      bookId: 'b1',
      highlightedText: 'ein alter Baum',
      rawStart: 40,
      rawEnd: 54,
      title: '',
      note: 'Ein Bild für das Alter.',
      color: 'yellow',
    });
  });

  it('saves from the keyboard even when blank, but not from the button; Escape cancels', async () => {
    openEditor();
    await flush();
    expect(saveButton().disabled).toBe(true);
    fireEvent.change(textArea(), { target: { value: '   ' } });
    expect(saveButton().disabled).toBe(true);
    fireEvent.keyDown(textArea(), { key: 'Enter', ctrlKey: true });
    await flush();
    expect(calls.some((c) => c.cmd === 'notes.create')).toBe(true);

    cleanup();
    openEditor();
    await flush();
    fireEvent.keyDown(screen.getByPlaceholderText('Note title'), { key: 'Escape' });
    expect(useReaderViewStore.getState().noteInput).toBeNull();
  });

  it('pastes the passage in quotes before the text, again on every press; counts from 400 characters', async () => {
    openEditor();
    await flush();
    fireEvent.change(textArea(), { target: { value: 'Mein Gedanke' } });
    const paste = screen.getByLabelText('Paste highlighted text');
    fireEvent.click(paste);
    fireEvent.click(paste);
    expect(textArea().value).toBe('"ein alter Baum"\n\n"ein alter Baum"\n\nMein Gedanke');

    expect(screen.queryByTestId('note-counter')).toBeNull();
    fireEvent.change(textArea(), { target: { value: 'x'.repeat(401) } });
    expect(screen.getByTestId('note-counter').textContent).toBe('401/500');
    expect(screen.getByTestId('note-counter').className).not.toContain('is-full');
    fireEvent.change(textArea(), { target: { value: 'x'.repeat(500) } });
    expect(screen.getByTestId('note-counter').className).toContain('is-full');
  });

  it('edits an existing note with its colour and title, and offers its share card', async () => {
    replies.set('notes.editorStart', () => Promise.resolve({ ok: true, result: { title: 'Der Baum', note: 'Alt.', color: 'green', colors: COLORS } }));
    replies.set('notes.edit', () => Promise.resolve({ ok: true, result: note({ note: 'Alt und grün.' }) }));
    openEditor({ text: 'ein alter Baum', position: { x: 0, y: 0 }, existingNote: note() } as never);
    await flush();
    expect((screen.getByPlaceholderText('Note title') as HTMLInputElement).value).toBe('Der Baum');
    fireEvent.click(screen.getByLabelText('yellow'));
    fireEvent.change(textArea(), { target: { value: 'Alt und grün.' } });
    fireEvent.click(screen.getByLabelText('Share'));
    expect(useReaderViewStore.getState().shareNoteId).toBe('n1');
    fireEvent.click(saveButton());
    await flush();
    expect(calls.find((c) => c.cmd === 'notes.edit')?.args).toEqual({ noteId: 'n1', note: 'Alt und grün.', title: 'Der Baum', color: 'yellow' });
    expect(useReaderViewStore.getState().noteInput).toBeNull();
  });

  it('the list button saves a note with something typed before it opens the panel', async () => {
    replies.set('notes.create', () => Promise.resolve({ ok: true, result: note() }));
    openEditor();
    await flush();
    fireEvent.click(screen.getByLabelText('Pin to side'));
    fireEvent.change(textArea(), { target: { value: 'Gedanke' } });
    fireEvent.click(screen.getByTitle('Notes'));
    await flush();
    expect(calls.some((c) => c.cmd === 'notes.create')).toBe(true);
    expect(useReaderViewStore.getState().activePanel).toBe('notes');
    expect(useReaderViewStore.getState().noteInput).toBeNull();
  });

  it.each([
    ['opens 10 px below the point', { x: 100, y: 100 }, { width: 1600, height: 1000 }, { x: 100, y: 110, width: 420, height: 340 }],
    ['stays 8 px inside near the bottom right', { x: 1500, y: 900 }, { width: 1600, height: 1000 }, { x: 1172, y: 652, width: 420, height: 340 }],
    ['shrinks in a small window', { x: 0, y: 0 }, { width: 300, height: 210 }, { x: 8, y: 8, width: 284, height: 200 }],
  ])('%s', (_name, point, view, expected) => {
    expect(initialEditorBox(point, view)).toEqual(expected);
  });

  it('is dragged within the window and pulled back inside when the window shrinks', () => {
    expect(draggedTo(-50, 2000, { width: 1000, height: 700 })).toEqual({ x: 0, y: 660 });
    expect(draggedTo(990, -5, { width: 1000, height: 700 })).toEqual({ x: 900, y: 0 });
    expect(keptInside({ x: 1100, y: 500, width: 420, height: 340 }, { width: 1000, height: 700 })).toEqual({ x: 572, y: 352, width: 420, height: 340 });
  });
});

describe('notes on the page', () => {
  const paragraph = (display: string, hyphens: number[] = []): ClassifiedParagraph =>
    ({ type: 'paragraph', display, pageDisplayStart: 0, prevIsHeading: false, hyphens }) as unknown as ClassifiedParagraph;
  const segment = (start: number, end: number, noteId: string): NoteSegment => ({ start, end, noteId, colorValue: '#2e9e5a' });

  it.each([
    ['an interactive page', (onWordClick: () => void) => ({ onWordClick })],
    ['a page drawn as it is', () => ({ language: 'ja' })],
  ])('underlines the passages of %s without changing its text, a mark after each', (_name, extra) => {
    const text = 'Vor dem Haus wuchs ein alter Baum.';
    // A note starting inside a word, one over words and spaces; a hyphenation point at a note's edge.
    const { container } = render(
      <PageRenderer
        paragraphs={[paragraph(text, [15, 25])]}
        fontSize={18}
        fontFamily=""
        contentClass="reader-content"
        language="de"
        noteSegments={[[segment(10, 15, 'a'), segment(19, 33, 'b')]]}
        onOpenNote={() => {}}
        {...extra(() => {})}
      />,
    );
    const content = container.querySelector('.reader-content')!;
    const shown = [...content.querySelectorAll('p')].map((p) => p.textContent!.replaceAll(SOFT_HYPHEN, '')).join('');
    expect(shown).toBe(text);
    const notes = [...content.querySelectorAll('.note-underline')].reduce<Record<string, string>>((out, u) => {
      const id = (u as HTMLElement).dataset.noteId!;
      out[id] = (out[id] ?? '') + u.textContent!.replaceAll(SOFT_HYPHEN, '');
      return out;
    }, {});
    expect(notes).toEqual({ a: 'us wu', b: 'ein alter Baum' });
    expect([...content.querySelectorAll('[data-open-note]')].map((m) => (m as HTMLElement).dataset.openNote)).toEqual(['a', 'b']);
    // The soft hyphen at the first note's end survives the cut.
    expect(content.querySelector('p')!.textContent!.split(SOFT_HYPHEN).length).toBe(3);
  });
});

describe('the notes panel', () => {
  it('shows a page only for a note the layout places, and opens only a note that has a place', async () => {
    useReaderSessionStore.setState({ book: { id: 'b1', userId: 'u1', title: 'Ein Buch', language: 'de', createdAt: '2026-01-01', status: 'ready' } as never });
    const placed = note();
    const old = note({ id: 'n2', title: '', note: '', highlightedText: 'ohne Ort', startOffset: null, endOffset: null });
    const rows = [
      { note: placed, colorValue: '#2e9e5a', page: 7 },
      { note: old, colorValue: '#d4a017', page: null },
    ];
    replies.set('notes.groups', () => Promise.resolve({ ok: true, result: [{ key: '2026-12-16', heading: 'December 16, 2026', notes: rows }] }));
    replies.set('notes.jump', () => Promise.resolve({ ok: true, result: null }));
    act(() => useReaderViewStore.getState().setReaderNotes({ bookId: 'b1', notes: rows, pageNumber: 1, pageNoteIds: [], paragraphs: [], loading: false }));
    let closed = 0;
    render(<NotesPanel onClose={() => closed++} />);
    await flush();
    const items: HTMLElement[] = screen.getAllByRole('button').filter((b) => b.classList.contains('notes-panel__item'));
    expect(items.map((i) => i.querySelector('.notes-panel__page')?.textContent ?? null)).toEqual(['Page 7', null]);
    // Without a text the passage is the preview; without a title it reads "Untitled note".
    expect(items[1]!.querySelector('.notes-panel__preview')!.textContent).toBe('ohne Ort');
    expect(items[1]!.querySelector('.notes-panel__title')!.textContent).toBe('Untitled note');
    fireEvent.click(items[1]!);
    await flush();
    expect(calls.find((c) => c.cmd === 'notes.jump')?.args).toEqual({ noteId: 'n2' });
    expect(closed).toBe(0);
    replies.set('notes.jump', () => Promise.resolve({ ok: true, result: 7 }));
    fireEvent.keyDown(items[0]!, { key: 'Enter' });
    await flush();
    expect(closed).toBe(1);
  });
});
