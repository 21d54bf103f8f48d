// The home screen's notes tab as a user works it, over a bridge that answers from a small fixture.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation, useNavigationType } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../../bridge/bridge';
import type { ErrorCode, NotesPage, NoteWithBook } from '../../bridge/commands.gen';
import { NoteCard } from './NoteCard';
import { NotesTab } from './NotesTab';

type Reply = { ok: true; result: unknown } | { ok: false; error: { message: string; code: ErrorCode } };
type Handler = (args: Record<string, unknown>) => Reply | Promise<Reply>;
let calls: Record<string, unknown>[];
let handler: Handler;

const ok = (result: unknown): Reply => ({ ok: true, result });
const offline = (): Reply => ({ ok: false, error: { message: 'offline', code: 'unavailable' } });

beforeEach(() => {
  calls = [];
  handler = () => ok(page([]));
  setTransport(async (cmd, args) => {
    if (cmd !== 'notes.all') return ok(null);
    calls.push(args as Record<string, unknown>);
    return handler(args as Record<string, unknown>);
  });
});
afterEach(() => {
  cleanup();
  setTransport(null);
  vi.restoreAllMocks();
});

function note(id: string, extra: Partial<NoteWithBook> = {}): NoteWithBook {
  return {
    id, userId: 'u1', bookId: 'b1', page: 12, highlightedText: `Passage ${id}`, title: '', note: '', color: 'yellow',
    startOffset: 10, endOffset: 20, createdAt: '2026-12-01T10:00:00Z', updatedAt: '2026-12-01T10:00:00Z',
    bookTitle: 'Die Verwandlung', bookLanguage: 'de', ...extra,
  };
}
function page(notes: NoteWithBook[], extra: Partial<NotesPage> = {}): NotesPage {
  return { notes, total: notes.length, totalAll: notes.length, languageCounts: [{ language: 'de', count: notes.length }], ...extra };
}

const settle = () => act(async () => void (await new Promise((resolve) => setTimeout(resolve, 0))));

function Where() {
  const location = useLocation();
  return <p data-testid="where" data-how={useNavigationType()}>{location.pathname + location.search}</p>;
}
const where = () => screen.getByTestId('where').textContent;
const how = () => screen.getByTestId('where').getAttribute('data-how');

function open(path: string) {
  render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/" element={<><NotesTab /><Where /></>} />
        <Route path="/read/:bookId" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
}

function choose(testId: string, value: string) {
  const dropdown = screen.getByTestId(testId);
  fireEvent.click(within(dropdown).getByRole('button'));
  fireEvent.click(dropdown.querySelector(`[data-value="${value}"]`)!);
}

describe('the notes tab', () => {
  it('asks for twelve notes of page 1 with no filter, and counts the matching notes', async () => {
    handler = () => ok(page([note('n1'), note('n2')], { total: 30, totalAll: 41 }));
    open('/?tab=notes');
    expect(await screen.findAllByTestId('note-card')).toHaveLength(2);
    expect(calls).toEqual([{ page: 1, pageSize: 12, q: '', lang: 'all', time: 'all' }]);
    expect(screen.getByTestId('notes-tab-stats').textContent).toBe('30 Notes');
    // 30 notes in pages of twelve: three pages.
    expect(screen.getByRole('button', { name: '3' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: '4' })).toBeNull();
  });

  it('keeps its query in the address: filters drop the page, defaults are not written, history is replaced', async () => {
    handler = () => ok(page([note('n1')], { total: 40, languageCounts: [{ language: 'de', count: 30 }, { language: 'ja', count: 10 }] }));
    open('/?tab=notes&page=3&pageSize=5');
    await screen.findByTestId('note-card');
    expect(screen.getByTestId('notes-tab-search')).toHaveProperty('placeholder', 'Search notes or books...');

    choose('notes-tab-time', 'week');
    await settle();
    expect(where()).toBe('/?tab=notes&pageSize=5&time=week');
    expect(how()).toBe('REPLACE');

    fireEvent.change(screen.getByTestId('notes-tab-search'), { target: { value: 'gregor' } });
    await settle();
    choose('notes-tab-language', 'ja');
    await settle();
    expect(where()).toBe('/?tab=notes&pageSize=5&time=week&q=gregor&lang=ja');

    fireEvent.click(screen.getByRole('button', { name: '2' }));
    await settle();
    expect(where()).toBe('/?tab=notes&pageSize=5&time=week&q=gregor&lang=ja&page=2');
    fireEvent.click(screen.getByRole('button', { name: '1' }));
    await settle();
    expect(where()).toBe('/?tab=notes&pageSize=5&time=week&q=gregor&lang=ja');

    choose('notes-tab-time', 'all');
    await settle();
    expect(where()).toBe('/?tab=notes&pageSize=5&q=gregor&lang=ja');
    expect(how()).toBe('REPLACE');
    expect(calls.map((a) => [a.page, a.pageSize, a.time, a.q, a.lang])).toEqual([
      [3, 5, 'all', '', 'all'],
      [1, 5, 'week', '', 'all'],
      [1, 5, 'week', 'gregor', 'all'],
      [1, 5, 'week', 'gregor', 'ja'],
      [2, 5, 'week', 'gregor', 'ja'],
      [1, 5, 'week', 'gregor', 'ja'],
      [1, 5, 'all', 'gregor', 'ja'],
    ]);
  });

  it('shows six placeholders while loading, then the note symbol and the empty text', async () => {
    let answer!: (reply: Reply) => void;
    handler = () => new Promise((resolve) => (answer = resolve));
    open('/?tab=notes');
    expect(screen.getByTestId('notes-loading').children).toHaveLength(6);
    await act(async () => answer(ok(page([], { languageCounts: [] }))));
    const empty = screen.getByTestId('notes-tab-empty');
    expect(empty.textContent).toContain('No notes yet — highlight text in any book to start.');
    expect(empty.querySelector('svg')).toBeTruthy();
    expect(screen.getByTestId('notes-tab-stats').textContent).toBe('0 Notes');
  });

  it('keeps its notes when a load fails (offline), and reports the failure', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail = false;
    handler = () => (fail ? offline() : ok(page([note('n1'), note('n2')], { total: 24 })));
    open('/?tab=notes');
    expect(await screen.findAllByTestId('note-card')).toHaveLength(2);
    fail = true;
    fireEvent.click(screen.getByRole('button', { name: '2' }));
    await settle();
    expect(where()).toBe('/?tab=notes&page=2');
    expect(screen.getAllByTestId('note-card').map((c) => c.getAttribute('data-note'))).toEqual(['n1', 'n2']);
    expect(logged.mock.calls.flat().join(' ')).toContain('[notesTab] loadAllNotes failed');
  });

  it('never lets the reply to an older query replace a newer one', async () => {
    const answers: ((reply: Reply) => void)[] = [];
    handler = () => new Promise((resolve) => answers.push(resolve));
    open('/?tab=notes');
    fireEvent.change(screen.getByTestId('notes-tab-search'), { target: { value: 'k' } });
    await settle();
    expect(answers).toHaveLength(2);
    await act(async () => answers[1]!(ok(page([note('new')]))));
    await act(async () => answers[0]!(ok(page([note('old')]))));
    expect(screen.getAllByTestId('note-card').map((c) => c.getAttribute('data-note'))).toEqual(['new']);
  });
});

describe('a note card', () => {
  const card = (extra: Partial<NoteWithBook>) => {
    render(
      <MemoryRouter initialEntries={['/']}>
        <Routes>
          <Route path="/" element={<NoteCard note={note('n1', extra)} />} />
          <Route path="/read/:bookId" element={<Where />} />
        </Routes>
      </MemoryRouter>,
    );
    return screen.getByTestId('note-card');
  };

  it.each([
    // colour, the stripe it paints
    ['yellow', 'rgb(212, 160, 23)'],
    ['green', 'rgb(46, 158, 90)'],
    ['blue', 'rgb(59, 130, 246)'],
    ['pink', 'rgb(217, 70, 168)'],
    ['#ff0000', 'rgb(212, 160, 23)'],
    ['constructor', 'rgb(212, 160, 23)'],
    ['', 'rgb(212, 160, 23)'],
  ])('paints the note colour %j as %s', (color, stripe) => {
    expect(card({ color }).style.borderLeftColor).toBe(stripe);
  });

  it.each([
    // note text, what the italic line shows (null: no line)
    ['Gregor wakes up changed.', 'Gregor wakes up changed.'],
    ['', null],
    ['  \n\t ', null],
  ])('shows the note text %j only when it is not blank', (text, shown) => {
    card({ note: text });
    expect(screen.queryByTestId('note-card-text')?.textContent ?? null).toBe(shown);
    expect(screen.getByTestId('note-card-passage').textContent).toBe('Passage n1');
  });

  it.each([
    // book id, stored page, link, page label (null: none)
    ['b1', 12, '/read/b1?page=12', 'p.12'],
    ['local_a/b?c', 3, '/read/local_a%2Fb%3Fc?page=3', 'p.3'],
    ['b1', 0, '/read/b1', null],
  ])('of book %j made on page %i leads to %s', (bookId, storedPage, href, label) => {
    const link = card({ bookId, page: storedPage });
    expect(link.getAttribute('href')).toBe(href);
    expect(screen.queryByTestId('note-card-page')?.textContent ?? null).toBe(label);
    fireEvent.click(link);
    expect(where()).toBe(href);
  });

  it('names the book and its language, and marks the passage with the book language', () => {
    card({ bookTitle: '吾輩は猫である', bookLanguage: 'ja' });
    expect(screen.getByTestId('note-card-book').textContent).toBe('吾輩は猫である');
    expect(screen.getByTestId('note-card-lang').textContent).toBe('Japanese');
    expect(screen.getByTestId('note-card-passage').getAttribute('lang')).toBe('ja');
  });
});
