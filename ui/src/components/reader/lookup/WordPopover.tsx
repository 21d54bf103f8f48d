// The word popover: a card beside the tapped word with its dictionary entry — the word (or a
// noun's article in its gender colour and base form), the part of speech in the book's
// language, a noun's plural, the meaning, and a verb's conjugation table behind a closed row.
// An entry from the device's own dictionaries says so under its meaning; a word saved in another
// book names that book and page. It sits above the word
// (below near the top edge) and closes on a press outside it. Its mark button adds the word to
// the book's vocabulary or removes it.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { WordAnnotation } from '../../../bridge/commands.gen';
import { useT } from '../../../i18n/useLocaleStore';
import { useReaderViewStore } from '../../../stores/useReaderViewStore';
import { useReaderSessionStore } from '../../../stores/useReaderSessionStore';
import { markWord, unmarkWord } from '../vocabulary/vocabularyActions';
import { TTSButton } from '../../speech/TTSButton';
import { ConjugationTable } from '../../../grammar/ConjugationTable';
import { detectSeparableVerb, getGenderColor, getNounPlural, getPOSColor, getPOSLabel, isNounWord, stripArticle } from '../../../grammar/partsOfSpeech';
import { dismissLookup } from './lookupActions';
import './lookup.css';

export const POPOVER_MARGIN = 12;
export const FLIP_OFFSET = 28;
/** The source the core gives an entry of the device's own dictionaries. */
export const OFFLINE_SOURCE = 'offline dictionary';
/** The press that opened the popover must not close it. */
export const OUTSIDE_PRESS_DELAY_MS = 100;

export interface PopoverPlacement {
  x: number;
  y: number;
  flipped: boolean;
}

/**
 * Where the card goes for a tap at `point`: unflipped, its bottom centre on the point; x kept
 * `margin` inside the window; below the word (28 px lower) when it does not fit above.
 */
export function clampPopoverPosition(
  point: { x: number; y: number },
  size: { width: number; height: number },
  viewport: { width: number; height: number },
  margin = POPOVER_MARGIN,
): PopoverPlacement {
  const half = size.width / 2;
  const x = Math.min(Math.max(point.x, half + margin), viewport.width - half - margin);
  if (point.y - size.height >= margin) return { x, y: Math.min(point.y, viewport.height - margin), flipped: false };
  let y = point.y + FLIP_OFFSET;
  if (y + size.height > viewport.height - margin) y = viewport.height - size.height - margin;
  return { x, y, flipped: true };
}

export function WordPopover({ language }: { language: string }) {
  const word = useReaderViewStore((s) => s.selectedWord);
  const point = useReaderViewStore((s) => s.lookupPosition);
  const entry = useReaderViewStore((s) => s.lookupResult);
  const cardRef = useRef<HTMLDivElement>(null);
  const [placement, setPlacement] = useState<PopoverPlacement | null>(null);
  const open = word !== null && point !== null;

  // Placed one frame after the card is laid out, with its measured size.
  useLayoutEffect(() => {
    if (!open || !cardRef.current) return;
    const card = cardRef.current;
    const frame = requestAnimationFrame(() => {
      const box = card.getBoundingClientRect();
      setPlacement(clampPopoverPosition(point, { width: box.width, height: box.height }, { width: window.innerWidth, height: window.innerHeight }));
    });
    return () => cancelAnimationFrame(frame);
  }, [open, point, entry]);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (cardRef.current && !cardRef.current.contains(event.target as Node)) dismissLookup();
    };
    const arm = setTimeout(() => document.addEventListener('mousedown', onPress), OUTSIDE_PRESS_DELAY_MS);
    return () => {
      clearTimeout(arm);
      document.removeEventListener('mousedown', onPress);
    };
  }, [open, word]);

  if (!open) return null;
  const place = placement ?? { x: point.x, y: point.y, flipped: false };
  return (
    <div
      ref={cardRef}
      className={`word-popover${place.flipped ? ' word-popover--flipped' : ''}${entry ? '' : ' word-popover--loading'}`}
      role="dialog"
      aria-label={word}
      style={{ left: place.x, top: place.y, visibility: placement ? 'visible' : 'hidden' }}
      data-testid="word-popover"
    >
      {entry ? <EntryCard entry={entry} word={word} language={language} key={word.toLowerCase()} /> : <LoadingBars />}
      <span className="word-popover__arrow" aria-hidden="true" />
    </div>
  );
}

function LoadingBars() {
  return (
    <div className="word-popover__loading" aria-busy="true">
      <span style={{ width: '45%' }} />
      <span style={{ width: '80%' }} />
      <span style={{ width: '65%' }} />
    </div>
  );
}

function EntryCard({ entry, word, language }: { entry: WordAnnotation; word: string; language: string }) {
  const t = useT();
  const [tableOpen, setTableOpen] = useState(false);
  const category = entry.posCategory;
  const noun = isNounWord(category, entry.nounInfo) ? entry.nounInfo! : null;
  const plural = getNounPlural(category, entry.nounInfo);
  const { label } = getPOSLabel(category, language);
  const base = entry.base || entry.word || word;
  const separable = detectSeparableVerb(category, base, language);
  // Saved from another book and not in this one: where it was saved.
  const savedElsewhere = useReaderViewStore((s) => (s.markedWordsMap.has(word.toLowerCase()) ? null : (s.knownWords.get(word) ?? null)));
  return (
    <>
      <div className="word-popover__title">
        {noun ? (
          <span className="word-popover__word">
            <span style={{ color: getGenderColor(noun.gender) }}>{noun.gender}</span> {stripArticle(base, noun.gender)}
          </span>
        ) : (
          <>
            <span className="word-popover__word">{entry.word || word}</span>
            {base !== (entry.word || word) && (
              <span className="word-popover__base">
                {separable ? (
                  <>
                    {separable.prefix}
                    <span className="word-popover__dot">·</span>
                    {separable.stem}
                  </>
                ) : (
                  base
                )}
              </span>
            )}
          </>
        )}
        <span className="word-popover__speak">
          <TTSButton text={entry.word || word} language={language} size="small" />
        </span>
      </div>
      <div className="word-popover__pos" style={{ color: getPOSColor(category) }}>
        <span className="word-popover__pos-dot" aria-hidden="true" />
        {label}
        {plural && <span className="word-popover__plural">{t('review.pluralLabel', { form: plural })}</span>}
      </div>
      {entry.meaning && <p className="word-popover__meaning">{entry.meaning}</p>}
      {entry.source === OFFLINE_SOURCE && (
        <p className="word-popover__source" data-testid="word-popover-source">
          {t('word.offlineSource')}
        </p>
      )}
      {savedElsewhere && (
        <p className="word-popover__source" data-testid="word-popover-saved">
          {savedElsewhere.bookTitle
            ? t('word.savedIn', { book: savedElsewhere.bookTitle, page: savedElsewhere.entry.page })
            : t('word.savedInOtherBook', { page: savedElsewhere.entry.page })}
        </p>
      )}
      <MarkButton word={word} entry={entry} />
      {entry.verbTable && entry.verbTable.tenses.length > 0 && (
        <div className="word-popover__conjugation">
          <button type="button" className="word-popover__conjugation-row" aria-expanded={tableOpen} onClick={() => setTableOpen(!tableOpen)}>
            {t('word.conjugation')}
            <span className="word-popover__chevron" aria-hidden="true">
              ▾
            </span>
          </button>
          {tableOpen && <ConjugationTable table={entry.verbTable} language={language} />}
        </div>
      )}
    </>
  );
}

/**
 * Adds the word to the vocabulary, or removes the user's entry for it. While one press is under
 * way the button is disabled and further presses are ignored, so a double press marks once.
 */
function MarkButton({ word, entry }: { word: string; entry: WordAnnotation }) {
  const t = useT();
  const marked = useReaderViewStore((s) => s.markedWordsMap.get(word.toLowerCase()) ?? null);
  const bookId = useReaderSessionStore((s) => s.book?.id ?? null);
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const label = t(marked ? 'selection.unmark' : 'selection.mark');
  const press = async () => {
    if (running.current || !bookId) return;
    running.current = true;
    setBusy(true);
    try {
      if (marked) await unmarkWord(marked.id, t);
      else await markWord(bookId, word, entry, useReaderViewStore.getState().lookupOffset, t);
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  return (
    <button type="button" className={`word-popover__mark${marked ? ' is-marked' : ''}`} disabled={busy} aria-busy={busy} onClick={() => void press()} data-testid="word-popover-mark">
      {busy ? (
        <span className="word-popover__spinner" aria-hidden="true" />
      ) : (
        <svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
          <path d="M6 3h12v18l-6-4-6 4z" />
          {marked ? <path d="m9 10 2 2 4-4" /> : <path d="M12 7v6M9 10h6" />}
        </svg>
      )}
      {busy ? `${label}...` : label}
    </button>
  );
}
