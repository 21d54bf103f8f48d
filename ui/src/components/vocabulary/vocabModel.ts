// The vocabulary screens' pure rules: the card initial and its colour, the drill's answer test
// and the keys of its answers.
import type { VocabularyEntry } from '../../bridge/commands.gen';
import { getBookInitial } from '../library/shelfModel';

/** The colours of a vocabulary book card's initial; the letter picks one. */
export const LETTER_COLORS: readonly string[] = [
  '#b06888', '#7a9a65', '#a88a50', '#8a6878', '#6a8daa', '#c08050', '#7b68a0', '#5b8a6a',
  '#c07068', '#6a7aa0', '#a0805a', '#8a6090', '#5a8a80', '#b08060', '#7a6a90', '#6a9a70',
];

/** The colour of an initial: its first UTF-16 unit, lower-cased, modulo 16. */
export function letterColor(initial: string): string {
  const unit = initial.toLowerCase().charCodeAt(0);
  return LETTER_COLORS[(Number.isNaN(unit) ? 0 : unit) % LETTER_COLORS.length]!;
}

// Han (with its extensions and compatibility forms), kana, Hangul and the CJK punctuation block.
const CJK = /[\u2e80-\u2fdf\u3000-\u30ff\u3100-\u31ff\u3400-\u4dbf\u4e00-\u9fff\uac00-\ud7af\uf900-\ufaff\uff66-\uff9f\u{20000}-\u{3134f}]/u;

export function isCjk(character: string): boolean {
  return CJK.test(character);
}

/** The card's initial, and whether it is drawn in the CJK face. */
export function cardInitial(title: string | null | undefined): { initial: string; cjk: boolean } {
  const initial = getBookInitial(title);
  return { initial, cjk: isCjk(initial) };
}

/** What every vocabulary view shows for an entry: the base form when there is one, else the word. */
export function displayWord(entry: Pick<VocabularyEntry, 'baseForm' | 'word'>): string {
  return entry.baseForm ? entry.baseForm : entry.word;
}

/** An answer of the drills is right when it equals the expected form, trimmed and in any case. */
export function isRightAnswer(input: string, expected: string): boolean {
  return input.trim().toLowerCase() === expected.toLowerCase();
}

/** The drill key of a conjugation cell (tense and person) or of the compound-past line. */
export function cellKey(entryId: string, tense: number | 'perfekt', person = 0): string {
  return tense === 'perfekt' ? `${entryId}#perfekt` : `${entryId}#${tense}.${person}`;
}
