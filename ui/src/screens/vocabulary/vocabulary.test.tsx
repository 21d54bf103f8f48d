// The vocabulary screens as a user works them, over a bridge that answers from a small fixture.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../../bridge/bridge';
import type { ErrorCode, VocabBookPage, VocabBookSummary, VocabSummaryPage, VocabularyEntry } from '../../bridge/commands.gen';
import { VocabTab } from '../../components/vocabulary/VocabTab';
import { VocabBookCard } from '../../components/vocabulary/VocabBookCard';
import { LETTER_COLORS } from '../../components/vocabulary/vocabModel';
import { useReaderViewStore } from '../../stores/useReaderViewStore';
import { VocabularyScreen } from './VocabularyScreen';

type Reply = { ok: true; result: unknown } | { ok: false; error: { message: string; code: ErrorCode } };
type Handler = (args: Record<string, unknown>) => Reply | Promise<Reply>;
let calls: { cmd: string; args: Record<string, unknown> }[];
let handlers: Record<string, Handler>;

const ok = (result: unknown): Reply => ({ ok: true, result });
const failed = (): Reply => ({ ok: false, error: { message: 'offline', code: 'unavailable' } });

beforeEach(() => {
  calls = [];
  handlers = {};
  setTransport(async (cmd, args) => {
    calls.push({ cmd, args: args as Record<string, unknown> });
    const handler = handlers[cmd];
    return handler ? handler(args as Record<string, unknown>) : ok(null);
  });
});
afterEach(() => {
  cleanup();
  setTransport(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const callsOf = (cmd: string) => calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const settle = () => act(async () => void (await new Promise((resolve) => setTimeout(resolve, 0))));

function Where() {
  const location = useLocation();
  return <p data-testid="where">{location.pathname + location.search}</p>;
}
const where = () => screen.getByTestId('where').textContent;

function open(path: string, element = <VocabularyScreen />) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/vocabulary" element={<>{element}<Where /></>} />
        <Route path="/vocabulary/:bookId" element={<>{element}<Where /></>} />
        <Route path="/" element={<>{element}<Where /></>} />
      </Routes>
    </MemoryRouter>,
  );
}

// ---- fixtures ----

const book = (bookId: string | null, title: string | null, count: number, language: string | null = 'de'): VocabBookSummary => ({
  bookId, bookTitle: title, language, count, samples: ['Haus', 'gehen'],
});
const summary = (books: VocabBookSummary[], extra: Partial<VocabSummaryPage> = {}): VocabSummaryPage => ({
  books, total: books.length, totalEntries: books.reduce((n, b) => n + b.count, 0),
  languageCounts: [{ language: 'de', count: 3 }], ...extra,
});

let nextId = 0;
const entry = (word: string, extra: Partial<VocabularyEntry> = {}): VocabularyEntry => ({
  id: `e${++nextId}`, userId: 'u1', bookId: 'b1', word, baseForm: null, language: 'de', page: 1, rawStart: null, meaning: `${word} meaning`,
  pos: null, posCategory: 'other', verbTable: null, nounInfo: null, context: null, contextTranslation: null, createdAt: '2026-12-01T10:00:00Z',
  ...extra,
});
const gehenTable = { tenses: ['Präsens', 'Präteritum'], conjugation: [['gehe', 'gehst', 'geht', 'gehen', 'geht', 'gehen'], ['ging', 'gingst']], perfekt: 'ist gegangen' };
const gehen = () => entry('geht', { id: 'gehen', baseForm: 'gehen', posCategory: 'verb', verbTable: gehenTable });
const machen = () => entry('macht', { id: 'machen', baseForm: 'machen', posCategory: 'verb', verbTable: { tenses: ['Präsens'], conjugation: [['mache', 'machst']] } });
const sein = () => entry('ist', { id: 'sein', baseForm: 'sein', posCategory: 'verb' }); // no table
const kopf = () => entry('Kopf', { id: 'kopf', baseForm: 'der Kopf', posCategory: 'noun', meaning: 'head', nounInfo: { gender: 'der', plural: 'Köpfe' } });
const schnell = () => entry('schnell', { id: 'schnell', posCategory: 'adjective', meaning: 'fast' });

function bookPage(sections: VocabBookPage['sections'], total?: number): VocabBookPage {
  return { bookTitle: 'Die Verwandlung', total: total ?? sections.reduce((n, s) => n + s.entries.length, 0), sections };
}
const wordCard = (id: string) => document.querySelector(`[data-entry="${id}"]`) as HTMLElement;
const section = (category: string) => screen.getByTestId(`vocab-section-${category}`);

// ---- cards ----

describe('a book card', () => {
  const rgb = (hex: string) => `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ')})`;
  it.each([
    ['Alice', 'A', 1, false], // "a" is 97
    ['  zebra', 'z', 10, false], // trimmed; 122
    ['Émile', 'É', 9, false], // "é" is 233
    ['变形记', '变', 0x53d8 % 16, true],
    ['변신', '변', 0xbcc0 % 16, true],
    ['', '?', 15, false],
  ])('%j: initial %s in colour %i', (title, initial, index, cjk) => {
    open('/vocabulary', <VocabBookCard book={book('b1', title, 2)} />);
    const card = screen.getByTestId('vocab-card');
    const glyph = card.querySelector('.vocab-card__initial') as HTMLElement;
    expect(glyph.textContent).toBe(initial);
    expect(glyph.style.color).toBe(rgb(LETTER_COLORS[index]!));
    expect((card.querySelector('.vocab-card__backdrop') as HTMLElement).style.color).toBe(rgb(LETTER_COLORS[index]!));
    expect(card.classList.contains('is-cjk')).toBe(cjk);
  });

  it('of a book links to its words; the group of a deleted book says so, has no language and is no link', () => {
    open('/vocabulary', <><VocabBookCard book={book('b 1', 'Die Verwandlung', 4)} /><VocabBookCard book={book(null, null, 2)} /></>);
    const [live, gone] = screen.getAllByTestId('vocab-card');
    expect(live!.getAttribute('href')).toBe('/vocabulary/b%201');
    expect(within(live!).getByTestId('vocab-card-lang').textContent).toBe('German');
    expect(gone!.tagName).not.toBe('A');
    expect(gone!.querySelector('a')).toBeNull();
    expect(within(gone!).getByTestId('vocab-card-title').textContent).toBe('Deleted book');
    expect(within(gone!).getByTestId('vocab-card-lang').textContent).toBe('');
    expect(gone!.textContent).toContain('Haus · gehen');
    fireEvent.click(gone!);
    expect(where()).toBe('/vocabulary');
  });
});

// ---- the index screen ----

describe('the vocabulary index', () => {
  it('counts every word of the matching books, not only those of the cards shown', async () => {
    // Page 2 of 3 books: one card of 4 words shown, 11 words in all.
    handlers['vocabulary.summary'] = () => ok(summary([book('b3', 'Three', 4)], { total: 3, totalEntries: 11 }));
    open('/vocabulary?page=2&pageSize=2');
    expect(await screen.findByTestId('vocab-words-count')).toHaveProperty('textContent', '11 words · 3 books');
    expect(callsOf('vocabulary.summary')).toEqual([{ page: 2, pageSize: 2, q: '', lang: 'all', time: 'all' }]);
  });

  it('shows four placeholders while loading, then the empty state when no book matches', async () => {
    let answer!: (reply: Reply) => void;
    handlers['vocabulary.summary'] = () => new Promise((resolve) => (answer = resolve));
    open('/vocabulary');
    expect(screen.getByTestId('vocab-loading').children).toHaveLength(4);
    await act(async () => answer(ok(summary([], { languageCounts: [] }))));
    expect(screen.getByTestId('vocab-empty').textContent).toContain('No vocabulary collected yet');
    expect(screen.queryByTestId('vocab-words-count')).toBeNull();
  });

  it('filters by language in the address, dropping the page; "All books" writes nothing; each change reloads', async () => {
    const languages = [{ language: 'de', count: 3 }, { language: 'fr', count: 1 }];
    handlers['vocabulary.summary'] = () => ok(summary([book('b1', 'Eins', 3)], { total: 20, languageCounts: languages }));
    open('/vocabulary?page=3&q=haus');
    const filter = await screen.findByTestId('vocab-language');
    expect(filter.textContent).toBe('All books');
    fireEvent.click(within(filter).getByRole('button'));
    expect(within(filter).getAllByRole('option').map((o) => o.textContent)).toEqual(['All books', 'German', 'French']);
    fireEvent.click(within(filter).getByText('French'));
    await settle();
    expect(where()).toBe('/vocabulary?q=haus&lang=fr');
    expect(screen.getByTestId('vocab-language').textContent).toBe('French');

    fireEvent.click(within(screen.getByTestId('vocab-language')).getByRole('button'));
    fireEvent.click(within(screen.getByTestId('vocab-language')).getByText('All books'));
    await settle();
    expect(where()).toBe('/vocabulary?q=haus');

    fireEvent.click(screen.getByRole('button', { name: '2' }));
    await settle();
    expect(where()).toBe('/vocabulary?q=haus&page=2');
    fireEvent.click(screen.getByRole('button', { name: '1' }));
    await settle();
    expect(where()).toBe('/vocabulary?q=haus');
    expect(callsOf('vocabulary.summary').map((a) => [a.page, a.lang, a.q])).toEqual([
      [3, 'all', 'haus'],
      [1, 'fr', 'haus'],
      [1, 'all', 'haus'],
      [2, 'all', 'haus'],
      [1, 'all', 'haus'],
    ]);
  });

  it('has no language filter for a single language, and keeps its cards when a reload fails', async () => {
    let fail = false;
    handlers['vocabulary.summary'] = () => (fail ? failed() : ok(summary([book('b1', 'Eins', 3), book('b2', 'Zwei', 2)], { total: 12 })));
    open('/vocabulary');
    expect(await screen.findAllByTestId('vocab-card')).toHaveLength(2);
    expect(screen.queryByTestId('vocab-language')).toBeNull();
    fail = true;
    fireEvent.click(screen.getByRole('button', { name: '2' }));
    await settle();
    expect(screen.getAllByTestId('vocab-card').map((c) => c.textContent)).toEqual([expect.stringContaining('Eins'), expect.stringContaining('Zwei')]);
  });
});

// ---- the book screen ----

describe("a book's vocabulary", () => {
  const standard = () =>
    bookPage([
      { category: 'verb', entries: [gehen(), machen(), sein()] },
      { category: 'noun', entries: [kopf()] },
      { category: 'adjective', entries: [schnell()] },
    ]);

  it('shows the title, count, sections with their headings and the word of each card', async () => {
    handlers['vocabulary.bookPage'] = () =>
      ok(bookPage([{ category: 'noun', entries: [kopf()] }, { category: 'other', entries: [entry('ja', { posCategory: 'particle', meaning: null })] }], 45));
    open('/vocabulary/b%201');
    expect(await screen.findByTestId('vocab-book-title')).toHaveProperty('textContent', 'Die Verwandlung');
    expect(screen.getByTestId('vocab-book-count').textContent).toBe('45 words');
    expect(callsOf('vocabulary.bookPage')).toEqual([{ bookId: 'b 1', page: 1, pageSize: 20 }]);
    expect(screen.getByTestId('vocab-study').getAttribute('href')).toBe('/review?bookId=b%201');
    expect([...document.querySelectorAll('.vocab-section__heading')].map((h) => h.textContent)).toEqual(['名词 Noun', '其他 Other']);
    const noun = within(wordCard('kopf'));
    expect(noun.getByTestId('vocab-word-text').textContent).toBe('der Kopfpl. Köpfe');
    expect(noun.getByText('der').tagName).toBe('B');
    expect(wordCard('kopf').querySelector('[data-testid=vocab-expand]')).toBeNull();
  });

  it('without words offers neither study nor print', async () => {
    handlers['vocabulary.bookPage'] = () => ok(bookPage([]));
    open('/vocabulary/b1');
    expect(await screen.findByTestId('vocab-book-count')).toHaveProperty('textContent', '0 words');
    expect(screen.queryByTestId('vocab-study')).toBeNull();
    expect(screen.queryByTestId('vocab-print')).toBeNull();
  });

  it('opens one verb table at a time, splits the endings, and closes a table opened again', async () => {
    handlers['vocabulary.bookPage'] = () => ok(standard());
    open('/vocabulary/b1');
    const expand = async (id: string) => fireEvent.click(within(await screen.findByTestId('vocab-section-verb')).getAllByTestId('vocab-expand')[id === 'gehen' ? 0 : 1]!);
    await expand('gehen');
    const table = within(wordCard('gehen')).getByTestId('vocab-table');
    const rows = [...table.querySelectorAll('tbody tr')].map((r) => [...r.children].map((c) => c.textContent));
    expect(rows[1]).toEqual(['du', 'gehst', 'gingst']);
    expect(rows[2]).toEqual(['er/sie/es', 'geht', '—']);
    // The ending after the infinitive's stem is set off; "ging" does not begin with the stem.
    const endings = [...table.querySelectorAll('tbody tr')].slice(0, 2).map((r) => [...r.querySelectorAll('td')].map((c) => c.querySelector('.conjugation__ending')?.textContent ?? null));
    expect(endings).toEqual([['e', null], ['st', null]]);
    expect(table.querySelector('.conjugation__perfekt')!.textContent).toBe('Perfekt ist gegangen');

    await expand('machen');
    expect(document.querySelectorAll('[data-testid=vocab-table]')).toHaveLength(1);
    expect(within(wordCard('machen')).getByTestId('vocab-table')).toBeTruthy();
    await expand('machen');
    expect(document.querySelectorAll('[data-testid=vocab-table]')).toHaveLength(0);
  });

  it('prints with every verb table of the page open, and only then', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    handlers['vocabulary.bookPage'] = () => ok(standard());
    open('/vocabulary/b1?page=2');
    const tablesAtPrint: string[][] = [];
    vi.spyOn(window, 'print').mockImplementation(() =>
      void tablesAtPrint.push([...document.querySelectorAll('[data-testid=vocab-table]')].map((t) => t.closest('[data-entry]')!.getAttribute('data-entry')!)),
    );
    fireEvent.click(await screen.findByTestId('vocab-print'));
    expect(window.print).not.toHaveBeenCalled();
    await act(async () => void vi.advanceTimersByTime(100));
    expect(tablesAtPrint).toEqual([['gehen', 'machen']]);
    // Closing one of them afterwards leaves the other open.
    fireEvent.click(within(wordCard('gehen')).getByTestId('vocab-expand'));
    expect([...document.querySelectorAll('[data-testid=vocab-table]')].map((t) => t.closest('[data-entry]')!.getAttribute('data-entry'))).toEqual(['machen']);
    expect(callsOf('vocabulary.bookPage')).toEqual([{ bookId: 'b1', page: 2, pageSize: 20 }]);
  });

  it('spelling: a wrong answer empties the field and leaves the asterisk; a right one shows the word', async () => {
    handlers['vocabulary.bookPage'] = () => ok(standard());
    open('/vocabulary/b1');
    fireEvent.click(within(await screen.findByTestId('vocab-section-noun')).getByTestId('vocab-spell'));
    const card = within(wordCard('kopf'));
    expect(card.getByText('head')).toBeTruthy();
    expect(card.queryByTestId('vocab-word-text')).toBeNull(); // the word is hidden while asked
    const field = card.getByPlaceholderText('...') as HTMLInputElement;
    fireEvent.change(field, { target: { value: 'Kopf' } }); // the article is part of the word
    fireEvent.keyDown(field, { key: 'Enter' });
    expect((card.getByPlaceholderText('...') as HTMLInputElement).value).toBe('');
    expect(card.getAllByTestId('vocab-asterisk')).toHaveLength(1);
    fireEvent.change(card.getByPlaceholderText('...'), { target: { value: '  DER kopf ' } });
    fireEvent.keyDown(card.getByPlaceholderText('...'), { key: 'Enter' });
    expect(card.queryByPlaceholderText('...')).toBeNull();
    expect(card.getByTestId('vocab-word-text').textContent).toBe('*der Kopfpl. Köpfe');
    // Other sections are not asked.
    expect(within(wordCard('schnell')).queryByPlaceholderText('...')).toBeNull();
  });

  it('switching another section\'s spelling on clears every answer and asterisk', async () => {
    handlers['vocabulary.bookPage'] = () => ok(standard());
    open('/vocabulary/b1');
    fireEvent.click(within(await screen.findByTestId('vocab-section-noun')).getByTestId('vocab-spell'));
    const answerIn = (id: string, text: string) => {
      const field = within(wordCard(id)).getByPlaceholderText('...');
      fireEvent.change(field, { target: { value: text } });
      fireEvent.keyDown(field, { key: 'Enter' });
    };
    answerIn('kopf', 'Haupt');
    fireEvent.change(within(wordCard('kopf')).getByPlaceholderText('...'), { target: { value: 'half typed' } });
    fireEvent.click(within(section('adjective')).getByTestId('vocab-spell'));
    expect(document.querySelectorAll('[data-testid=vocab-asterisk]')).toHaveLength(0);
    expect((within(wordCard('kopf')).getByPlaceholderText('...') as HTMLInputElement).value).toBe('');
    answerIn('schnell', 'schnell');
    answerIn('kopf', 'der kopf');
    expect(within(wordCard('schnell')).getByTestId('vocab-word-text').textContent).toBe('schnell');
    // Switching one off clears as well: the noun is asked again.
    fireEvent.click(within(section('adjective')).getByTestId('vocab-spell'));
    expect(within(wordCard('kopf')).getByPlaceholderText('...')).toBeTruthy();
  });

  it('conjugation drill: each open cell and the compound past are asked; a wrong cell keeps its asterisk once answered', async () => {
    handlers['vocabulary.bookPage'] = () => ok(standard());
    open('/vocabulary/b1');
    const verbs = within(await screen.findByTestId('vocab-section-verb'));
    fireEvent.click(verbs.getByTestId('vocab-spell'));
    // Infinitive mode asks the verb itself.
    expect(within(wordCard('gehen')).getByPlaceholderText('...')).toBeTruthy();
    fireEvent.click(verbs.getByTestId('vocab-mode-conjugation'));
    expect(within(wordCard('gehen')).queryByPlaceholderText('...')).toBeNull();
    fireEvent.click(within(wordCard('gehen')).getByTestId('vocab-expand'));
    const table = () => within(wordCard('gehen')).getByTestId('vocab-table');
    const fields = () => within(table()).queryAllByPlaceholderText('...') as HTMLInputElement[];
    expect(fields()).toHaveLength(6 * 2 + 1);
    const cell = (row: number, column: number) => table().querySelectorAll('tbody tr')[row]!.children[column + 1] as HTMLElement;
    const answerCell = (row: number, column: number, text: string) => {
      const field = within(cell(row, column)).getByPlaceholderText('...');
      fireEvent.change(field, { target: { value: text } });
      fireEvent.keyDown(field, { key: 'Enter' });
    };
    answerCell(1, 0, 'gehts');
    expect((within(cell(1, 0)).getByPlaceholderText('...') as HTMLInputElement).value).toBe('');
    expect(within(cell(1, 0)).getByTestId('vocab-asterisk')).toBeTruthy();
    answerCell(1, 0, 'Gehst');
    expect(cell(1, 0).textContent).toBe('gehst*');
    answerCell(2, 1, '—'); // a missing form is answered with the dash
    expect(cell(2, 1).textContent).toBe('—');
    const perfekt = table().querySelector('.conjugation__perfekt') as HTMLElement;
    fireEvent.change(within(perfekt).getByPlaceholderText('...'), { target: { value: 'ist gegangen' } });
    fireEvent.keyDown(within(perfekt).getByPlaceholderText('...'), { key: 'Enter' });
    expect(perfekt.textContent).toBe('Perfekt ist gegangen');
    expect(fields()).toHaveLength(6 * 2 + 1 - 3);
    // Back to the infinitive: the cells show their forms, the wrong one still marked.
    fireEvent.click(verbs.getByTestId('vocab-mode-infinitive'));
    expect(fields()).toHaveLength(0);
    expect(cell(1, 0).textContent).toBe('gehst*');
  });

  it('deletes on a second press within three seconds and reloads the page; a failed delete keeps the card', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let words = [kopf(), entry('Tür', { id: 'tuer', posCategory: 'noun' })];
    let refuse = false;
    handlers['vocabulary.bookPage'] = () => ok(bookPage([{ category: 'noun', entries: words }]));
    handlers['vocabulary.delete'] = (args) => {
      if (refuse) return failed();
      words = words.filter((w) => w.id !== args.id);
      return ok(null);
    };
    open('/vocabulary/b1');
    const remove = async () => within(wordCard('kopf')).getByTestId('vocab-delete');
    await screen.findByTestId('vocab-section-noun');
    fireEvent.click(await remove());
    expect((await remove()).getAttribute('title')).toBe('Click again to confirm');
    await act(async () => void vi.advanceTimersByTime(3000));
    expect((await remove()).getAttribute('title')).toBe('Delete');
    expect(callsOf('vocabulary.delete')).toHaveLength(0);

    refuse = true;
    fireEvent.click(await remove());
    fireEvent.click(await remove());
    await settle();
    expect(callsOf('vocabulary.delete')).toEqual([{ id: 'kopf' }]);
    expect(callsOf('vocabulary.bookPage')).toHaveLength(1);
    expect(wordCard('kopf')).toBeTruthy();

    refuse = false;
    fireEvent.click(await remove());
    fireEvent.click(await remove());
    await settle();
    await settle();
    expect(callsOf('vocabulary.bookPage')).toHaveLength(2);
    expect(wordCard('kopf')).toBeNull();
    expect(wordCard('tuer')).toBeTruthy();
  });

  it('keeps what it shows when a page fails to load', async () => {
    let fail = false;
    handlers['vocabulary.bookPage'] = () => (fail ? failed() : ok(bookPage([{ category: 'noun', entries: [kopf()] }], 30)));
    open('/vocabulary/b1');
    await screen.findByTestId('vocab-section-noun');
    fail = true;
    fireEvent.click(screen.getByRole('button', { name: '2' }));
    await settle();
    expect(where()).toBe('/vocabulary/b1?page=2');
    expect(wordCard('kopf')).toBeTruthy();
    expect(screen.getByTestId('vocab-book-title').textContent).toBe('Die Verwandlung');
  });
});

// ---- the home screen's tab ----

// ---- the export to Anki ----

describe('the export to Anki', () => {
  const exportButton = () => screen.getByTestId('vocab-anki-export') as HTMLButtonElement;
  const toast = () => useReaderViewStore.getState().toastMessage;
  beforeEach(() => useReaderViewStore.getState().clearToast());

  it("on a book's screen saves the book's deck, waits while it is written, and tells a failure by its kind", async () => {
    handlers['vocabulary.bookPage'] = () => ok(bookPage([{ category: 'noun', entries: [kopf()] }]));
    let answer!: (reply: Reply) => void;
    handlers['vocabulary.exportAnki'] = () => new Promise((resolve) => (answer = resolve));
    open('/vocabulary/b1');
    await screen.findByTestId('vocab-book-title');
    expect(exportButton().textContent).toBe('Export to Anki');

    fireEvent.click(exportButton());
    await settle();
    expect(exportButton().disabled).toBe(true);
    expect(exportButton().textContent).toBe('Exporting...');
    fireEvent.click(exportButton());
    expect(callsOf('vocabulary.exportAnki')).toEqual([{ bookId: 'b1' }]);
    await act(async () => answer(ok(true)));
    expect(exportButton().disabled).toBe(false);
    expect(exportButton().textContent).toBe('Export to Anki');
    expect(toast()).toBeNull();

    // The cloud out of reach, then a failure the user can do nothing about.
    handlers['vocabulary.exportAnki'] = () => failed();
    fireEvent.click(exportButton());
    await settle();
    expect(toast()).toBe('The service cannot be reached right now. Check your connection and try again.');
    handlers['vocabulary.exportAnki'] = () => ({ ok: false, error: { message: 'disk full', code: 'internal' } });
    fireEvent.click(exportButton());
    await settle();
    expect(toast()).toBe('Failed to export the Anki deck');
    expect(exportButton().disabled).toBe(false);
  });

  it('is not offered for a book without words', async () => {
    handlers['vocabulary.bookPage'] = () => ok(bookPage([]));
    open('/vocabulary/b1');
    await screen.findByTestId('vocab-book-count');
    expect(screen.queryByTestId('vocab-anki-export')).toBeNull();
  });

  it.each([
    ['the only language, at once', '/vocabulary', ['de'], null, 'de'],
    ['the language of the filter, at once', '/vocabulary?lang=ja', ['de', 'ja'], null, 'ja'],
    ['the language picked from the menu', '/vocabulary', ['de', 'ja'], 'Japanese', 'ja'],
  ])('on the index exports %s', async (_, path, codes, pick, exported) => {
    const languageCounts = codes.map((language) => ({ language, count: 1 }));
    handlers['vocabulary.summary'] = () => ok(summary([book('b1', 'Eins', 3)], { languageCounts }));
    handlers['vocabulary.exportAnki'] = () => ok(false);
    open(path);
    await screen.findAllByTestId('vocab-card');
    fireEvent.click(exportButton());
    if (pick) {
      const menu = screen.getByTestId('vocab-anki-menu');
      const items = within(menu).getAllByRole('menuitem');
      expect(items.map((item) => item.textContent)).toEqual(['German', 'Japanese']);
      expect(items.map((item) => item.getAttribute('aria-label'))).toEqual(['Export to Anki: German', 'Export to Anki: Japanese']);
      fireEvent.click(within(menu).getByText(pick));
    } else {
      expect(exportButton().title).toBe(`Export to Anki: ${exported === 'de' ? 'German' : 'Japanese'}`);
    }
    await settle();
    expect(callsOf('vocabulary.exportAnki')).toEqual([{ language: exported }]);
    expect(screen.queryAllByRole('menuitem')).toHaveLength(0);
    expect(toast()).toBeNull(); // a cancelled dialog is no failure
  });

  it('is not offered on an empty index', async () => {
    handlers['vocabulary.summary'] = () => ok(summary([], { total: 0, languageCounts: [] }));
    open('/vocabulary');
    await screen.findByTestId('vocab-empty');
    expect(screen.queryByTestId('vocab-anki-export')).toBeNull();
  });
});

describe("the home screen's vocabulary tab", () => {
  it('shows the numbers, filters by language code, time and search in the address, and says when nothing matches', async () => {
    const languages = [{ language: 'de', count: 5 }, { language: 'ja', count: 2 }];
    handlers['vocabulary.summary'] = (args) =>
      ok(args.q === 'zzz' ? summary([], { total: 0, totalEntries: 0, languageCounts: languages }) : summary([book('b1', 'Eins', 5), book(null, null, 2)], { total: 9, totalEntries: 31, languageCounts: languages }));
    open('/?tab=vocab&page=2', <VocabTab />);
    expect(await screen.findAllByTestId('vocab-card')).toHaveLength(2);
    expect(screen.getByTestId('vocab-tab-stats').textContent).toBe('9 Books · 31');
    expect(callsOf('vocabulary.summary')[0]).toEqual({ page: 2, pageSize: 6, q: '', lang: 'all', time: 'all' });

    const language = screen.getByTestId('vocab-tab-language');
    fireEvent.click(within(language).getByRole('button'));
    expect(within(language).getAllByRole('option').map((o) => o.textContent)).toEqual(['All', 'DE (5)', 'JA (2)']);
    fireEvent.click(within(language).getByText('JA'));
    await settle();
    const time = screen.getByTestId('vocab-tab-time');
    fireEvent.click(within(time).getByRole('button'));
    fireEvent.click(within(time).getByText('Last 3 months'));
    await settle();
    expect(where()).toBe('/?tab=vocab&lang=ja&time=quarter');
    fireEvent.change(screen.getByTestId('vocab-tab-search'), { target: { value: 'zzz' } });
    expect(await screen.findByTestId('vocab-tab-empty')).toHaveProperty('textContent', 'No matches for the current filter.');
    expect(where()).toBe('/?tab=vocab&lang=ja&time=quarter&q=zzz');
    expect(callsOf('vocabulary.summary').at(-1)).toEqual({ page: 1, pageSize: 6, q: 'zzz', lang: 'ja', time: 'quarter' });
  });
});
