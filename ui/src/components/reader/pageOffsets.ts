// Offsets on the page shown: page display offsets to the book's raw offsets, and the page of
// a sentence in the page index.
import type { Page, PageIndexEntry, PageSentence } from '../../bridge/commands.gen';

const displayEnd = (s: PageSentence) => s.displayStart + s.displayText.length;
const rawEnd = (s: PageSentence) => s.rawStart + s.rawText.length;

/** The sentence whose display range holds the book display offset, or undefined. */
export function sentenceContainingDisplay(sentences: readonly PageSentence[], offset: number): PageSentence | undefined {
  let lo = 0;
  let hi = sentences.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (displayEnd(sentences[mid]!) > offset) hi = mid;
    else lo = mid + 1;
  }
  const found = sentences[lo];
  return found && found.displayStart <= offset ? found : undefined;
}

export function sentenceDisplayToBookRaw(s: PageSentence, local: number): number {
  if (local <= 0) return s.rawStart;
  if (local >= s.displayText.length) return rawEnd(s);
  const mapped = s.displayToRaw[local];
  return s.rawStart + (mapped ?? s.rawText.length);
}

export function pageDisplayToRaw(page: Page, d: number): number {
  if (d <= 0) return page.rawStart;
  if (d >= page.displayText.length) return page.rawEnd;
  const sentence = sentenceContainingDisplay(page.sentences, page.displayStart + d);
  if (!sentence) return page.rawEnd;
  return sentenceDisplayToBookRaw(sentence, page.displayStart + d - sentence.displayStart);
}

/** The page whose first sentence is the last one not after k (1 for an empty index or k ≤ 0). */
export function pageBySentenceIdx(index: readonly PageIndexEntry[] | null, k: number): number {
  if (!index || index.length === 0 || k <= 0) return 1;
  let lo = 0;
  let hi = index.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (index[mid]!.firstSentenceIdx <= k) lo = mid + 1;
    else hi = mid;
  }
  return Math.max(1, lo);
}
