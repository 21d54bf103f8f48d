import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { dispatchEvent, setTransport } from '../../bridge/bridge';
import { useBookPrefsStore, useReadingPrefsStore } from '../../preferences/usePreferenceStores';
import { DEFAULT } from '../../preferences/readingPreferences';
import type { ClassifiedParagraph, Page } from '../../bridge/commands.gen';
import { resetReaderSession, useReaderSessionStore } from '../../stores/useReaderSessionStore';
import { useReaderViewStore } from '../../stores/useReaderViewStore';
import { useThemeStore } from '../../stores/useThemeStore';
import { startProbeResponder } from './probeResponder';
import { entriesPerSide, progressPercent, ReaderView } from './ReaderView';
import { activeTocIndex } from './TocPanel';

let calls: { cmd: string; args: Record<string, unknown> }[];

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});

beforeEach(() => {
  calls = [];
  setTransport(async (cmd, args) => {
    calls.push({ cmd, args: args as Record<string, unknown> });
    return { ok: true, result: null };
  });
  resetReaderSession();
  useReaderViewStore.getState().reset();
  useReadingPrefsStore.setState({ prefs: { ...DEFAULT, fontSize: 20 }, status: 'ready' });
  useBookPrefsStore.setState({ bookId: 'b1', prefs: {}, status: 'ready' });
});
afterEach(() => setTransport(null));

const paragraphs: ClassifiedParagraph[] = [
  { type: 'heading', display: 'CHAPTER 1. Loomings.', pageDisplayStart: 0, prevIsHeading: false, hyphens: [] },
  { type: 'normal', display: 'Call me Ishmael.', pageDisplayStart: 20, prevIsHeading: true, hyphens: [] },
  { type: 'normal', display: 'Some years ago.', pageDisplayStart: 36, prevIsHeading: false, hyphens: [] },
];
const page: Page = { pageNumber: 3, rawStart: 0, rawEnd: 51, displayStart: 0, displayEnd: 51, displayText: paragraphs.map((p) => p.display).join(''), sentences: [] };

function showBook(language: string) {
  useReaderSessionStore.setState({
    book: { id: 'b1', userId: 'u1', title: 'Moby-Dick', language, createdAt: '2026-01-01', status: 'ready' },
    currentPage: page,
    classifiedParagraphs: paragraphs,
  });
  return render(<ReaderView />);
}

describe('reader view', () => {
  it('draws words as clickable spans in an English book, with a drop cap after the heading', () => {
    const { container } = showBook('en');
    const content = container.querySelector('.reader-content')!;
    expect(content.querySelector('h2.chapter-heading')?.textContent).toBe('CHAPTER 1. Loomings.');
    expect(content.querySelectorAll('p')[0]?.className).toBe('drop-cap');
    expect(content.querySelectorAll('p')[1]?.className).toBe('');
    const words = [...content.querySelectorAll('[data-interactive]')].map((w) => w.textContent);
    expect(words).toEqual(['Call', 'me', 'Ishmael', 'Some', 'years', 'ago']);
    fireEvent.click(content.querySelector('[data-interactive]')!, { clientX: 5, clientY: 6 });
    expect(useReaderViewStore.getState()).toMatchObject({ selectedWord: 'Call', lookupPosition: { x: 5, y: 6 } });
    expect((content as HTMLElement).style.fontSize).toBe('20px');
  });

  it('draws a Japanese book as plain text without clickable words', () => {
    const { container } = showBook('ja');
    expect(container.querySelector('.reader-content [data-interactive]')).toBeNull();
    expect(container.querySelector('.reader-content p')?.textContent).toBe('Call me Ishmael.');
  });

  it('tells the core its typography and that the probe area and preferences are ready', async () => {
    showBook('en');
    await act(async () => {});
    expect(calls).toEqual(
      expect.arrayContaining([
        { cmd: 'reader.setTypography', args: { fontSize: 20, fontFamily: '', theme: useThemeStore.getState().theme } },
        { cmd: 'reader.setPreferencesReady', args: { user: true, book: true } },
        { cmd: 'reader.setProbeMounted', args: { mounted: true } },
      ]),
    );
  });

  it('shows the skeleton until the preferences are ready, and a dash for a total not ready', () => {
    useBookPrefsStore.setState({ status: 'loading' });
    const { container } = showBook('en');
    expect(container.querySelector('.reader-skeleton')).not.toBeNull();
    expect(container.querySelector('.reader-content p')).toBeNull();
    expect(container.querySelector('.reader-header .page-indicator')?.textContent).toBe('3 / —');
    act(() => useBookPrefsStore.setState({ status: 'ready' }));
    expect(container.querySelector('.reader-skeleton')).toBeNull();
  });

  it('the page field navigates to a typed number and closes on letters without navigating', async () => {
    const { container } = showBook('en');
    const open = () => fireEvent.click(container.querySelector('.reader-header .page-indicator')!);
    open();
    let field = screen.getAllByRole('textbox')[0] as HTMLInputElement;
    expect(field.value).toBe('3');
    fireEvent.change(field, { target: { value: 'abc' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(container.querySelector('.page-indicator__field')).toBeNull();
    open();
    field = screen.getAllByRole('textbox')[0] as HTMLInputElement;
    field.value = '12x';
    await act(async () => fireEvent.keyDown(field, { key: 'Enter' }));
    expect(calls.filter((c) => c.cmd === 'reader.goToPage')).toEqual([{ cmd: 'reader.goToPage', args: { pageNumber: 12 } }]);
  });

  it('the font-size buttons write the book size and stop at 28', () => {
    useReadingPrefsStore.setState({ prefs: { ...DEFAULT, fontSize: 28 } });
    const { container } = showBook('en');
    const plus = container.querySelector<HTMLButtonElement>('.reader-header .font-size__plus')!;
    expect(plus.disabled).toBe(true);
    fireEvent.click(container.querySelector('.reader-header .font-size__minus')!);
    expect(useBookPrefsStore.getState().prefs).toEqual({ fontSize: 27 });
    expect(useReadingPrefsStore.getState().prefs.fontSize).toBe(28);
  });

  it('hides the vocabulary item of the reader menu for a book that is not interactive', () => {
    const { container } = showBook('es');
    fireEvent.click(container.querySelector('.reader-menu__button')!);
    const items = [...container.querySelectorAll('.reader-menu__item')].map((i) => i.getAttribute('data-action'));
    expect(items).toEqual(['toc', 'bookmarks', 'notes']);
  });
});

describe('page-render probe', () => {
  it('draws the candidate pages into the probe area and answers how many steps fit', async () => {
    showBook('en');
    const probe = document.querySelector<HTMLElement>('.reader-probe')!;
    Object.defineProperty(probe, 'clientHeight', { configurable: true, value: 664 });
    const text = probe.querySelector<HTMLElement>('.reader-probe-content')!;
    // 16 px per drawn character: the heading and the first paragraph fit 600 px, the second does not.
    Object.defineProperty(text, 'scrollHeight', { configurable: true, get: () => (text.textContent ?? '').length * 16 });
    const stop = startProbeResponder();
    try {
      await act(async () => {
        dispatchEvent({ event: 'reader.probe', data: { requestId: 7, base: [], steps: [{ keep: 0, add: paragraphs.slice(1, 2) }] } });
        await new Promise((r) => setTimeout(r, 0));
      });
      expect(text.textContent).toBe('Call me Ishmael.');
      expect(text.querySelector('[data-interactive]')).toBeNull();
      const steps = paragraphs.map((p, i) => ({ keep: i, add: [p] }));
      await act(async () => {
        dispatchEvent({ event: 'reader.probe', data: { requestId: 8, base: [], steps } });
        await new Promise((r) => setTimeout(r, 0));
      });
      expect(calls.filter((c) => c.cmd === 'reader.probeResult').map((c) => c.args)).toEqual([
        { requestId: 7, fitCount: 1, contentHeight: 256, availableHeight: 600 },
        { requestId: 8, fitCount: 2, contentHeight: 576, availableHeight: 600 },
      ]);
    } finally {
      stop();
    }
  });
});

describe('view rules', () => {
  it.each([
    [null, null],
    [{ stage: 'classify' as const, done: 1, total: 2, percent: 37.4 }, 37],
    [{ stage: 'paginate' as const, done: 3, total: 2, percent: 130 }, 100],
    [{ stage: 'sanitize' as const, done: 0, total: 0, percent: -5 }, 0],
  ])('progress %j shows %s %', (progress, percent) => {
    expect(progressPercent(progress)).toBe(percent);
  });

  it('holds at most ten margin entries per side at 400 px', () => {
    expect(entriesPerSide(400)).toBe(10);
    expect(entriesPerSide(20)).toBe(1);
  });

  it('marks the last contents entry not after the current page as active', () => {
    const index = [1, 2, 3, 4, 5].map((n) => ({ pageNumber: n, firstSentenceIdx: (n - 1) * 10, rawStart: 0 }));
    const toc = [
      { title: 'One', level: 1, sentenceIndex: 25 },
      { title: 'Two', level: 1, sentenceIndex: 41 },
    ];
    expect(activeTocIndex(toc, index, 1)).toBe(-1);
    expect(activeTocIndex(toc, index, 2)).toBe(-1);
    expect(activeTocIndex(toc, index, 3)).toBe(0);
    expect(activeTocIndex(toc, index, 5)).toBe(1);
  });
});
