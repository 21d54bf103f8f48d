import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { dispatchEvent, setTransport } from '../../../bridge/bridge';
import type { ErrorCode, KnownWord, WordAnnotation } from '../../../bridge/commands.gen';
import { PageRenderer } from '../PageRenderer';
import { tWithMessages } from '../../../i18n/messages';
import type { TFunction } from '../../../i18n/useLocaleStore';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';
import { followLookupEnrichments, lookupWord } from './lookupActions';
import { FLIP_OFFSET, WordPopover, clampPopoverPosition } from './WordPopover';

const t: TFunction = (key, params) => tWithMessages('en', key, params);
const context = { language: 'de', targetLang: 'en', t };
const entry = (word: string, extra: Partial<WordAnnotation> = {}): WordAnnotation => ({ word, base: word, pos: 'noun', posCategory: 'noun', meaning: `${word} meaning`, ...extra });

type Reply = { ok: true; result: unknown } | { ok: false; error: { message: string; code: ErrorCode } };
let pending: Map<string, (reply: Reply) => void>;

beforeEach(() => {
  pending = new Map();
  useReaderViewStore.getState().reset();
  setTransport((cmd, args) => {
    if (cmd === 'ai.configPlausible') return Promise.resolve({ ok: true, result: false });
    if (cmd === 'lookup.word') return new Promise((resolve) => pending.set((args as { word: string }).word, resolve));
    return Promise.resolve({ ok: true, result: null });
  });
});
afterEach(() => {
  cleanup();
  setTransport(null);
});

describe('popover placement', () => {
  const size = { width: 288, height: 160 };
  const viewport = { width: 1000, height: 700 };
  it.each([
    ['in the middle: above the word', { x: 500, y: 400 }, { x: 500, y: 400, flipped: false }],
    ['near the top: below, 28 px lower', { x: 500, y: 100 }, { x: 500, y: 100 + FLIP_OFFSET, flipped: true }],
    ['near the left: pushed right to the margin', { x: 20, y: 400 }, { x: 144 + 12, y: 400, flipped: false }],
    ['near the right', { x: 995, y: 400 }, { x: 1000 - 144 - 12, y: 400, flipped: false }],
    ['flipped past the bottom: lifted', { x: 500, y: 150 }, { x: 500, y: 150 + FLIP_OFFSET, flipped: true }],
  ])('%s', (_, point, placement) => expect(clampPopoverPosition(point, size, viewport)).toEqual(placement));
  it('a tall card flipped near the top stays inside the window', () => {
    expect(clampPopoverPosition({ x: 500, y: 100 }, { width: 288, height: 650 }, viewport)).toEqual({ x: 500, y: 700 - 650 - 12, flipped: true });
  });
});

describe('looking words up', () => {
  it('shows only the entry of the word tapped last, and a verb\'s later table only for that word', async () => {
    const stop = followLookupEnrichments();
    const a = lookupWord('Haus', { x: 1, y: 1 }, context);
    const b = lookupWord('gehen', { x: 2, y: 2 }, context);
    await act(async () => pending.get('Haus')!({ ok: true, result: entry('Haus') }));
    await a;
    expect(useReaderViewStore.getState().lookupResult).toBeNull(); // A's reply arrived after B was tapped
    await act(async () => pending.get('gehen')!({ ok: true, result: entry('gehen', { posCategory: 'verb', pos: 'verb' }) }));
    await b;
    expect(useReaderViewStore.getState().lookupResult?.word).toBe('gehen');
    const table = { tenses: ['Präsens'], conjugation: [['gehe', 'gehst', 'geht', 'gehen', 'geht', 'gehen']] };
    dispatchEvent({ event: 'lookup.enriched', data: { word: 'Haus', language: 'de', targetLang: 'en', entry: entry('Haus', { verbTable: table }) } });
    expect(useReaderViewStore.getState().lookupResult?.word).toBe('gehen');
    dispatchEvent({ event: 'lookup.enriched', data: { word: 'Gehen', language: 'de', targetLang: 'en', entry: entry('gehen', { posCategory: 'verb', verbTable: table }) } });
    expect(useReaderViewStore.getState().lookupResult?.verbTable).toEqual(table);
    stop();
  });

  it.each([
    ['no connection to the cloud', { message: 'cloud unreachable', code: 'unavailable' as const }, 'Word lookup failed'],
    ['no AI configured', { message: 'LLM_NOT_CONFIGURED', code: 'invalid-argument' as const }, 'Please configure an AI translation provider in settings'],
    ['a provider refusal', { message: 'LLM_ERROR|418|https://api.example.org/v1|teapot', code: 'invalid-argument' as const }, 'Word lookup failed\n"teapot"'],
  ])('%s closes the popover with a toast', async (_, error, toast) => {
    const done = lookupWord('Haus', { x: 1, y: 1 }, context);
    expect(useReaderViewStore.getState().selectedWord).toBe('Haus');
    pending.get('Haus')!({ ok: false, error });
    await done;
    expect(useReaderViewStore.getState().selectedWord).toBeNull();
    expect(useReaderViewStore.getState().toastMessage).toBe(toast);
  });
});

describe('words saved in another book', () => {
  const saved: KnownWord = {
    word: 'Häusern',
    bookTitle: 'Der Zauberberg',
    entry: { id: 'v1', userId: 'u', bookId: 'other', word: 'Häuser', baseForm: 'das Haus', language: 'de', page: 12, meaning: 'house', posCategory: 'noun', nounInfo: { gender: 'das', plural: 'Häuser' }, createdAt: '2026-12-01' },
  };

  it('are marked quietly on the page, and a tap shows the saved entry with its book and page, asking nothing', async () => {
    const page = render(
      <PageRenderer
        paragraphs={[{ type: 'normal', display: 'In den Häusern brannte Licht.', pageDisplayStart: 0, prevIsHeading: false, hyphens: [] }]}
        fontSize={18}
        fontFamily=""
        contentClass="reader-content"
        language="de"
        onWordClick={() => {}}
        markedWords={new Map()}
        knownWords={new Map([['Häusern', saved]])}
      />,
    );
    expect([...page.container.querySelectorAll('.word--known')].map((w) => w.textContent)).toEqual(['Häusern']);
    page.unmount();

    useReaderViewStore.setState({ knownWords: new Map([['Häusern', saved]]) });
    await lookupWord('Häusern', { x: 400, y: 400 }, context);
    expect(pending.size).toBe(0); // no lookup.word
    expect(useReaderViewStore.getState().lookupResult).toMatchObject({ word: 'Häusern', base: 'das Haus', meaning: 'house' });
    render(<WordPopover language="de" />);
    expect(screen.getByTestId('word-popover-saved').textContent).toBe('Saved in Der Zauberberg, p. 12');
  });

  it("saved in this book too: the book's own entry wins and the word is looked up", async () => {
    useReaderViewStore.setState({ knownWords: new Map([['Häusern', saved]]), markedWordsMap: new Map([['häusern', saved.entry]]) });
    const looking = lookupWord('Häusern', { x: 1, y: 1 }, context);
    expect(pending.has('Häusern')).toBe(true);
    await act(async () => pending.get('Häusern')!({ ok: true, result: entry('Häusern') }));
    await looking;
    render(<WordPopover language="de" />);
    expect(screen.queryByTestId('word-popover-saved')).toBeNull();
  });
});

describe('the popover', () => {
  const show = (result: WordAnnotation, word = result.word) => {
    useReaderViewStore.setState({ selectedWord: word, lookupPosition: { x: 400, y: 400 }, lookupResult: result });
    return render(<WordPopover language="de" />);
  };

  it('draws a noun with its article in its gender colour and the plural; a verb split at its separable prefix, its table closed', async () => {
    const noun = show(entry('Kopf', { base: 'der Kopf', nounInfo: { gender: 'der', plural: 'Köpfe' } }));
    expect(noun.container.querySelector('.word-popover__word')?.textContent).toBe('der Kopf');
    expect(screen.getByText('pl. Köpfe')).toBeTruthy();
    expect(screen.getByText('Nomen')).toBeTruthy();
    noun.unmount();

    const table = { tenses: ['Präsens'], conjugation: [['stehe auf']] };
    const verb = show(entry('stehe', { base: 'aufstehen', pos: 'verb', posCategory: 'verb', verbTable: table }));
    await act(() => new Promise((frame) => requestAnimationFrame(frame))); // placed: visible
    expect(verb.container.querySelector('.word-popover__base')?.textContent).toBe('auf·stehen');
    expect(verb.container.querySelector('.conjugation')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Conjugation/ }));
    expect(verb.container.querySelector('.conjugation')?.textContent).toContain('stehe auf');
    verb.unmount();

    const same = show(entry('schnell', { posCategory: 'adjective' }));
    expect(same.container.querySelector('.word-popover__base')).toBeNull();
  });

  it('names the offline dictionary only for an entry that came from it', () => {
    const device = show(entry('Häuser', { base: 'Haus', nounInfo: { gender: 'das', plural: 'Häuser' }, source: 'offline dictionary' }));
    expect(screen.getByTestId('word-popover-source').textContent).toBe('offline dictionary');
    device.unmount();
    show(entry('Haus', { source: null }));
    expect(screen.queryByTestId('word-popover-source')).toBeNull();
  });

  it('shows its loading bars until the entry comes', () => {
    useReaderViewStore.setState({ selectedWord: 'Haus', lookupPosition: { x: 400, y: 400 }, lookupResult: null });
    render(<WordPopover language="de" />);
    expect(screen.getByTestId('word-popover').querySelector('[aria-busy=true]')).toBeTruthy();
  });
});
