// The reader's word lookup: a tap selects the word and opens the popover in its loading state;
// the entry is shown only while its word is still the one selected, and so is the conjugation
// table the core finds for a verb afterwards. A failure closes the popover with a toast.
import { invoke, onEvent } from '../../../bridge/bridge';
import type { TFunction } from '../../../i18n/useLocaleStore';
import { handleLLMError, interfaceErrorDeps } from '../../../ai/llmErrors';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';
import { savedEntryAnnotation } from '../vocabulary/knownWords';

export interface LookupContext {
  /** The open book's language ("de" when it has none). */
  language: string;
  /** The reader's target language: the interface locale. */
  targetLang: string;
  t: TFunction;
}

export async function lookupWord(word: string, point: { x: number; y: number }, context: LookupContext, pageOffset: number | null = null): Promise<void> {
  const view = useReaderViewStore.getState();
  view.setSelectedWord(word, point, pageOffset);
  // A word saved in another book shows that entry at once.
  const known = view.markedWordsMap.has(word.toLowerCase()) ? undefined : view.knownWords.get(word);
  if (known) {
    view.setLookupResultFor(word, savedEntryAnnotation(word, known));
    return;
  }
  try {
    const entry = await invoke('lookup.word', { word, language: context.language, targetLang: context.targetLang });
    useReaderViewStore.getState().setLookupResultFor(word, entry);
  } catch (error) {
    // A lookup the user has moved on from (another word tapped, the popover closed) ends quietly.
    if (useReaderViewStore.getState().selectedWord?.toLowerCase() !== word.toLowerCase()) return;
    dismissLookup();
    await handleLLMError(
      error,
      interfaceErrorDeps(context.t, (text) => useReaderViewStore.getState().showToast(text), () => invoke('ai.configPlausible')),
      'toast.lookupFailed',
      'useLookup',
    );
  }
}

export function dismissLookup(): void {
  useReaderViewStore.getState().clearLookup();
}

/** A verb's entry with its conjugation table, found after the lookup answered. Returns the unsubscribe function. */
export function followLookupEnrichments(): () => void {
  return onEvent('lookup.enriched', ({ word, entry }) => useReaderViewStore.getState().setLookupResultFor(word, entry));
}
