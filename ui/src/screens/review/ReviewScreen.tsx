// The review screen: flash cards over the due entries of a filter, two at a time, in one of
// three modes (flip, spelling, dictation), with a grade under each card once it is answered.
import { useMemo, useState, type CSSProperties } from 'react';
import { useNavigate, useSearchParams } from 'react-router-dom';
import type { ReviewCard, ReviewGrade } from '../../bridge/commands.gen';
import { TTSButton } from '../../components/speech/TTSButton';
import { ConjugationGrid } from '../../grammar/ConjugationTable';
import { GENDER_COLORS, getPOSColor, getPOSLabel, stripArticle, VERB_PERSONS } from '../../grammar/partsOfSpeech';
import { useT } from '../../i18n/useLocaleStore';
import {
  answerOf,
  highlightContext,
  isCorrectAnswer,
  POS_FILTERS,
  progressPercent,
  REVIEW_MODES,
  useReviewSession,
  type CardSlot,
  type POSFilterKey,
  type ReviewMode,
} from './reviewSession';
import './review.css';

const MODE_LABELS = { flashcard: 'review.quickMode', drill: 'review.spellingMode', dictation: 'review.dictationMode' } as const;

// On the card a gender is looked up as written: "Le" is not one of the listed articles.
const CARD_GENDER: Record<string, string> = {
  der: GENDER_COLORS.masculine, le: GENDER_COLORS.masculine, "l'": GENDER_COLORS.masculine, el: GENDER_COLORS.masculine, il: GENDER_COLORS.masculine, lo: GENDER_COLORS.masculine, m: GENDER_COLORS.masculine,
  die: GENDER_COLORS.feminine, la: GENDER_COLORS.feminine, f: GENDER_COLORS.feminine,
  das: GENDER_COLORS.neuter, n: GENDER_COLORS.neuter,
};
export const cardGenderColor = (gender: string): string => CARD_GENDER[gender] ?? 'var(--muted)';

export function ReviewScreen() {
  const t = useT();
  const navigate = useNavigate();
  const [search, setSearch] = useSearchParams();
  const bookId = search.get('bookId');
  const showAll = search.get('showAll') === '1';
  const [posFilter, setPosFilter] = useState<POSFilterKey>('all');
  const params = useMemo(() => ({ bookId, posFilter, showAll }), [bookId, posFilter, showAll]);
  const session = useReviewSession(params);
  const backTo = bookId ? `/vocabulary/${encodeURIComponent(bookId)}` : '/';
  const setShowAll = (on: boolean) => {
    const next = new URLSearchParams(search);
    if (on) next.set('showAll', '1');
    else next.delete('showAll');
    setSearch(next, { replace: true });
  };

  if (session.loading) {
    return (
      <div className="review-screen review-screen--centred" data-screen="review">
        <p className="review-loading">{t('common.loading')}</p>
      </div>
    );
  }
  const reviewed = session.stats.know + session.stats.fuzzy + session.stats.dontKnow;
  const percent = progressPercent(session.stats, session.totalCount);
  const empty = session.totalCount === 0;
  return (
    <div className="review-screen" data-screen="review">
      <header className="review-header">
        <button type="button" className="review-back" aria-label={t('review.back')} title={t('review.back')} onClick={() => navigate(backTo)}>
          <svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
            <path d="M15 18l-6-6 6-6" />
          </svg>
        </button>
        <div className="review-progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(percent)}>
          <div className="review-progress__track">
            <div className="review-progress__fill" style={{ width: `${percent}%` }} />
          </div>
          <span className="review-progress__text" data-testid="review-progress">
            {reviewed}/{session.totalCount}
          </span>
        </div>
        <div className="review-filters">
          {POS_FILTERS.map((filter) => (
            <button key={filter.key} type="button" className={`review-chip${posFilter === filter.key ? ' is-active' : ''}`} aria-pressed={posFilter === filter.key} onClick={() => setPosFilter(filter.key)}>
              {t(filter.label)}
            </button>
          ))}
          <span className="review-filters__divider" aria-hidden="true" />
          <button type="button" className={`review-chip${showAll ? ' is-active' : ''}`} aria-pressed={showAll} onClick={() => setShowAll(!showAll)} data-testid="review-show-all">
            {t('review.showAll')}
          </button>
        </div>
      </header>
      <main className="review-body">
        {session.error !== null ? (
          <div className="review-state">
            <p className="review-state__error" data-testid="review-error">
              {session.error}
            </p>
            <BackAndAgain label={t('review.retry')} onBack={() => navigate(backTo)} onAgain={() => void session.loadEntries()} />
          </div>
        ) : empty ? (
          <div className="review-state">
            {showAll ? (
              <p className="review-state__text">{t('review.noWordsAtAll')}</p>
            ) : (
              <>
                <p className="review-state__text">{t('review.noWords')}</p>
                <button type="button" className="review-button review-button--dark" onClick={() => setShowAll(true)}>
                  {t('review.showAllHint')}
                </button>
              </>
            )}
          </div>
        ) : session.done ? (
          <div className="review-state" data-testid="review-done">
            <p className="review-state__title">{t('review.sessionComplete')}</p>
            <p className="review-state__text" data-testid="review-stats">
              {t('review.stats', { correct: session.stats.know, fuzzy: session.stats.fuzzy, wrong: session.stats.dontKnow })}
            </p>
            <BackAndAgain label={t('review.startReview')} onBack={() => navigate(backTo)} onAgain={() => void session.loadEntries()} />
          </div>
        ) : (
          <>
            <div className="review-modes" role="radiogroup">
              {REVIEW_MODES.map((mode) => (
                <button key={mode} type="button" role="radio" aria-checked={session.globalMode === mode} className={`review-chip${session.globalMode === mode ? ' is-active' : ''}`} onClick={() => session.switchMode(mode)}>
                  {t(MODE_LABELS[mode])}
                </button>
              ))}
            </div>
            <div className="review-slots">
              {([0, 1] as const).map((index) => (
                <div key={index} className="review-slot">
                  {session.slots[index] && (
                    <Card
                      key={session.slots[index]!.serial}
                      slot={session.slots[index]!}
                      mode={session.globalMode}
                      onChange={(changes) => session.updateSlot(index, changes)}
                      onGrade={(grade) => session.submitReview(index, grade)}
                    />
                  )}
                </div>
              ))}
            </div>
          </>
        )}
      </main>
    </div>
  );
}

/** "Back to shelf" beside the button that starts the session again. */
function BackAndAgain({ label, onBack, onAgain }: { label: string; onBack: () => void; onAgain: () => void }) {
  const t = useT();
  return (
    <div className="review-state__buttons">
      <button type="button" className="review-button" onClick={onBack}>
        {t('review.back')}
      </button>
      <button type="button" className="review-button review-button--dark" onClick={onAgain}>
        {label}
      </button>
    </div>
  );
}

interface CardProps {
  slot: CardSlot;
  mode: ReviewMode;
  onChange: (changes: Partial<Omit<CardSlot, 'entry' | 'serial'>>) => void;
  onGrade: (grade: ReviewGrade) => void;
}

function Card({ slot, mode, onChange, onGrade }: CardProps) {
  const answered = mode === 'flashcard' ? slot.isFlipped : slot.drillChecked;
  const leaving: CSSProperties | undefined = slot.exitDir
    ? { transform: `translateX(${slot.exitDir === 'left' ? -120 : 120}%) rotate(${slot.exitDir === 'left' ? -8 : 8}deg)`, opacity: 0 }
    : undefined;
  return (
    <div className="review-card-wrap" style={leaving} data-testid="review-card">
      {mode === 'flashcard' ? <FlipCard slot={slot} onFlip={() => onChange({ isFlipped: !slot.isFlipped })} /> : <DrillCard slot={slot} dictation={mode === 'dictation'} onChange={onChange} />}
      {answered && <GradeButtons onGrade={onGrade} />}
    </div>
  );
}

function Gender({ entry }: { entry: ReviewCard }) {
  const gender = entry.nounInfo?.gender;
  if (!gender) return null;
  return (
    <strong className="review-card__gender" style={{ color: cardGenderColor(gender) }}>
      {gender}
    </strong>
  );
}

function FlipCard({ slot, onFlip }: { slot: CardSlot; onFlip: () => void }) {
  const t = useT();
  const { entry } = slot;
  const category = entry.posCategory;
  const gender = entry.nounInfo?.gender;
  const base = entry.baseForm ? (gender ? stripLeadingGender(entry.baseForm, gender) : entry.baseForm) : entry.word;
  return (
    <div
      className={`review-flip${slot.isFlipped ? ' is-flipped' : ''}`}
      role="button"
      tabIndex={0}
      onClick={onFlip}
      onKeyDown={(event) => {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          onFlip();
        }
      }}
      data-testid="review-flip"
    >
      <div className="review-flip__inner">
        <div className="review-card review-card__front">
          <div className="review-card__headword">
            <Gender entry={entry} />
            <span className="review-card__word">{entry.word}</span>
          </div>
          <TTSButton text={answerOf(entry)} language={entry.language} size="small" />
          {category && (
            <span className="review-card__pos" style={{ color: getPOSColor(category) }}>
              {getPOSLabel(category, entry.language).label}
            </span>
          )}
          {entry.bookTitle && <span className="review-card__book">{entry.bookTitle}</span>}
          <span className="review-card__hint">{t('review.tapToFlip')}</span>
        </div>
        <div className="review-card review-card__back" aria-hidden={!slot.isFlipped}>
          <div className="review-card__headword">
            <Gender entry={entry} />
            <span className="review-card__word">{base}</span>
          </div>
          <TTSButton text={answerOf(entry)} language={entry.language} size="small" />
          <p className="review-card__meaning">{entry.meaning || '—'}</p>
          {entry.nounInfo?.plural && <span className="review-card__plural">{t('review.pluralLabel', { form: entry.nounInfo.plural })}</span>}
          {entry.verbTable && entry.verbTable.tenses.length > 0 && <CompactTable entry={entry} />}
          {entry.context && (
            <div className="review-card__context">
              <p data-testid="review-context">
                {highlightContext(entry.context, entry.word).map((piece, i) =>
                  piece.hit ? (
                    <strong key={i} className="review-card__hit">
                      {piece.text}
                    </strong>
                  ) : (
                    <span key={i}>{piece.text}</span>
                  ),
                )}
              </p>
              {entry.contextTranslation && <p className="review-card__context-translation">{entry.contextTranslation}</p>}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}

/** The base form without a leading "«gender» ". */
function stripLeadingGender(baseForm: string, gender: string): string {
  return baseForm.toLowerCase().startsWith(`${gender.toLowerCase()} `) ? baseForm.slice(gender.length + 1) : stripArticle(baseForm, gender);
}

/** The compact grid of a verb card: the German person labels whatever the language. */
function CompactTable({ entry }: { entry: ReviewCard }) {
  const table = entry.verbTable!;
  return (
    <ConjugationGrid
      table={table}
      persons={VERB_PERSONS}
      className="review-card__table"
      cell={(tense, person) => table.conjugation[tense]?.[person] || '—'}
      perfekt={table.perfekt && `Perfekt: ${table.perfekt}`}
    />
  );
}

function DrillCard({ slot, dictation, onChange }: { slot: CardSlot; dictation: boolean; onChange: CardProps['onChange'] }) {
  const t = useT();
  const { entry } = slot;
  const typed = slot.drillAnswers.word ?? '';
  const check = () => onChange({ drillChecked: true });
  const correct = isCorrectAnswer(typed, entry);
  return (
    <div className="review-card review-card--drill">
      {dictation ? (
        <>
          <TTSButton text={answerOf(entry)} language={entry.language} size="large" />
          <p className="review-card__hint">{t('review.listenAndType')}</p>
        </>
      ) : (
        <p className="review-card__meaning review-card__meaning--prompt">{entry.meaning || '—'}</p>
      )}
      {slot.drillChecked ? (
        <div className="review-card__feedback" data-testid="review-feedback">
          <span className={correct ? 'review-right' : 'review-wrong'}>{typed.trim() || '—'}</span>
          {!correct && <span className="review-right">{answerOf(entry)}</span>}
        </div>
      ) : (
        <form
          className="review-card__answer"
          onSubmit={(event) => {
            event.preventDefault();
            check();
          }}
        >
          <input autoFocus value={typed} onChange={(event) => onChange({ drillAnswers: { word: event.target.value } })} aria-label={t('review.checkAnswer')} />
          <button type="submit" className="review-button review-button--dark">
            {t('review.checkAnswer')}
          </button>
        </form>
      )}
    </div>
  );
}

function GradeButtons({ onGrade }: { onGrade: (grade: ReviewGrade) => void }) {
  const t = useT();
  return (
    <div className="review-grades">
      <button type="button" className="review-grade review-grade--dont-know" onClick={() => onGrade('dont_know')}>
        {t('review.dontKnow')}
      </button>
      <button type="button" className="review-grade review-grade--fuzzy" onClick={() => onGrade('fuzzy')}>
        {t('review.fuzzy')}
      </button>
      <button type="button" className="review-grade review-grade--know" onClick={() => onGrade('know')}>
        {t('review.know')}
      </button>
    </div>
  );
}
