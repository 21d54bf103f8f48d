import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dispatchEvent, setTransport } from '../../../bridge/bridge';
import type { ErrorCode, ReaderVocabulary, VocabularyEntry, WordAnnotation } from '../../../bridge/commands.gen';
import { DELETE_ARM_MS } from '../../common/useArmedDelete';
import { resetReaderSession, useReaderSessionStore } from '../../../stores/useReaderSessionStore';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';
import { WordPopover } from '../lookup/WordPopover';
import { VocabularyPanel } from './VocabularyPanel';
import { useVocabulary } from './vocabularyActions';

type Reply = { ok: true; result: unknown } | { ok: false; error: { message: string; code: ErrorCode } };
let calls: { cmd: string; args: Record<string, unknown> }[];
let replies: Map<string, () => Promise<Reply>>;

const entry = (id: string, word: string, extra: Partial<VocabularyEntry> = {}): VocabularyEntry => ({
  id,
  userId: 'u1',
  bookId: 'b1',
  word,
  language: 'de',
  page: 1,
  createdAt: '2026-12-16T10:00:00.000Z',
  ...extra,
});
const state = (entries: VocabularyEntry[], pageEntryIds: string[] = [], chapters: Record<string, string> = {}): ReaderVocabulary => ({
  bookId: 'b1',
  entries: entries.map((e) => ({ entry: e, chapter: chapters[e.id] ?? null })),
  pageEntryIds,
  loading: false,
});
const annotation: WordAnnotation = { word: 'Haus', base: 'Haus', pos: 'noun', posCategory: 'noun', meaning: 'house', nounInfo: { gender: 'das', plural: 'Häuser' } };

beforeEach(() => {
  calls = [];
  replies = new Map();
  resetReaderSession();
  useReaderViewStore.getState().reset();
  useReaderSessionStore.setState({ book: { id: 'b1', userId: 'u1', title: 'Ein Buch', language: 'de', createdAt: '2026-01-01', status: 'ready' } });
  setTransport((cmd, args) => {
    calls.push({ cmd, args: args as Record<string, unknown> });
    return replies.get(cmd)?.() ?? Promise.resolve({ ok: true, result: null });
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  setTransport(null);
});

describe('the reader vocabulary state', () => {
  it('maps words letter case aside, the later entry winning, and keeps page entries in list order', () => {
    useReaderViewStore.getState().setReaderVocabulary(state([entry('a', 'Haus'), entry('b', 'Baum'), entry('c', 'haus')], ['c', 'b']));
    const view = useReaderViewStore.getState();
    expect(view.markedWordsMap.get('haus')?.id).toBe('c');
    expect(view.markedWordsMap.size).toBe(2);
    expect(view.pageEntries.map((e) => e.id)).toEqual(['c', 'b']);
  });
});

describe('following the core', () => {
  function Follower() {
    useVocabulary('b1', 'en');
    return null;
  }

  it('loads the open book once with the target language and follows only its own changes', async () => {
    replies.set('vocabulary.reader', () => Promise.resolve({ ok: true, result: state([entry('a', 'Haus')]) }));
    const { rerender } = render(<Follower />);
    await act(async () => {});
    rerender(<Follower />);
    expect(calls.filter((c) => c.cmd === 'vocabulary.reader').map((c) => c.args)).toEqual([{ bookId: 'b1', targetLang: 'en' }]);
    expect(useReaderViewStore.getState().markedWordsMap.has('haus')).toBe(true);
    act(() => dispatchEvent({ event: 'vocabulary.readerChanged', data: { state: { ...state([entry('x', 'Baum')]), bookId: 'b2' } } }));
    expect(useReaderViewStore.getState().markedWordsMap.has('baum')).toBe(false);
    // An offline entry got its cloud id: the entry is the same word under its new id.
    act(() => dispatchEvent({ event: 'vocabulary.readerChanged', data: { state: state([entry('cloud-1', 'Haus')]) } }));
    expect(useReaderViewStore.getState().markedWordsMap.get('haus')?.id).toBe('cloud-1');
  });
});

describe('the popover mark button', () => {
  function openPopover() {
    useReaderViewStore.getState().setSelectedWord('Haus', { x: 400, y: 400 }, 12);
    useReaderViewStore.getState().setLookupResultFor('Haus', annotation);
    render(<WordPopover language="de" />);
    return screen.getByTestId('word-popover-mark');
  }

  it('marks once however often it is pressed while the mark runs, then offers removal', async () => {
    let answer!: (reply: Reply) => void;
    replies.set('vocabulary.mark', () => new Promise((resolve) => (answer = resolve)));
    const button = openPopover();
    expect(button.textContent).toBe('Add to Vocab');
    fireEvent.click(button);
    fireEvent.click(button);
    expect(button).toHaveProperty('disabled', true);
    expect(button.textContent).toBe('Add to Vocab...');
    const marks = calls.filter((c) => c.cmd === 'vocabulary.mark');
    expect(marks).toHaveLength(1);
    expect(marks[0]!.args).toEqual({ bookId: 'b1', word: 'Haus', entry: annotation, pageOffset: 12 });

    const created = entry('temp_1', 'Haus');
    await act(async () => {
      useReaderViewStore.getState().setReaderVocabulary(state([created]));
      answer({ ok: true, result: created });
    });
    expect(button.textContent).toBe('Remove from Vocab');
    fireEvent.click(button);
    await act(async () => {});
    expect(calls.filter((c) => c.cmd === 'vocabulary.unmark').map((c) => c.args)).toEqual([{ entryId: 'temp_1' }]);
  });

  it('shows a toast when marking fails and stays unmarked', async () => {
    replies.set('vocabulary.mark', () => Promise.resolve({ ok: false, error: { message: 'refused', code: 'invalid-argument' } }));
    const button = openPopover();
    await act(async () => fireEvent.click(button));
    expect(useReaderViewStore.getState().toastMessage).toBe('Failed to mark word');
    expect(button.textContent).toBe('Add to Vocab');
    expect(button).toHaveProperty('disabled', false);
  });
});

describe('the vocabulary panel', () => {
  it('lists the entries with their chapters, jumps to an entry and closes', async () => {
    useReaderViewStore.getState().setReaderVocabulary(state([entry('a', 'Köpfe', { baseForm: 'der Kopf', meaning: 'head' }), entry('b', 'lief')], [], { a: 'Erstes Kapitel' }));
    const onClose = vi.fn();
    render(<VocabularyPanel onClose={onClose} />);
    expect(screen.getByText('2 words')).toBeTruthy();
    expect(screen.getByText('der Kopf')).toBeTruthy();
    expect(screen.getByText('Erstes Kapitel').className).toBe('vocab-panel__chapter');
    fireEvent.keyDown(screen.getByText('lief').closest('li')!, { key: 'Enter' });
    expect(calls.filter((c) => c.cmd === 'vocabulary.jump').map((c) => c.args)).toEqual([{ entryId: 'b' }]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('deletes on a second press within three seconds only', async () => {
    vi.useFakeTimers();
    useReaderViewStore.getState().setReaderVocabulary(state([entry('a', 'Haus')]));
    render(<VocabularyPanel onClose={() => {}} />);
    const remove = () => screen.getByRole('button', { name: /Delete|Click again to confirm/ });
    fireEvent.click(remove());
    expect(remove().title).toBe('Click again to confirm');
    act(() => vi.advanceTimersByTime(DELETE_ARM_MS));
    expect(remove().title).toBe('Delete');
    fireEvent.click(remove());
    expect(calls.some((c) => c.cmd === 'vocabulary.unmark')).toBe(false);
    fireEvent.click(remove());
    expect(calls.filter((c) => c.cmd === 'vocabulary.unmark').map((c) => c.args)).toEqual([{ entryId: 'a' }]);
    expect(calls.some((c) => c.cmd === 'vocabulary.jump')).toBe(false);
  });

  it('offers the export only with entries, and says so when there are none', () => {
    render(<VocabularyPanel onClose={() => {}} />);
    expect(screen.getByText('No words marked yet')).toBeTruthy();
    expect(screen.queryByTestId('vocab-export')).toBeNull();
    cleanup();
    useReaderViewStore.getState().setReaderVocabulary(state([entry('a', 'Haus')]));
    render(<VocabularyPanel onClose={() => {}} />);
    fireEvent.click(screen.getByTestId('vocab-export'));
    expect(calls.filter((c) => c.cmd === 'vocabulary.exportCsv').map((c) => c.args)).toEqual([{ bookId: 'b1' }]);
  });
});
