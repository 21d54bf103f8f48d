import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTransport } from '../../../bridge/bridge';
import type { BookmarkRow, ErrorCode, ReaderBookmarks } from '../../../bridge/commands.gen';
import { useReaderSessionStore } from '../../../stores/useReaderSessionStore';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';
import { BookmarkButton } from './BookmarkButton';
import { BookmarksPanel } from './BookmarksPanel';

type Reply = { ok: true; result: unknown } | { ok: false; error: { message: string; code: ErrorCode } };
let calls: { cmd: string; args: Record<string, unknown> }[];
let replies: Map<string, () => Promise<Reply>>;

const row = (id: string, extra: Partial<BookmarkRow> = {}): BookmarkRow => ({
  bookmark: { id, bookId: 'b1', userId: 'u1', page: 40, label: null, anchorText: 'It was late.', rawStart: 4000, createdAt: '2026-12-16T10:00:00.000Z' },
  title: 'Page 40',
  excerpt: 'It was late.',
  current: false,
  ...extra,
});
const state = (rows: BookmarkRow[], currentBookmarkId: string | null = null): ReaderBookmarks => ({
  bookId: 'b1',
  bookmarks: rows,
  pageBookmarked: currentBookmarkId !== null,
  currentBookmarkId,
});
const flush = () => act(async () => {});
const commands = () => calls.map((c) => c.cmd);

beforeEach(() => {
  calls = [];
  replies = new Map();
  useReaderViewStore.getState().reset();
  useReaderSessionStore.setState({ book: { id: 'b1', title: 'A Book' } as never });
  setTransport((cmd, args) => {
    calls.push({ cmd, args: args as Record<string, unknown> });
    return replies.get(cmd)?.() ?? Promise.resolve({ ok: true, result: null });
  });
});
afterEach(() => {
  cleanup();
  setTransport(null);
});

describe('the bookmark button and dialog', () => {
  it('asks for a label on an unbookmarked page: Enter saves the text, an empty field saves no label, Escape and Cancel save nothing', async () => {
    render(<BookmarkButton />);
    const button = screen.getByRole('button', { name: 'Add bookmark' });
    expect(button.querySelector('svg')?.dataset.filled).toBe('false');

    fireEvent.click(button);
    const field = screen.getByPlaceholderText('Label (optional)');
    expect(document.activeElement).toBe(field);
    expect(screen.getByText('Add Bookmark')).toBeTruthy();
    fireEvent.change(field, { target: { value: '  Chapter two ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await flush();
    expect(screen.queryByTestId('bookmark-dialog')).toBeNull();
    expect(calls.at(-1)).toEqual({ cmd: 'bookmarks.add', args: { bookId: 'b1', label: 'Chapter two' } });

    fireEvent.click(button);
    fireEvent.click(screen.getByText('Save'));
    await flush();
    expect(calls.at(-1)).toEqual({ cmd: 'bookmarks.add', args: { bookId: 'b1', label: null } });

    for (const close of [
      () => fireEvent.keyDown(screen.getByPlaceholderText('Label (optional)'), { key: 'Escape' }),
      () => fireEvent.click(screen.getByText('Cancel')),
      () => fireEvent.click(screen.getByTestId('bookmark-dialog')),
    ]) {
      fireEvent.click(button);
      fireEvent.change(screen.getByPlaceholderText('Label (optional)'), { target: { value: 'not wanted' } });
      close();
      await flush();
      expect(screen.queryByTestId('bookmark-dialog')).toBeNull();
    }
    expect(commands().filter((c) => c === 'bookmarks.add')).toHaveLength(2);
  });

  it('removes the bookmark of a bookmarked page without a dialog, and says so when either change fails', async () => {
    act(() => useReaderViewStore.getState().setReaderBookmarks(state([row('m1', { current: true })], 'm1')));
    render(<BookmarkButton />);
    const button = screen.getByRole('button', { name: 'Remove bookmark' });
    expect(button.querySelector('svg')?.dataset.filled).toBe('true');
    replies.set('bookmarks.removeCurrent', () => Promise.resolve({ ok: false, error: { message: 'disk full', code: 'internal' } }));
    fireEvent.click(button);
    await flush();
    expect(screen.queryByTestId('bookmark-dialog')).toBeNull();
    expect(calls.at(-1)).toEqual({ cmd: 'bookmarks.removeCurrent', args: { bookId: 'b1' } });
    expect(useReaderViewStore.getState().toastMessage).toBe('Failed to delete bookmark');

    // The core reports the page unbookmarked: the button offers to add, and a failed add says so.
    act(() => useReaderViewStore.getState().setReaderBookmarks(state([row('m1')])));
    replies.set('bookmarks.add', () => Promise.resolve({ ok: false, error: { message: 'offline and disk full', code: 'internal' } }));
    fireEvent.click(screen.getByRole('button', { name: 'Add bookmark' }));
    fireEvent.keyDown(screen.getByPlaceholderText('Label (optional)'), { key: 'Enter' });
    await flush();
    expect(useReaderViewStore.getState().toastMessage).toBe('Failed to save bookmark');
  });
});

describe('the bookmark panel', () => {
  it('shows the empty state with the count', () => {
    render(<BookmarksPanel onClose={() => {}} />);
    expect(screen.getByRole('heading').textContent).toBe('Bookmarks (0)');
    expect(screen.getByText('No bookmarks yet')).toBeTruthy();
    expect(screen.getByText('Tap the bookmark icon while reading to save your place.')).toBeTruthy();
  });

  it('lists the entries as the core titles them, marks the current one, jumps and closes on a click, and deletes without jumping', async () => {
    act(() =>
      useReaderViewStore
        .getState()
        .setReaderBookmarks(state([row('m1'), row('m2', { title: 'Chapter two', excerpt: null, current: true, bookmark: { ...row('m2').bookmark, label: 'Chapter two', anchorText: null } })], 'm2')),
    );
    let closed = 0;
    render(<BookmarksPanel onClose={() => closed++} />);
    expect(screen.getByRole('heading').textContent).toBe('Bookmarks (2)');
    const items = document.querySelectorAll<HTMLElement>('.bookmarks-panel__item');
    const first = items[0]!;
    const second = items[1]!;
    expect([...items].map((i) => i.querySelector('.bookmarks-panel__title')?.textContent)).toEqual(['Page 40', 'Chapter two']);
    expect(first.querySelector('.bookmarks-panel__excerpt')?.textContent).toBe('It was late.');
    expect(second.querySelector('.bookmarks-panel__excerpt')).toBeNull();
    expect([...items].map((i) => i.classList.contains('is-current'))).toEqual([false, true]);
    expect(second.querySelector('svg')?.dataset.filled).toBe('true');
    expect(first.querySelector('.bookmarks-panel__date')?.textContent).toBe(new Date('2026-12-16T10:00:00.000Z').toLocaleDateString('en'));

    replies.set('bookmarks.delete', () => Promise.resolve({ ok: false, error: { message: 'disk full', code: 'internal' } }));
    fireEvent.click(first.querySelector('[data-action="delete"]')!);
    await flush();
    expect(commands()).toEqual(['bookmarks.delete']);
    expect(calls[0]!.args).toEqual({ bookmarkId: 'm1' });
    expect(closed).toBe(0);
    expect(useReaderViewStore.getState().toastMessage).toBe('Failed to delete bookmark');

    fireEvent.click(second);
    await flush();
    expect(calls.at(-1)).toEqual({ cmd: 'bookmarks.jump', args: { bookmarkId: 'm2' } });
    expect(closed).toBe(1);

    fireEvent.click(screen.getByTestId('bookmarks-panel'));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(closed).toBe(3);
  });
});
