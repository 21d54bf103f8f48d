// "/vocabulary/«bookId»": a book's marked words a page at a time, in sections by part of speech,
// with verb tables, spelling and conjugation drills, printing and the export to Anki.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { Link, useSearchParams } from 'react-router-dom';
import { invoke } from '../../bridge/bridge';
import type { VocabBookPage, VocabularyEntry } from '../../bridge/commands.gen';
import { ConjugationTable, type ConjugationCell } from '../../grammar/ConjugationTable';
import { POS_SECTION_HEADINGS, getGenderColor, getPOSColor, isVerbWithTable, stripArticle } from '../../grammar/partsOfSpeech';
import { useArmedDelete } from '../../components/common/useArmedDelete';
import { ArrowLeftIcon, BinIcon, ChevronIcon, PencilIcon, PrinterIcon } from '../../components/library/icons';
import { Pagination } from '../../components/library/Pagination';
import { readPage, totalPagesOf, withPage } from '../../components/library/shelfModel';
import { AnkiExportButton } from '../../components/vocabulary/AnkiExport';
import { VocabTopBar } from '../../components/vocabulary/VocabTopBar';
import { cellKey, displayWord, isRightAnswer } from '../../components/vocabulary/vocabModel';
import '../../components/vocabulary/vocabulary.css';
import { useT } from '../../i18n/useLocaleStore';
import { clientLogger } from '../../logging/clientLogger';

export const BOOK_PAGE_SIZE = 20;
/** The expanded tables are drawn before the print dialog takes its snapshot. */
export const PRINT_DELAY_MS = 100;

/** Answers of the drills, by card (entry id) or table cell (cellKey): right, ever wrong, typed. */
interface Drill {
  right: ReadonlySet<string>;
  wrong: ReadonlySet<string>;
  inputs: Readonly<Record<string, string>>;
}
const NO_DRILL: Drill = { right: new Set(), wrong: new Set(), inputs: {} };

type SpellMode = 'infinitive' | 'conjugation';

function sectionHeading(category: string): { heading: string; color: string } {
  const known = POS_SECTION_HEADINGS[category as keyof typeof POS_SECTION_HEADINGS];
  return known ?? { heading: category, color: getPOSColor(category) };
}

export function VocabularyBookScreen({ bookId }: { bookId: string }) {
  const t = useT();
  const [params, setParams] = useSearchParams();
  const { page, pageSize } = readPage(params, BOOK_PAGE_SIZE);
  const [data, setData] = useState<VocabBookPage | null>(null);
  const [loading, setLoading] = useState(true);
  const [reloads, setReloads] = useState(0);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [spelling, setSpelling] = useState<ReadonlySet<string>>(new Set());
  const [mode, setMode] = useState<SpellMode>('infinitive');
  const [drill, setDrill] = useState<Drill>(NO_DRILL);
  const latest = useRef(0);
  const address = params.toString();

  useEffect(() => {
    const request = ++latest.current;
    setLoading(true);
    invoke('vocabulary.bookPage', { bookId, page, pageSize })
      .then((result) => {
        if (request === latest.current) setData(result);
      })
      .catch((e: unknown) =>
        clientLogger.report.error('[vocabulary/bookId] load failed', { bookId, error: e instanceof Error ? e.message : String(e) }),
      )
      .finally(() => {
        if (request === latest.current) setLoading(false);
      });
  }, [bookId, address, reloads]); // the whole address is the query: page and size are read from it

  const entries = data?.sections.flatMap((s) => s.entries) ?? [];
  const total = data?.total ?? 0;

  const toggleSpelling = (category: string) => {
    const next = new Set(spelling);
    if (next.has(category)) next.delete(category);
    else next.add(category);
    setSpelling(next);
    setDrill(NO_DRILL);
  };
  const answer = (key: string, input: string, expected: string) => {
    if (isRightAnswer(input, expected)) {
      setDrill((d) => ({ ...d, right: new Set(d.right).add(key), inputs: { ...d.inputs, [key]: '' } }));
    } else {
      setDrill((d) => ({ ...d, wrong: new Set(d.wrong).add(key), inputs: { ...d.inputs, [key]: '' } }));
    }
  };
  const type = (key: string, value: string) => setDrill((d) => ({ ...d, inputs: { ...d.inputs, [key]: value } }));
  // Opening a verb closes the others; closing one (several are open after printing) keeps the rest.
  const toggleExpanded = (id: string) =>
    setExpanded((open) => (open.has(id) ? new Set([...open].filter((other) => other !== id)) : new Set([id])));
  const remove = async (id: string) => {
    try {
      await invoke('vocabulary.delete', { id });
    } catch (e) {
      clientLogger.warn('[vocabulary/bookId] delete failed', { error: e instanceof Error ? e.message : String(e) });
      return; // the card stays
    }
    setReloads((n) => n + 1);
  };
  const print = () => {
    setExpanded(new Set(entries.filter((e) => isVerbWithTable(e)).map((e) => e.id)));
    window.setTimeout(() => window.print(), PRINT_DELAY_MS);
  };

  return (
    <div className="app-screen vocab-screen" data-screen="vocabulary" data-book={bookId}>
      <VocabTopBar back={{ to: '/vocabulary', label: t('vocab.title') }} />
      <main className="vocab-main">
        {loading && !data ? (
          <div className="vocab-titlebar vocab-titlebar--placeholder" data-testid="vocab-book-loading" />
        ) : (
          <div className="vocab-titlebar">
            <Link className="lib-icon-button vocab-noprint" to="/vocabulary" aria-label={t('common.back')} title={t('common.back')}>
              <ArrowLeftIcon />
            </Link>
            <div className="vocab-titlebar__text">
              <h1 className="vocab-titlebar__title" data-testid="vocab-book-title">
                {data?.bookTitle ?? ''}
              </h1>
              <span className="muted" data-testid="vocab-book-count">
                {t('vocab.count', { count: total })}
              </span>
            </div>
            {total !== 0 && (
              <div className="vocab-titlebar__actions vocab-noprint">
                <Link className="vocab-study" to={`/review?bookId=${encodeURIComponent(bookId)}`} data-testid="vocab-study">
                  {t('review.startReview')}
                </Link>
                <AnkiExportButton bookId={bookId} />
                <button type="button" className="lib-icon-button" title={t('vocab.print')} aria-label={t('vocab.print')} onClick={print} data-testid="vocab-print">
                  <PrinterIcon />
                </button>
              </div>
            )}
          </div>
        )}
        {data?.sections.map((section) => {
          const { heading, color } = sectionHeading(section.category);
          const verbs = section.category === 'verb';
          const spellingOn = spelling.has(section.category);
          return (
            <section key={section.category} className="vocab-section" data-category={section.category} data-testid={`vocab-section-${section.category}`}>
              <header className="vocab-section__header">
                <span className="vocab-section__dot" style={{ background: color }} />
                <h2 className="vocab-section__heading" style={{ color }}>
                  {heading}
                </h2>
                <span className="vocab-section__count muted">{section.entries.length}</span>
                <button
                  type="button"
                  className={`vocab-toggle vocab-noprint${spellingOn ? ' is-on' : ''}`}
                  aria-pressed={spellingOn}
                  onClick={() => toggleSpelling(section.category)}
                  data-testid="vocab-spell"
                >
                  <PencilIcon /> {t('vocab.spelling')}
                </button>
                {verbs && spellingOn && (
                  <div className="vocab-modes vocab-noprint" role="group">
                    {(['infinitive', 'conjugation'] as const).map((m) => (
                      <button key={m} type="button" className={mode === m ? 'is-on' : undefined} aria-pressed={mode === m} onClick={() => setMode(m)} data-testid={`vocab-mode-${m}`}>
                        {t(m === 'infinitive' ? 'vocab.spellInfinitive' : 'vocab.spellConjugation')}
                      </button>
                    ))}
                  </div>
                )}
                <span className="vocab-section__rule" />
              </header>
              <div className={`vocab-words${verbs ? ' vocab-words--verbs' : ''}`}>
                {section.entries.map((entry) => (
                  <WordCard
                    key={entry.id}
                    entry={entry}
                    spellWord={spellingOn && !(verbs && mode === 'conjugation')}
                    drillCells={verbs && spellingOn ? (mode === 'conjugation' ? 'ask' : 'marks') : 'off'}
                    drill={drill}
                    onAnswer={answer}
                    onType={type}
                    expanded={expanded.has(entry.id)}
                    onToggle={() => toggleExpanded(entry.id)}
                    onDelete={() => remove(entry.id)}
                  />
                ))}
              </div>
            </section>
          );
        })}
        <div className="vocab-noprint">
          <Pagination page={page} totalPages={totalPagesOf(total, pageSize)} onPage={(p) => setParams(withPage(params, p), { replace: true })} />
        </div>
      </main>
    </div>
  );
}

const Asterisk = () => (
  <span className="vocab-asterisk" aria-label="*" data-testid="vocab-asterisk">
    *
  </span>
);

function DrillField(props: { value: string; label?: string; onType: (value: string) => void; onEnter: (value: string) => void }) {
  return (
    <input
      className="vocab-drill"
      placeholder="..."
      aria-label={props.label}
      value={props.value}
      onChange={(e) => props.onType(e.target.value)}
      onKeyDown={(e: KeyboardEvent<HTMLInputElement>) => {
        if (e.key === 'Enter') props.onEnter(e.currentTarget.value);
      }}
    />
  );
}

function Word({ entry }: { entry: VocabularyEntry }) {
  const t = useT();
  const word = displayWord(entry);
  if (!entry.nounInfo) return <>{word}</>;
  const { gender, plural } = entry.nounInfo;
  return (
    <>
      {gender && (
        <b className="vocab-word__gender" style={{ color: getGenderColor(gender) }}>
          {gender}
        </b>
      )}{' '}
      {stripArticle(word, gender)}
      {plural && <span className="vocab-word__plural muted">{t('review.pluralLabel', { form: plural })}</span>}
    </>
  );
}

function WordCard(props: {
  entry: VocabularyEntry;
  spellWord: boolean;
  drillCells: 'off' | 'marks' | 'ask';
  drill: Drill;
  onAnswer: (key: string, input: string, expected: string) => void;
  onType: (key: string, value: string) => void;
  expanded: boolean;
  onToggle: () => void;
  onDelete: () => void;
}) {
  const t = useT();
  const { entry, drill } = props;
  const { isArmed: armed, press: pressDelete } = useArmedDelete();
  const withTable = isVerbWithTable(entry);
  const asking = props.spellWord && !drill.right.has(entry.id);
  const word = displayWord(entry);

  const renderCell = (cell: ConjugationCell, form: string, shown: ReactNode): ReactNode => {
    const key = cellKey(entry.id, cell.tense, cell.person);
    const mark = drill.wrong.has(key) && <Asterisk />;
    if (props.drillCells === 'ask' && !drill.right.has(key)) {
      return (
        <span className="vocab-cell">
          <DrillField value={drill.inputs[key] ?? ''} onType={(v) => props.onType(key, v)} onEnter={(v) => props.onAnswer(key, v, form)} />
          {mark}
        </span>
      );
    }
    return (
      <>
        {shown}
        {mark}
      </>
    );
  };

  return (
    <article
      className={`vocab-word${props.expanded ? ' is-expanded' : ''}`}
      data-testid="vocab-word"
      data-entry={entry.id}
      aria-label={word}
    >
      <div className="vocab-word__head">
        <div className="vocab-word__text">
          {asking ? (
            <>
              <p className="vocab-word__meaning">
                {props.spellWord && drill.wrong.has(entry.id) && <Asterisk />}
                {entry.meaning || '—'}
              </p>
              <DrillField
                value={drill.inputs[entry.id] ?? ''}
                label={entry.meaning || undefined}
                onType={(v) => props.onType(entry.id, v)}
                onEnter={(v) => props.onAnswer(entry.id, v, word)}
              />
            </>
          ) : (
            <>
              <p className="vocab-word__word" data-testid="vocab-word-text">
                {props.spellWord && drill.wrong.has(entry.id) && <Asterisk />}
                <Word entry={entry} />
              </p>
              <p className="vocab-word__meaning muted">{entry.meaning ?? ''}</p>
            </>
          )}
        </div>
        <button
          type="button"
          className={`vocab-word__delete vocab-noprint${armed ? ' is-armed' : ''}`}
          title={armed ? t('vocab.confirmDelete') : t('vocab.delete')}
          aria-label={armed ? t('vocab.confirmDelete') : t('vocab.delete')}
          onClick={() => {
            if (pressDelete()) props.onDelete();
          }}
          data-testid="vocab-delete"
        >
          <BinIcon />
        </button>
        {withTable && (
          <button
            type="button"
            className="vocab-word__chevron vocab-noprint"
            aria-expanded={props.expanded}
            aria-label={word}
            onClick={props.onToggle}
            data-testid="vocab-expand"
          >
            <ChevronIcon />
          </button>
        )}
      </div>
      {withTable && props.expanded && entry.verbTable && (
        <div className="vocab-word__table" data-testid="vocab-table">
          <ConjugationTable
            table={entry.verbTable}
            language={entry.language}
            study={{ infinitive: word, renderCell: props.drillCells === 'off' ? undefined : renderCell }}
          />
        </div>
      )}
    </article>
  );
}
