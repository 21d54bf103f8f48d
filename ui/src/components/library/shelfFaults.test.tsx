// Two small faults of the shelf and the book settings page, each shown by a user's gesture.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../../bridge/bridge';
import type { BookDetails, BookSummary } from '../../bridge/commands.gen';
import { BookSettingsScreen } from '../../screens/books/BookSettingsScreen';
import { useReaderViewStore } from '../../stores/useReaderViewStore';
import { BookCard } from './BookCard';

afterEach(() => setTransport(null));

const summary: BookSummary = {
  id: 'b1', userId: 'u1', title: 'Alice', author: null, language: 'en', createdAt: '2026-01-01T00:00:00Z',
  coverUrl: null, progressRatio: 0, rawStart: null, lastReadAt: null, status: 'ready', library: 'local', prefs: null,
};

function Where() {
  return <p data-testid="where">{useLocation().pathname}</p>;
}

describe('a book card on a narrow shelf', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('opens the book on the tap that follows a long press whose release made no click', () => {
    const onContextMenu = vi.fn();
    render(
      <MemoryRouter initialEntries={['/']}>
        <Routes>
          <Route
            path="*"
            element={
              <>
                <BookCard book={summary} paper narrow onRename={() => {}} onDelete={() => {}} onContextMenu={onContextMenu} editing={false} setEditing={() => {}} />
                <Where />
              </>
            }
          />
        </Routes>
      </MemoryRouter>,
    );
    const card = screen.getByTestId('book-card');
    fireEvent.pointerDown(card, { pointerType: 'touch', clientX: 10, clientY: 10 });
    act(() => void vi.advanceTimersByTime(600));
    expect(onContextMenu).toHaveBeenCalledOnce();
    fireEvent.pointerUp(card, { pointerType: 'touch' }); // the menu took the release: no click

    fireEvent.pointerDown(card, { pointerType: 'touch', clientX: 10, clientY: 10 });
    fireEvent.pointerUp(card, { pointerType: 'touch' });
    fireEvent.click(card.querySelector('a.lib-card__link')!);
    expect(screen.getByTestId('where').textContent).toBe('/read/b1');
  });
});

describe('the ISBN field', () => {
  it('refuses an invalid ISBN with one toast when Enter is followed by leaving the field', async () => {
    const details: BookDetails = {
      id: 'b1', userId: 'u1', title: 'Alice', author: null, language: 'en', createdAt: '2026-01-01T00:00:00Z', coverUrl: null,
      contentHash: null, status: 'ready', isbn: null, isbn13: null, isbnSource: null, publisher: null, publishedYear: null, subjects: null,
    };
    setTransport(async (cmd) => {
      if (cmd === 'library.bookMetadata') return { ok: true, result: details };
      if (cmd === 'bookSettings.get') return { ok: true, result: { prefs: {}, book: { title: 'Alice', language: 'en' } } };
      return { ok: true, result: null }; // library.parseIsbn: not an ISBN
    });
    const toasts: string[] = [];
    useReaderViewStore.setState({ showToast: (message: string) => void toasts.push(message) });
    render(
      <MemoryRouter initialEntries={['/books/b1/settings']}>
        <Routes>
          <Route path="/books/:bookId/settings" element={<BookSettingsScreen />} />
        </Routes>
      </MemoryRouter>,
    );
    const field = (await screen.findByTestId('field-isbn')) as HTMLInputElement;
    fireEvent.change(field, { target: { value: '0306406153' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    fireEvent.blur(field);
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 20));
    });
    expect(toasts).toHaveLength(1);
    expect(toasts[0]).toMatch(/^Invalid ISBN/);
  });
});
