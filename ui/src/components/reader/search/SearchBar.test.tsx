import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { dispatchEvent, setTransport } from '../../../bridge/bridge';
import { useReaderSessionStore } from '../../../stores/useReaderSessionStore';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';
import { counterText, followSearchIndexReady, goToMatch, wrapIndex, type SearchResult } from './searchActions';
import { SearchBar } from './SearchBar';

function result(firstSentenceIdx: number, firstPage: number, hitCount = 1): SearchResult {
  return { firstSentenceIdx, firstPage, rawStart: firstSentenceIdx * 10, rawEnd: firstSentenceIdx * 10 + 9, hitCount, pages: [firstPage], context: `sentence ${firstSentenceIdx}` };
}

let calls: { cmd: string; args: Record<string, unknown> }[];
// Replies to search.query by query text; a query missing here never answers until released.
let replies: Map<string, SearchResult[]>;
let held: Map<string, (r: SearchResult[]) => void>;

beforeEach(() => {
  calls = [];
  replies = new Map();
  held = new Map();
  setTransport(async (cmd, args) => {
    const a = args as Record<string, unknown>;
    calls.push({ cmd, args: a });
    if (cmd === 'search.query') {
      const q = String(a.query);
      const ready = replies.get(q);
      const matches = ready ?? (await new Promise<SearchResult[]>((resolve) => held.set(q, resolve)));
      return { ok: true, result: matches };
    }
    if (cmd === 'search.status') return { ok: true, result: { bookId: 'b1', ready: true } };
    return { ok: true, result: null };
  });
  useReaderViewStore.getState().reset();
  useReaderSessionStore.setState({ book: { id: 'b1', userId: 'u1', title: 'Moby-Dick', language: 'en', createdAt: '2026-01-01', status: 'ready' } });
  useReaderViewStore.setState({ searchIndexReady: true });
});
afterEach(() => {
  cleanup();
  setTransport(null);
});

const flush = () => act(async () => {});
const searches = () => calls.filter((c) => c.cmd === 'search.query').map((c) => c.args.query);
const jumps = () => calls.filter((c) => c.cmd === 'reader.navigateToSentence').map((c) => c.args.sentenceIdx);

describe('search bar', () => {
  it('opens focused with the placeholder, searches as the query changes and lists the results', async () => {
    replies.set('whale', [result(40, 12, 3), result(7, 2)]);
    render(<SearchBar />);
    expect(screen.queryByRole('search')).toBeNull();
    act(() => useReaderViewStore.getState().setSearchOpen(true));
    const input = screen.getByPlaceholderText('Search...');
    expect(document.activeElement).toBe(input);
    fireEvent.change(input, { target: { value: 'whale' } });
    await flush();
    expect(searches()).toEqual(['whale']);
    expect(screen.getByText('2 results')).toBeTruthy();
    expect(screen.getByText('1 / 2')).toBeTruthy();
    const rows = screen.getAllByRole('listitem').map((li) => li.textContent);
    expect(rows).toEqual(['Page 12 ×3sentence 40', 'Page 2sentence 7']);
  });

  it('keeps only the reply of the last typed query', async () => {
    render(<SearchBar />);
    act(() => useReaderViewStore.getState().setSearchOpen(true));
    const input = screen.getByPlaceholderText('Search...');
    fireEvent.change(input, { target: { value: 'wh' } });
    await flush();
    replies.set('whale', [result(1, 1)]);
    fireEvent.change(input, { target: { value: 'whale' } });
    await flush();
    // The slower, older reply arrives last and is dropped.
    await act(async () => held.get('wh')!([result(99, 30), result(98, 29)]));
    expect(screen.getAllByRole('listitem')).toHaveLength(1);
    expect(useReaderViewStore.getState().searchMatches).toEqual([result(1, 1)]);
  });

  it('moves with Enter and the buttons, wrapping around, jumps to sentences, and Escape closes', async () => {
    replies.set('sea', [result(5, 1), result(9, 2), result(20, 4)]);
    render(<SearchBar />);
    act(() => useReaderViewStore.getState().setSearchOpen(true));
    const input = screen.getByPlaceholderText('Search...');
    fireEvent.change(input, { target: { value: 'sea' } });
    await flush();
    fireEvent.click(screen.getByLabelText('Prev'));  // from the first back to the third
    await flush();
    expect(useReaderViewStore.getState().searchCurrentIndex).toBe(2);
    expect(screen.getByText('3 / 3')).toBeTruthy();
    fireEvent.keyDown(input, { key: 'Enter' });  // past the last to the first
    await flush();
    expect(useReaderViewStore.getState().searchCurrentIndex).toBe(0);
    expect(jumps()).toEqual([20, 5]);
    fireEvent.keyDown(input, { key: 'Escape' });
    expect(useReaderViewStore.getState().searchOpen).toBe(false);
    expect(useReaderViewStore.getState().searchQuery).toBe('');
  });

  it('choosing a row goes to its sentence and closes the overlay', async () => {
    replies.set('ahab', [result(5, 1), result(9, 2)]);
    render(<SearchBar />);
    act(() => useReaderViewStore.getState().setSearchOpen(true));
    fireEvent.change(screen.getByPlaceholderText('Search...'), { target: { value: 'ahab' } });
    await flush();
    fireEvent.click(screen.getByText('sentence 9'));
    await flush();
    expect(jumps()).toEqual([9]);
    expect(useReaderViewStore.getState().searchOpen).toBe(false);
  });

  it('says it is indexing until the index is ready', async () => {
    useReaderViewStore.setState({ searchIndexReady: false });
    render(<SearchBar />);
    act(() => useReaderViewStore.getState().setSearchOpen(true));
    expect(screen.getByText('indexing…')).toBeTruthy();
  });

  it('runs a query typed while indexing again once the index is ready, without more typing', async () => {
    useReaderViewStore.setState({ searchIndexReady: false });
    replies.set('whale', []);  // asked before the book was being indexed: nothing yet
    render(<SearchBar />);
    act(() => useReaderViewStore.getState().setSearchOpen(true));
    fireEvent.change(screen.getByPlaceholderText('Search...'), { target: { value: 'whale' } });
    await flush();
    expect(screen.getByText('indexing…')).toBeTruthy();
    expect(screen.queryAllByRole('listitem')).toHaveLength(0);
    replies.set('whale', [result(3, 1), result(8, 2)]);
    act(() => useReaderViewStore.setState({ searchIndexReady: true }));
    await flush();
    expect(searches()).toEqual(['whale', 'whale']);
    expect(screen.getAllByRole('listitem')).toHaveLength(2);
    expect(screen.getByText('1 / 2')).toBeTruthy();
  });

  it('shows a reply the core held until the index was ready, and a re-layout keeps the current match', async () => {
    useReaderViewStore.setState({ searchIndexReady: false });
    render(<SearchBar />);
    act(() => useReaderViewStore.getState().setSearchOpen(true));
    fireEvent.change(screen.getByPlaceholderText('Search...'), { target: { value: 'sea' } });
    await flush();
    const matches = [result(5, 1), result(9, 2), result(20, 4)];
    await act(async () => held.get('sea')!(matches));
    expect(screen.getAllByRole('listitem')).toHaveLength(3);
    replies.set('sea', matches);
    act(() => useReaderViewStore.setState({ searchIndexReady: true }));
    await flush();
    await act(() => goToMatch(2));
    // A re-layout: not ready, then ready again; the same query is run again and stays on match 3.
    act(() => useReaderViewStore.setState({ searchIndexReady: false }));
    await flush();
    act(() => useReaderViewStore.setState({ searchIndexReady: true }));
    await flush();
    expect(searches()).toEqual(['sea', 'sea', 'sea']);
    expect(useReaderViewStore.getState().searchCurrentIndex).toBe(2);
    expect(screen.getByText('3 / 3')).toBeTruthy();
  });

  it('does not ask the core for a blank query', async () => {
    render(<SearchBar />);
    act(() => useReaderViewStore.getState().setSearchOpen(true));
    fireEvent.change(screen.getByPlaceholderText('Search...'), { target: { value: '   ' } });
    await flush();
    expect(searches()).toEqual([]);
    expect(screen.getByRole('search').textContent).not.toContain('/');
  });
});

describe('search helpers', () => {
  it('wraps indices and writes the counter', () => {
    expect([wrapIndex(-1, 3), wrapIndex(3, 3), wrapIndex(1, 3), wrapIndex(5, 0)]).toEqual([2, 0, 1, 0]);
    const rows: [boolean, string, number, number, string][] = [
      [false, 'whale', 0, 4, 'indexing…'],
      [true, '', 0, 0, ''],
      [true, 'whale', 0, 0, '0 / 0'],
      [true, 'whale', 2, 4, '3 / 4'],
    ];
    for (const [ready, query, index, count, text] of rows) expect(counterText(ready, query, index, count, 'indexing…')).toBe(text);
  });

  it('follows the readiness the core publishes for the open book only', async () => {
    useReaderViewStore.setState({ searchIndexReady: false });
    const off = followSearchIndexReady();
    await flush();
    expect(useReaderViewStore.getState().searchIndexReady).toBe(true);
    dispatchEvent({ event: 'search.indexReady', data: { bookId: 'b1', ready: false } });
    expect(useReaderViewStore.getState().searchIndexReady).toBe(false);
    dispatchEvent({ event: 'search.indexReady', data: { bookId: 'other', ready: true } });
    expect(useReaderViewStore.getState().searchIndexReady).toBe(false);
    off();
    dispatchEvent({ event: 'search.indexReady', data: { bookId: 'b1', ready: true } });
    expect(useReaderViewStore.getState().searchIndexReady).toBe(false);
  });

  it('does nothing when there is no match to go to', async () => {
    await goToMatch(1);
    expect(jumps()).toEqual([]);
  });
});
