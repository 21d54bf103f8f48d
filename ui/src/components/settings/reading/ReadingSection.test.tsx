// The reading controls in both scopes, over a bridge that answers from a small fixture.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTransport } from '../../../bridge/bridge';
import type { ReadingLanguage } from '../../../bridge/commands.gen';
import { DEFAULT } from '../../../preferences/readingPreferences';
import { useBookPrefsStore, useReadingPrefsStore } from '../../../preferences/usePreferenceStores';
import { AddLanguageDialog } from '../AddLanguageDialog';
import { resetReadingLanguagesForTests } from './readingLanguages';
import { ReadingSection } from './ReadingSection';

const lang = (id: string, displayName: string, pinned: boolean, subsets = ['latin']): ReadingLanguage => ({
  id, displayName, subsets, previewText: `Preview ${id}`, pinned,
});
const LANGUAGES = [lang('en', 'English', true), lang('ja', '日本語', true, ['japanese']), lang('de', 'Deutsch', true), lang('cs', 'Čeština', false), lang('ru', 'Русский', false, ['cyrillic'])];

let failGet: boolean;

beforeEach(() => {
  failGet = true;
  resetReadingLanguagesForTests();
  setTransport(async (cmd) => {
    if (cmd === 'preferences.languages') return { ok: true, result: LANGUAGES };
    if (cmd === 'bookSettings.get') {
      if (failGet) return { ok: false, error: { message: 'database is locked', code: 'internal' } };
      return { ok: true, result: { prefs: { fontSize: 22 }, book: { title: 'Alice', language: 'en' } } };
    }
    return { ok: true, result: null };
  });
  useReadingPrefsStore.setState({ prefs: DEFAULT, status: 'ready' });
  useBookPrefsStore.setState({ bookId: null, prefs: {}, status: 'idle', error: null });
});
afterEach(() => {
  cleanup();
  setTransport(null);
});

const settle = () => act(async () => void (await new Promise((resolve) => setTimeout(resolve, 0))));

describe('reading settings of one book', () => {
  it('a failed load shows why and a retry instead of the placeholder, and the retry brings the controls', async () => {
    render(<ReadingSection scope="book" bookId="b1" title="Alice" language="en" />);
    const banner = await screen.findByTestId('book-reading-failed');
    expect(banner.textContent).toContain('Something went wrong');
    expect(screen.queryByTestId('font-size-range')).toBeNull();

    failGet = false;
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(((await screen.findByTestId('font-size-range')) as HTMLInputElement).value).toBe('22');
    expect(screen.queryByTestId('book-reading-failed')).toBeNull();
    // Only the book's language is offered, as an override to add.
    expect(screen.getByRole('button', { name: 'Use a custom font for this book' })).toBeTruthy();
  });
});

describe('the user reading defaults', () => {
  it('adds a language from the dialog with the default font and removes it again', async () => {
    render(<ReadingSection scope="user" />);
    await settle();
    const fonts = screen.getByTestId('reading-fonts');
    fireEvent.click(within(fonts).getByRole('button', { name: /Choose a font for each language/ }));
    fireEvent.click(within(fonts).getByRole('button', { name: /Add language/ }));

    const dialog = screen.getByTestId('add-language-dialog');
    // Pinned first, then a divider, then the rest.
    expect([...dialog.querySelectorAll('li')].map((li) => li.textContent || '|')).toEqual(['English', '日本語', 'Deutsch', '|', 'Čeština', 'Русский']);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Русский' }));
    expect(screen.queryByTestId('add-language-dialog')).toBeNull();
    expect(useReadingPrefsStore.getState().prefs.fontPerLanguage).toEqual({ ru: 'eb-garamond' });

    // The row offers only fonts that cover the language, each drawn in its own face.
    const row = fonts.querySelector('[data-language=ru]') as HTMLElement;
    expect(within(row).getByText('Preview ru')).toBeTruthy();
    fireEvent.click(within(row).getByRole('button', { name: 'Font' }));
    const options = [...row.querySelectorAll<HTMLButtonElement>('[data-font]')];
    expect(options.map((o) => o.dataset.font)).not.toContain('crimson-pro'); // no Cyrillic
    expect(options.find((o) => o.dataset.font === 'literata')?.style.fontFamily).toContain('Literata Variable');
    fireEvent.click(options.find((o) => o.dataset.font === 'literata')!);
    expect(useReadingPrefsStore.getState().prefs.fontPerLanguage).toEqual({ ru: 'literata' });
    expect(row.querySelector('[data-font]')).toBeNull(); // the choice closed the menu

    fireEvent.click(within(row).getByRole('button', { name: 'Remove' }));
    expect(useReadingPrefsStore.getState().prefs.fontPerLanguage).toEqual({});
  });

  it('the dialog leaves out configured languages and shows no divider when no pinned one is left', () => {
    const { rerender } = render(<AddLanguageDialog languages={LANGUAGES} excluded={['en', 'ja', 'de']} onPick={() => {}} onCancel={() => {}} />);
    const dialog = screen.getByTestId('add-language-dialog');
    expect(dialog.querySelector('.add-language__divider')).toBeNull();
    expect([...dialog.querySelectorAll('li')].map((li) => li.textContent)).toEqual(['Čeština', 'Русский']);
    rerender(<AddLanguageDialog languages={LANGUAGES} excluded={LANGUAGES.map((l) => l.id)} onPick={() => {}} onCancel={() => {}} />);
    expect(dialog.textContent).toContain('All supported languages already have a font.');
  });

  it('writes the default size and colours, and a reset clears a colour', async () => {
    useReadingPrefsStore.setState({ prefs: { ...DEFAULT, readerBgColorLight: '#abc' }, status: 'ready' });
    render(<ReadingSection scope="user" />);
    await settle();
    fireEvent.change(screen.getByTestId('font-size-range'), { target: { value: '24' } });
    expect(useReadingPrefsStore.getState().prefs.fontSize).toBe(24);
    const light = screen.getByTestId('reading-background').querySelector('[data-side=light]') as HTMLElement;
    expect((light.querySelector('input[type=color]') as HTMLInputElement).value).toBe('#aabbcc');
    fireEvent.click(within(light).getByRole('button', { name: 'Reset' }));
    expect(useReadingPrefsStore.getState().prefs.readerBgColorLight).toBeNull();
    expect(within(light).getByText('—')).toBeTruthy();
  });
});
