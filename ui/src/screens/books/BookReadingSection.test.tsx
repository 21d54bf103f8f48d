import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTransport } from '../../bridge/bridge';
import { DEFAULT } from '../../preferences/readingPreferences';
import { useBookPrefsStore, useReadingPrefsStore } from '../../preferences/usePreferenceStores';
import { BookReadingSection } from './BookReadingSection';

let failGet: boolean;

beforeEach(() => {
  failGet = true;
  setTransport(async (cmd) => {
    if (cmd === 'bookSettings.get') {
      if (failGet) return { ok: false, error: { message: 'database is locked', code: 'internal' } };
      return { ok: true, result: { prefs: { fontSize: 22 }, book: { title: 'Alice', language: 'en' } } };
    }
    return { ok: true, result: null };
  });
  useReadingPrefsStore.setState({ prefs: DEFAULT, status: 'ready' });
  useBookPrefsStore.setState({ bookId: null, prefs: {}, status: 'idle', error: null });
});
afterEach(() => setTransport(null));

describe('book reading settings', () => {
  it('a failed load shows why and a retry instead of the placeholder, and the retry brings the controls', async () => {
    render(<BookReadingSection bookId="b1" title="Alice" language="en" />);
    const banner = await screen.findByTestId('book-reading-failed');
    expect(banner.textContent).toContain('Something went wrong');
    expect(screen.queryByTestId('book-font-size')).toBeNull();

    failGet = false;
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(((await screen.findByTestId('book-font-size')) as HTMLInputElement).value).toBe('22');
    expect(screen.queryByTestId('book-reading-failed')).toBeNull();
  });
});
