// Sentence analysis: the selection grows to the sentence that holds it, one AI request breaks it
// into sentences with their words, structure and translation. Each analysis carries a token: an
// answer (or failure) counts only while its analysis is the current one, so a late answer never
// fills or closes the panel of a newer analysis or one the user has closed.
import { invoke } from '../../../bridge/bridge';
import type { Page } from '../../../bridge/commands.gen';
import { handleLLMError, interfaceErrorDeps } from '../../../ai/llmErrors';
import type { TFunction } from '../../../i18n/useLocaleStore';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';
import type { RawRange } from '../selectionMapping';

export interface AnalysisContext {
  /** The open book's language ("de" when it has none). */
  language: string;
  /** The reader's target language: the interface locale. */
  targetLang: string;
  t: TFunction;
}

/**
 * The text to analyse: the page's sentence that holds the selection's raw range, trimmed; the
 * selection itself when it crosses a sentence boundary or no sentence of the page holds it.
 */
export function analysisText(selection: string, range: RawRange | null, page: Page | null): string {
  if (range && page) {
    const sentence = page.sentences.find((s) => s.rawStart <= range.rawStart && range.rawEnd <= s.rawStart + s.rawText.length);
    if (sentence) {
      const text = sentence.displayText.trim();
      if (text) return text;
    }
  }
  return selection;
}

export async function analyzeSelection(selection: string, range: RawRange | null, page: Page | null, context: AnalysisContext): Promise<void> {
  const text = analysisText(selection, range, page);
  const token = useReaderViewStore.getState().startAnalysis(text);
  try {
    const analysis = await invoke('ai.analyze', { text, language: context.language, targetLang: context.targetLang });
    useReaderViewStore.getState().setAnalysisResultsFor(token, analysis.sentences);
  } catch (error) {
    if (useReaderViewStore.getState().analysisToken !== token) return;
    useReaderViewStore.getState().dismissAnalysis();
    await handleLLMError(
      error,
      interfaceErrorDeps(context.t, (message) => useReaderViewStore.getState().showToast(message), () => invoke('ai.configPlausible')),
      'toast.analysisFailed',
      'analysis',
    );
  }
}

export function dismissAnalysis(): void {
  useReaderViewStore.getState().dismissAnalysis();
}
