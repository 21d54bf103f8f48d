// The sentence-analysis panel over the page: one numbered section per sentence with its words in
// their part-of-speech colours (a tap looks a word up), a speak control, the grammatical
// structure (long ones folded at 120 characters) and the translation. Presses inside it never
// reach the page.
import { useState, type SyntheticEvent } from 'react';
import type { SentenceAnalysis } from '../../../bridge/commands.gen';
import { WordToken } from '../../../grammar/WordToken';
import { useT } from '../../../i18n/useLocaleStore';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';
import { TTSButton } from '../../speech/TTSButton';
import { dismissAnalysis } from './analysisActions';
import './analysis.css';

export const STRUCTURE_FOLD = 120;

/** The structure as shown folded: cut to 120 characters, trimmed, with an ellipsis; null when it fits. */
export function foldedStructure(structure: string): string | null {
  if (structure.length <= STRUCTURE_FOLD) return null;
  return `${structure.slice(0, STRUCTURE_FOLD).trimEnd()}…`;
}

const keep = (event: SyntheticEvent) => event.stopPropagation();

export interface AnalysisPanelProps {
  language: string;
  onWordClick: (word: string, point: { x: number; y: number }) => void;
  onOpenNotes: () => void;
}

export function AnalysisPanel({ language, onWordClick, onOpenNotes }: AnalysisPanelProps) {
  const t = useT();
  const selectedText = useReaderViewStore((s) => s.selectedText);
  const loading = useReaderViewStore((s) => s.analysisLoading);
  const results = useReaderViewStore((s) => s.analysisResults);
  if (selectedText === null && !loading) return null;
  return (
    <div
      className="analysis-panel"
      role="dialog"
      aria-label={t('selection.analyze')}
      data-overlay="sentence-analysis"
      data-interactive=""
      data-testid="analysis-panel"
      onMouseDown={keep}
      onClick={keep}
      onTouchStart={keep}
      onTouchEnd={keep}
      onPointerDown={keep}
    >
      <div className="analysis-panel__header">
        <button type="button" className="icon-button" title={t('reader.notes')} aria-label={t('reader.notes')} onClick={onOpenNotes}>
          <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
            <path d="M5 4h14v10l-6 6H5z" />
            <path d="M13 20v-6h6" />
          </svg>
        </button>
        <button type="button" className="icon-button" title={t('reader.close')} aria-label={t('reader.close')} onClick={dismissAnalysis} data-testid="analysis-close">
          ×
        </button>
      </div>
      <div className="analysis-panel__body">
        {loading ? (
          <div className="analysis-panel__loading" aria-busy="true">
            <span className="analysis-panel__loading-dot" />
            <span className="analysis-panel__loading-bar" />
          </div>
        ) : results.length === 0 ? (
          <p className="analysis-panel__empty">{t('analysis.noResults')}</p>
        ) : (
          results.map((sentence, i) => <AnalysisSection key={i} index={i} sentence={sentence} language={language} onWordClick={onWordClick} />)
        )}
      </div>
    </div>
  );
}

function AnalysisSection({ index, sentence, language, onWordClick }: { index: number; sentence: SentenceAnalysis; language: string; onWordClick: AnalysisPanelProps['onWordClick'] }) {
  const t = useT();
  const [expanded, setExpanded] = useState(false);
  const folded = foldedStructure(sentence.structure);
  return (
    <section className="analysis-section" data-testid="analysis-section">
      <div className="analysis-section__head">
        <span className="analysis-section__number">{index + 1}</span>
        <div className="analysis-section__words">
          {sentence.words.length === 0 ? (
            <span className="analysis-section__original">{sentence.originalText}</span>
          ) : (
            sentence.words.map((word, i) => (
              <WordToken
                key={i}
                word={word.word}
                category={word.posCategory}
                language={language}
                onClick={(event) => {
                  const token = event.currentTarget.getBoundingClientRect();
                  const block = event.currentTarget.closest('.analysis-section__words')?.getBoundingClientRect() ?? token;
                  onWordClick(word.word, { x: token.left + token.width / 2, y: block.top });
                }}
              />
            ))
          )}
        </div>
        <TTSButton text={sentence.originalText} language={language} size="medium" />
      </div>
      <div className="analysis-section__block">
        <span className="analysis-section__label">{t('analysis.grammarStructure')}</span>
        {sentence.structure ? (
          <p className="analysis-section__text">
            {folded && !expanded ? folded : sentence.structure}
            {folded && (
              <button type="button" className="analysis-section__toggle" onClick={() => setExpanded(!expanded)}>
                {t(expanded ? 'analysis.showLess' : 'analysis.showMore')}
              </button>
            )}
          </p>
        ) : (
          <p className="analysis-section__text analysis-section__text--muted">{t('analysis.structureUnavailable')}</p>
        )}
      </div>
      <div className="analysis-section__block">
        <span className="analysis-section__label">{t('analysis.translation')}</span>
        <p className="analysis-section__text">{sentence.translation}</p>
      </div>
    </section>
  );
}
