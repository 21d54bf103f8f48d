import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../../bridge/bridge';
import type { ErrorCode, ReviewCard } from '../../bridge/commands.gen';
import { resetSpeechSupport } from '../../components/speech/TTSButton';
import { GENDER_COLORS } from '../../grammar/partsOfSpeech';
import { highlightContext, isCorrectAnswer, REFILL_MS } from './reviewSession';
import { cardGenderColor, ReviewScreen } from './ReviewScreen';

type Reply = { ok: true; result: unknown } | { ok: false; error: { message: string; code: ErrorCode; status?: number } };
let calls: { cmd: string; args: Record<string, unknown> }[];
let due: () => Reply;

const card = (id: string, word: string, extra: Partial<ReviewCard> = {}): ReviewCard => ({ id, word, baseForm: word, meaning: `${word} meaning`, language: 'de', posCategory: 'noun', ...extra });

beforeEach(() => {
  calls = [];
  due = () => ({ ok: true, result: [] });
  resetSpeechSupport();
  setTransport(async (cmd, args) => {
    calls.push({ cmd, args: args as Record<string, unknown> });
    if (cmd === 'review.fetch') return due();
    if (cmd === 'speech.supported') return { ok: true, result: false };
    return { ok: true, result: null };
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  setTransport(null);
});

function Where() {
  const location = useLocation();
  return <span data-testid="where">{location.pathname + location.search}</span>;
}

async function open(path = '/review') {
  render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route
          path="*"
          element={
            <>
              <ReviewScreen />
              <Where />
            </>
          }
        />
      </Routes>
    </MemoryRouter>,
  );
  await act(async () => {});
}

const fetches = () => calls.filter((c) => c.cmd === 'review.fetch').map((c) => c.args);
const grades = () => calls.filter((c) => c.cmd === 'review.grade').map((c) => c.args);

function gradeCard(index: number, label: string) {
  const cardEl = screen.getAllByTestId('review-card')[index]!;
  fireEvent.click(cardEl.querySelector('[data-testid=review-flip]')!);
  fireEvent.click([...cardEl.querySelectorAll('button')].find((b) => b.textContent === label)!);
}

describe('a review session', () => {
  it('shows two due entries at once; grading both "know" ends it with the counts', async () => {
    vi.useFakeTimers();
    due = () => ({ ok: true, result: [card('a', 'Haus'), card('b', 'Baum')] });
    await open();
    expect(screen.getAllByTestId('review-card')).toHaveLength(2);
    gradeCard(0, 'Know');
    gradeCard(1, 'Know');
    await act(async () => vi.advanceTimersByTime(REFILL_MS));
    expect(screen.getByTestId('review-stats').textContent).toBe("2 know · 0 fuzzy · 0 don't know");
    expect(grades().map((g) => g.grade)).toEqual(['know', 'know']);
    expect(calls.filter((c) => c.cmd === 'review.complete').map((c) => c.args)).toEqual([{ answered: 2, correct: 2 }]);
  });

  it('brings an unknown word back to its slot after 300 ms; three misses read "3/1" with a full bar', async () => {
    vi.useFakeTimers();
    due = () => ({ ok: true, result: [card('a', 'Haus')] });
    await open();
    expect(screen.getAllByTestId('review-card')).toHaveLength(1);
    for (let i = 0; i < 3; i++) {
      gradeCard(0, "Don't Know");
      // A second press while the card leaves does nothing.
      fireEvent.click([...screen.getAllByTestId('review-card')[0]!.querySelectorAll('button')].find((b) => b.textContent === "Don't Know")!);
      await act(async () => vi.advanceTimersByTime(REFILL_MS - 1));
      expect(screen.getAllByTestId('review-card')[0]!.style.opacity).toBe('0');
      await act(async () => vi.advanceTimersByTime(1));
      expect(screen.getAllByTestId('review-card')[0]!.style.opacity).toBe('');
    }
    expect(screen.getByTestId('review-progress').textContent).toBe('3/1');
    expect((document.querySelector('.review-progress__fill') as HTMLElement).style.width).toBe('100%');
    expect(grades()).toHaveLength(3);
  });

  it('sends only the category of the chosen filter, and starts again on each change', async () => {
    await open('/review?bookId=b1');
    fireEvent.click(screen.getByRole('button', { name: 'Adjective' }));
    await act(async () => {});
    expect(fetches()).toEqual([
      { bookId: 'b1', posCategory: null, showAll: false },
      { bookId: 'b1', posCategory: 'adjective', showAll: false },
    ]);
  });

  it('offers all words when none is due, and says so when there are none at all', async () => {
    await open('/review?bookId=b1');
    expect(screen.getByText('No words to review')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Show all marked words' }));
    await act(async () => {});
    expect(screen.getByTestId('where').textContent).toBe('/review?bookId=b1&showAll=1');
    expect(fetches().at(-1)).toEqual({ bookId: 'b1', posCategory: null, showAll: true });
    expect(screen.getByText('No words marked yet')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Show all marked words' })).toBeNull();
  });

  it('shows the fetch failure with Retry, and Back returns to the book', async () => {
    due = () => ({ ok: false, error: { message: 'Rate limit exceeded', code: 'unavailable', status: 429 } });
    await open('/review?bookId=b1');
    expect(screen.getByTestId('review-error').textContent).toBe('Rate limit exceeded');
    due = () => ({ ok: true, result: [card('a', 'Haus')] });
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await act(async () => {});
    expect(screen.getAllByTestId('review-card')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Back to shelf' }));
    expect(screen.getByTestId('where').textContent).toBe('/vocabulary/b1');
  });

  it('checks a spelled answer against the base form in any case, and shows the right form after a wrong one', async () => {
    due = () => ({ ok: true, result: [card('a', 'Häuser', { baseForm: 'Haus' }), card('b', 'Bäume', { baseForm: 'Baum' })] });
    await open();
    fireEvent.click(screen.getByRole('radio', { name: 'Spelling' }));
    const [first, second] = screen.getAllByTestId('review-card');
    fireEvent.change(first!.querySelector('input')!, { target: { value: '  hAUS ' } });
    fireEvent.click(first!.querySelector('button[type=submit]')!);
    fireEvent.change(second!.querySelector('input')!, { target: { value: 'Bäume' } });
    fireEvent.submit(second!.querySelector('form')!);
    expect([...first!.querySelectorAll('[data-testid=review-feedback] span')].map((s) => [s.className, s.textContent])).toEqual([['review-right', 'hAUS']]);
    expect([...second!.querySelectorAll('[data-testid=review-feedback] span')].map((s) => [s.className, s.textContent])).toEqual([
      ['review-wrong', 'Bäume'],
      ['review-right', 'Baum'],
    ]);
    expect(grades()).toEqual([]);  // a check does not grade by itself
    expect(first!.querySelectorAll('.review-grade')).toHaveLength(3);
  });

  it('shows a context as text, angle brackets included', async () => {
    due = () => ({ ok: true, result: [card('a', 'Haus', { context: 'Das <b>Haus</b> & der Garten.' })] });
    await open();
    const context = screen.getByTestId('review-context');
    expect(context.textContent).toBe('Das <b>Haus</b> & der Garten.');
    expect(context.querySelector('b')).toBeNull();
    expect(context.querySelector('strong')?.textContent).toBe('Haus');
  });
});

describe('the context snippet', () => {
  const text = (pieces: { text: string }[]) => pieces.map((p) => p.text).join('');
  it.each([
    ['120 characters: whole', `${'a'.repeat(58)} Haus ${'b'.repeat(56)}`, 'Haus', (s: string) => s === `${'a'.repeat(58)} Haus ${'b'.repeat(56)}`],
    ['121 characters with the word in the middle: ellipses at both ends', `${'a'.repeat(58)} Haus ${'b'.repeat(57)}`, 'Haus', (s: string) => s.startsWith('…') && s.endsWith('…') && s.length === 1 + 50 + 4 + 50 + 1],
    ['the word missing: from the start, its length plus 49', `${'x'.repeat(121)}`, 'Haus', (s: string) => s === `${'x'.repeat(53)}…`],
  ])('%s', (_name, context, word, holds) => {
    expect(holds(text(highlightContext(context, word)))).toBe(true);
  });
  it('marks every occurrence, letter case aside', () => {
    expect(highlightContext('haus und Haus', 'Haus').filter((p) => p.hit).map((p) => p.text)).toEqual(['haus', 'Haus']);
  });
});

describe('card rules', () => {
  it('looks a gender up as written: "le" is masculine, "Le" muted', () => {
    expect(cardGenderColor('le')).toBe(GENDER_COLORS.masculine);
    expect(cardGenderColor('Le')).toBe('var(--muted)');
  });
  it('accepts the base form, trimmed and in any case; the word when there is no base form', () => {
    expect(isCorrectAnswer(' DER kopf ', { word: 'Köpfe', baseForm: 'der Kopf' })).toBe(true);
    expect(isCorrectAnswer('köpfe', { word: 'Köpfe', baseForm: null })).toBe(true);
    expect(isCorrectAnswer('Kopf', { word: 'Köpfe', baseForm: 'der Kopf' })).toBe(false);
  });
});
