// A review session: the due entries fetched for a filter, two card slots, the queue of entries
// still to show (unknown words go back to its end), the grade counters and the mode. The cloud
// schedules; the session only sends one grade per answer without waiting for it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../../bridge/bridge';
import type { ReviewCard, ReviewGrade } from '../../bridge/commands.gen';
import { clientLogger } from '../../logging/clientLogger';

export type ReviewMode = 'flashcard' | 'drill' | 'dictation';
export const REVIEW_MODES: readonly ReviewMode[] = ['flashcard', 'drill', 'dictation'];

export const POS_FILTERS = [
  { key: 'all', label: 'review.allPOS', category: null },
  { key: 'noun', label: 'review.filterNoun', category: 'noun' },
  { key: 'verb', label: 'review.filterVerb', category: 'verb' },
  { key: 'adj', label: 'review.filterAdj', category: 'adjective' },
] as const;
export type POSFilterKey = (typeof POS_FILTERS)[number]['key'];

/** How long a graded card takes to leave before the next one takes its slot. */
export const REFILL_MS = 300;

export interface FetchParams {
  bookId: string | null;
  posFilter: POSFilterKey;
  showAll: boolean;
}

export interface CardSlot {
  entry: ReviewCard;
  isFlipped: boolean;
  drillAnswers: { word?: string };
  drillChecked: boolean;
  exitDir: 'left' | 'right' | null;
  /** Tells one showing of a card from the next (the same entry may come back to its slot). */
  serial: number;
}

export interface ReviewStats {
  know: number;
  fuzzy: number;
  dontKnow: number;
}

export interface ReviewSessionState {
  loading: boolean;
  error: string | null;
  stats: ReviewStats;
  done: boolean;
  totalCount: number;
  globalMode: ReviewMode;
  slots: [CardSlot | null, CardSlot | null];
  queue: ReviewCard[];
}

let showings = 0;
const freshSlot = (entry: ReviewCard | undefined): CardSlot | null =>
  entry ? { entry, isFlipped: false, drillAnswers: {}, drillChecked: false, exitDir: null, serial: ++showings } : null;

const noStats = (): ReviewStats => ({ know: 0, fuzzy: 0, dontKnow: 0 });

export const initialSession = (): ReviewSessionState => ({
  loading: true,
  error: null,
  stats: noStats(),
  done: false,
  totalCount: 0,
  globalMode: 'flashcard',
  slots: [null, null],
  queue: [],
});

/** The word a check and the speak buttons use: the base form, else the word. */
export function answerOf(entry: Pick<ReviewCard, 'word' | 'baseForm'>): string {
  return entry.baseForm || entry.word;
}

/** The typed answer, trimmed and in any letter case, against the base form (the word when there is none). */
export function isCorrectAnswer(typed: string, entry: Pick<ReviewCard, 'word' | 'baseForm'>): boolean {
  return typed.trim().toLowerCase() === answerOf(entry).toLowerCase();
}

/** Reviewed answers over the fetched total, at most 100 %; 0 without entries. */
export function progressPercent(stats: ReviewStats, totalCount: number): number {
  if (totalCount === 0) return 0;
  return Math.min(100, ((stats.know + stats.fuzzy + stats.dontKnow) / totalCount) * 100);
}

export interface ContextPiece {
  text: string;
  hit: boolean;
}

/**
 * The context as the card shows it: whole up to 120 characters; otherwise 50 characters either
 * side of the word's first occurrence (from the start, the word's length plus 49, when it does
 * not occur), with ellipses where text was cut. Pieces mark every occurrence of the word.
 */
export function highlightContext(context: string, word: string): ContextPiece[] {
  let snippet = context;
  if (context.length > 120) {
    const lower = context.toLowerCase();
    const at = word ? lower.indexOf(word.toLowerCase()) : -1;
    const [from, to] = at >= 0 ? [Math.max(0, at - 50), Math.min(context.length, at + word.length + 50)] : [0, Math.min(context.length, word.length + 49)];
    snippet = `${from > 0 ? '…' : ''}${context.slice(from, to)}${to < context.length ? '…' : ''}`;
  }
  if (!word) return [{ text: snippet, hit: false }];
  const pieces: ContextPiece[] = [];
  const lower = snippet.toLowerCase();
  const needle = word.toLowerCase();
  let start = 0;
  for (let at = lower.indexOf(needle); at >= 0; at = lower.indexOf(needle, at + needle.length)) {
    if (at > start) pieces.push({ text: snippet.slice(start, at), hit: false });
    pieces.push({ text: snippet.slice(at, at + needle.length), hit: true });
    start = at + needle.length;
  }
  if (start < snippet.length) pieces.push({ text: snippet.slice(start), hit: false });
  return pieces;
}

export function useReviewSession(params: FetchParams) {
  const [state, setState] = useState<ReviewSessionState>(initialSession);
  const stateRef = useRef(state);
  stateRef.current = state;
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  const generation = useRef(0);
  const completed = useRef(false);

  const apply = useCallback((next: ReviewSessionState) => {
    stateRef.current = next;
    setState(next);
  }, []);

  const loadEntries = useCallback(async () => {
    const session = ++generation.current;
    timers.current.forEach(clearTimeout);
    timers.current = [];
    completed.current = false;
    apply({ ...initialSession(), globalMode: stateRef.current.globalMode });
    const category = POS_FILTERS.find((f) => f.key === params.posFilter)?.category ?? null;
    try {
      const entries = await invoke('review.fetch', { bookId: params.bookId, posCategory: category, showAll: params.showAll });
      if (session !== generation.current) return;
      apply({
        ...stateRef.current,
        loading: false,
        totalCount: entries.length,
        slots: [freshSlot(entries[0]), freshSlot(entries[1])],
        queue: entries.slice(2),
        done: false,
        stats: noStats(),
      });
    } catch (error) {
      if (session !== generation.current) return;
      apply({ ...stateRef.current, loading: false, error: error instanceof Error && error.message ? error.message : 'Network error' });
    }
  }, [apply, params.bookId, params.posFilter, params.showAll]);

  useEffect(() => {
    void loadEntries();
    return () => {
      ++generation.current;
      timers.current.forEach(clearTimeout);
      timers.current = [];
    };
  }, [loadEntries]);

  const updateSlot = useCallback(
    (index: 0 | 1, changes: Partial<Omit<CardSlot, 'entry' | 'serial'>>) => {
      const slot = stateRef.current.slots[index];
      if (!slot) return;
      const slots = [...stateRef.current.slots] as ReviewSessionState['slots'];
      slots[index] = { ...slot, ...changes };
      apply({ ...stateRef.current, slots });
    },
    [apply],
  );

  const submitReview = useCallback(
    (index: 0 | 1, grade: ReviewGrade) => {
      const current = stateRef.current;
      const slot = current.slots[index];
      if (!slot || slot.exitDir) return;
      const stats = { ...current.stats };
      if (grade === 'know') stats.know += 1;
      else if (grade === 'fuzzy') stats.fuzzy += 1;
      else stats.dontKnow += 1;
      invoke('review.grade', { entryId: slot.entry.id, grade }).catch((error: unknown) =>
        clientLogger.warn('[reviewSession] grade failed', { entryId: slot.entry.id, error: String(error) }),
      );
      const queue = grade === 'dont_know' ? [...current.queue, slot.entry] : current.queue;
      const slots = [...current.slots] as ReviewSessionState['slots'];
      slots[index] = { ...slot, exitDir: grade === 'dont_know' ? 'left' : 'right' };
      apply({ ...current, stats, queue, slots });
      const session = generation.current;
      timers.current.push(
        setTimeout(() => {
          if (session !== generation.current) return;
          const now = stateRef.current;
          const [next, ...rest] = now.queue;
          const refilled = [...now.slots] as ReviewSessionState['slots'];
          refilled[index] = freshSlot(next);
          const done = !refilled[0] && !refilled[1];
          apply({ ...now, slots: refilled, queue: rest, done });
          if (done && !completed.current) {
            completed.current = true;
            const s = now.stats;
            void invoke('review.complete', { answered: s.know + s.fuzzy + s.dontKnow, correct: s.know + s.fuzzy }).catch(() => {});
          }
        }, REFILL_MS),
      );
    },
    [apply],
  );

  const switchMode = useCallback(
    (mode: ReviewMode) => {
      const slots = stateRef.current.slots.map((slot) => (slot ? { ...slot, isFlipped: false, drillAnswers: {}, drillChecked: false } : null)) as ReviewSessionState['slots'];
      apply({ ...stateRef.current, globalMode: mode, slots });
    },
    [apply],
  );

  return { ...state, loadEntries, updateSlot, submitReview, switchMode };
}
