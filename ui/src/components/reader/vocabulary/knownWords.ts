// Words saved in other books, recognised on the page shown: the core matches the page's words
// (by spelling or lemma) against the user's saved words of the book's language, and the page
// marks them in a quieter style than the words saved in this book. Tapping one shows the saved
// entry at once, with the book and page it came from.
import { useEffect } from 'react';
import { invoke } from '../../../bridge/bridge';
import type { ClassifiedParagraph, KnownWord, WordAnnotation } from '../../../bridge/commands.gen';
import { clientLogger } from '../../../logging/clientLogger';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';
import { isWordToken, tokenize } from '../wordTokens';

/** The distinct words of the page, as written, in page order. */
export function pageWords(paragraphs: readonly ClassifiedParagraph[]): string[] {
  const seen = new Set<string>();
  for (const paragraph of paragraphs) for (const token of tokenize(paragraph.display)) if (isWordToken(token)) seen.add(token);
  return [...seen];
}

/** Asks for the page's known words whenever the page (or the book's own marks) change. */
export function useKnownWords(bookId: string | null, language: string | null, paragraphs: readonly ClassifiedParagraph[]): void {
  const marked = useReaderViewStore((s) => s.markedWordsMap);
  useEffect(() => {
    const words = bookId && language ? pageWords(paragraphs) : [];
    if (!bookId || !language || words.length === 0) {
      useReaderViewStore.setState({ knownWords: new Map() });
      return;
    }
    let live = true;
    invoke('vocabulary.knownWords', { bookId, language, words })
      .then((known) => live && useReaderViewStore.setState({ knownWords: new Map(known.map((k) => [k.word, k])) }))
      .catch((error: unknown) => clientLogger.warn('[useKnownWords] failed', { bookId, error: String(error) }));
    return () => {
      live = false;
    };
  }, [bookId, language, paragraphs, marked]);
}

/** The saved entry as the popover shows an entry. */
export function savedEntryAnnotation(word: string, known: KnownWord): WordAnnotation {
  const { entry } = known;
  return {
    word,
    base: entry.baseForm ?? entry.word,
    pos: entry.pos ?? '',
    posCategory: entry.posCategory ?? 'other',
    meaning: entry.meaning ?? '',
    nounInfo: entry.nounInfo ?? null,
    verbTable: entry.verbTable ?? null,
    contextTranslation: null,
    source: null,
  };
}
