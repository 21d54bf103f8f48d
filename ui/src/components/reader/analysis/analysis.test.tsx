import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../../../bridge/bridge';
import type { ErrorCode, Page, PageSentence, SentenceAnalysis } from '../../../bridge/commands.gen';
import { tWithMessages } from '../../../i18n/messages';
import type { TFunction } from '../../../i18n/useLocaleStore';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';
import { resetSpeechSupport } from '../../speech/TTSButton';
import { AnalysisPanel, foldedStructure } from './AnalysisPanel';
import { analysisText, analyzeSelection } from './analysisActions';

const t: TFunction = (key, params) => tWithMessages('en', key, params);
const context = { language: 'de', targetLang: 'en', t };

type Reply = { ok: true; result: unknown } | { ok: false; error: { message: string; code: ErrorCode } };
let calls: { cmd: string; args: Record<string, unknown> }[];
let pending: ((reply: Reply) => void)[];
let speechSupported: boolean;

beforeEach(() => {
  calls = [];
  pending = [];
  speechSupported = false;
  resetSpeechSupport();
  useReaderViewStore.getState().reset();
  setTransport((cmd, args) => {
    calls.push({ cmd, args: args as Record<string, unknown> });
    if (cmd === 'ai.analyze') return new Promise((resolve) => pending.push(resolve));
    if (cmd === 'speech.supported') return Promise.resolve({ ok: true, result: speechSupported });
    if (cmd === 'speech.speak') return new Promise(() => {});
    return Promise.resolve({ ok: true, result: false });
  });
});
afterEach(() => {
  cleanup();
  setTransport(null);
});

// "Der Hund schläft. Die Katze schläft auch." — the page's two sentences, raw and display alike.
function sentence(idx: number, rawStart: number, text: string): PageSentence {
  return { contentHash: 'h', sentenceIdx: idx, paragraphIdx: 0, isChapterHeading: false, rawStart, rawText: text, displayStart: rawStart, displayText: text, displayToRaw: [], pageNumber: 1 };
}
const first = 'Der Hund schläft. ';
const second = 'Die Katze schläft auch.';
const page: Page = { pageNumber: 1, rawStart: 0, rawEnd: 41, displayStart: 0, displayEnd: 41, displayText: first + second, sentences: [sentence(0, 0, first), sentence(1, first.length, second)] };
const analysed = (originalText: string, extra: Partial<SentenceAnalysis> = {}): SentenceAnalysis => ({
  originalText,
  translation: `${originalText} (en)`,
  structure: 'Subject + verb.',
  words: originalText.split(' ').map((word) => ({ word, base: word, pos: 'x', posCategory: 'noun', meaning: word })),
  ...extra,
});

describe('the text analysed', () => {
  const at = (text: string, from: number) => ({ rawStart: from, rawEnd: from + text.length, displayText: text });
  it.each([
    ['two words inside one sentence: the whole sentence', 'Katze schläft', at('Katze schläft', first.length + 4), second],
    ['the same words in another sentence: the one holding the selection', 'schläft', at('schläft', first.length + 10), second],
    ['across two sentences: the selection itself', 'schläft. Die', at('schläft. Die', 9), 'schläft. Die'],
    ['no page: the selection itself', 'Hund', null, 'Hund'],
  ])('%s', (_name, selection, range, expected) => {
    expect(analysisText(selection, range, range ? page : null)).toBe(expected);
  });
});

describe('the analysis panel', () => {
  it('shows the loading state, then one numbered section per sentence; a sentence without words shows its text', async () => {
    render(<AnalysisPanel language="de" onWordClick={() => {}} onOpenNotes={() => {}} />);
    const run = analyzeSelection('schläft. Die', { rawStart: 9, rawEnd: 21, displayText: 'schläft. Die' }, page, context);
    await act(async () => {});
    expect(screen.getByTestId('analysis-panel').querySelector('[aria-busy=true]')).toBeTruthy();
    expect(calls.find((c) => c.cmd === 'ai.analyze')?.args).toEqual({ text: 'schläft. Die', language: 'de', targetLang: 'en' });
    await act(async () => {
      pending[0]!({ ok: true, result: { sentences: [analysed('Der Hund schläft.'), analysed('Die Katze schläft auch.', { words: [] })] } });
      await run;
    });
    const sections = screen.getAllByTestId('analysis-section');
    expect(sections.map((s) => s.querySelector('.analysis-section__number')?.textContent)).toEqual(['1', '2']);
    expect(sections[0]!.querySelectorAll('.word-token')).toHaveLength(3);
    expect(sections[1]!.querySelector('.analysis-section__original')?.textContent).toBe('Die Katze schläft auch.');
    expect(sections[1]!.querySelector('.word-token')).toBeNull();
  });

  it('folds a structure longer than 120 characters behind "Show more"', () => {
    expect(foldedStructure('a'.repeat(120))).toBeNull();
    expect(foldedStructure(`${'a'.repeat(119)} b`)).toBe(`${'a'.repeat(119)}…`);
    useReaderViewStore.getState().setAnalysisResultsFor(useReaderViewStore.getState().startAnalysis('x'), [analysed('x', { structure: 'word '.repeat(30) })]);
    render(<AnalysisPanel language="de" onWordClick={() => {}} onOpenNotes={() => {}} />);
    const toggle = screen.getByRole('button', { name: 'Show more' });
    expect(toggle.parentElement?.textContent?.startsWith('word word')).toBe(true);
    fireEvent.click(toggle);
    expect(screen.getByRole('button', { name: 'Show less' }).parentElement?.textContent).toContain(`${'word '.repeat(30).trim()}`);
  });

  it('says so when the answer holds no sentence', () => {
    useReaderViewStore.getState().setAnalysisResultsFor(useReaderViewStore.getState().startAnalysis('x'), []);
    render(<AnalysisPanel language="de" onWordClick={() => {}} onOpenNotes={() => {}} />);
    expect(screen.getByText('No analysis results available.')).toBeTruthy();
  });

  it('looks a tapped word up above the sentence, and keeps presses from the page', () => {
    useReaderViewStore.getState().setAnalysisResultsFor(useReaderViewStore.getState().startAnalysis('x'), [analysed('Der Hund schläft.')]);
    const onWordClick = vi.fn();
    const pagePress = vi.fn();
    render(
      <div onMouseDown={pagePress} onClick={pagePress}>
        <AnalysisPanel language="de" onWordClick={onWordClick} onOpenNotes={() => {}} />
      </div>,
    );
    const hund = screen.getAllByRole('button').find((b) => b.textContent?.endsWith('Hund'))!;
    fireEvent.mouseDown(hund);
    fireEvent.click(hund);
    expect(onWordClick).toHaveBeenCalledWith('Hund', expect.objectContaining({ x: expect.any(Number), y: expect.any(Number) }));
    expect(pagePress).not.toHaveBeenCalled();
  });
});

describe('answers that come late', () => {
  it('an answer for an earlier analysis never fills the newer one', async () => {
    const a = analyzeSelection('Hund', null, null, context);
    const b = analyzeSelection('Katze', null, null, context);
    await act(async () => {
      pending[1]!({ ok: true, result: { sentences: [analysed('Katze')] } });
      pending[0]!({ ok: true, result: { sentences: [analysed('Hund')] } });
      await Promise.all([a, b]);
    });
    const view = useReaderViewStore.getState();
    expect(view.selectedText).toBe('Katze');
    expect(view.analysisResults.map((r) => r.originalText)).toEqual(['Katze']);
  });

  it('a failure of an earlier analysis neither closes the newer one nor shows a toast', async () => {
    const a = analyzeSelection('Hund', null, null, context);
    const b = analyzeSelection('Katze', null, null, context);
    await act(async () => {
      pending[0]!({ ok: false, error: { message: 'LLM_ERROR|500|api.example.org|boom', code: 'unavailable' } });
      await a;
    });
    expect(useReaderViewStore.getState().selectedText).toBe('Katze');
    expect(useReaderViewStore.getState().analysisLoading).toBe(true);
    expect(useReaderViewStore.getState().toastMessage).toBeNull();
    await act(async () => {
      pending[1]!({ ok: false, error: { message: 'LLM_ERROR|500|api.example.org|boom', code: 'unavailable' } });
      await b;
    });
    expect(useReaderViewStore.getState().selectedText).toBeNull();
    expect(useReaderViewStore.getState().toastMessage).not.toBeNull();
  });

  it('a panel closed before its answer stays closed', async () => {
    const a = analyzeSelection('Hund', null, null, context);
    useReaderViewStore.getState().dismissAnalysis();
    await act(async () => {
      pending[0]!({ ok: true, result: { sentences: [analysed('Hund')] } });
      await a;
    });
    expect(useReaderViewStore.getState().selectedText).toBeNull();
    render(<AnalysisPanel language="de" onWordClick={() => {}} onOpenNotes={() => {}} />);
    expect(screen.queryByTestId('analysis-panel')).toBeNull();
  });
});

describe('the speak control', () => {
  it('takes no space where speech is not available, and reads the sentence where it is', async () => {
    useReaderViewStore.getState().setAnalysisResultsFor(useReaderViewStore.getState().startAnalysis('x'), [analysed('Der Hund schläft.')]);
    render(<AnalysisPanel language="fr" onWordClick={() => {}} onOpenNotes={() => {}} />);
    await act(async () => {});
    expect(screen.queryByTestId('tts-button')).toBeNull();
    cleanup();

    speechSupported = true;
    resetSpeechSupport();
    render(<AnalysisPanel language="fr" onWordClick={() => {}} onOpenNotes={() => {}} />);
    await act(async () => {});
    const button = screen.getByTestId('tts-button');
    expect([button.title, button.style.width]).toEqual(['Listen', '32px']);
    fireEvent.click(button);
    expect(calls.find((c) => c.cmd === 'speech.speak')?.args).toEqual({ text: 'Der Hund schläft.', language: 'fr' });
    expect(button.title).toBe('Stop');
    fireEvent.click(button);
    expect(calls.some((c) => c.cmd === 'speech.cancel')).toBe(true);
    expect(button.title).toBe('Listen');
  });
});
