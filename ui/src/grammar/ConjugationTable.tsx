// A verb's conjugation table: one line per tense for English and single-form tables, else a
// grid of persons by tenses (scrolling sideways when too wide); the compound past below.
// The study layout (the vocabulary screens) is always the grid, with the endings set off and
// each cell open to a drill that draws it differently.
import type { ReactNode } from 'react';
import { VERB_PERSONS_BY_LANG, getPerfektLabel, getPersons, isSimpleLayout, splitEnding, type VerbTable } from './partsOfSpeech';
import './grammar.css';

/** A cell of the table: a tense and person, or the compound-past line. */
export type ConjugationCell = { tense: number; person: number } | { tense: 'perfekt'; person: 0 };

export interface StudyLayout {
  /** The word the endings are split from. */
  infinitive: string;
  /** Draws a cell instead of `shown`; `form` is its expected text ("—" for a missing form). */
  renderCell?: (cell: ConjugationCell, form: string, shown: ReactNode) => ReactNode;
}

export const MISSING_FORM = '—';

export function ConjugationTable({ table, language, study }: { table: VerbTable; language?: string | null; study?: StudyLayout }) {
  if (table.tenses.length === 0 || table.conjugation.length === 0) return null;
  if (study) return <StudyTable table={table} language={language} study={study} />;
  const perfekt = table.perfekt ? table.perfekt : null;
  if (isSimpleLayout(table, language)) {
    return (
      <div className="conjugation conjugation--simple">
        {table.tenses.map((tense, i) => (
          <div key={`${tense}-${i}`} className="conjugation__line">
            <span className="conjugation__tense">{tense}</span>
            <span>{table.conjugation[i]?.[0] || '-'}</span>
          </div>
        ))}
        {perfekt && (
          <div className="conjugation__line">
            <span className="conjugation__tense">{getPerfektLabel(language)}</span>
            <span>{perfekt}</span>
          </div>
        )}
      </div>
    );
  }
  return (
    <ConjugationGrid
      table={table}
      persons={getPersons(language)}
      className="conjugation--full"
      cell={(tense, person) => table.conjugation[tense]?.[person] || '-'}
      perfekt={
        perfekt && (
          <>
            <span className="conjugation__tense">{getPerfektLabel(language)}:</span> {perfekt}
          </>
        )
      }
    />
  );
}

/** Persons down, tenses across (scrolling sideways when too wide), then the compound-past line. */
export function ConjugationGrid(props: {
  table: VerbTable;
  persons: readonly string[];
  className: string;
  cell: (tense: number, person: number) => ReactNode;
  perfekt: ReactNode;
}) {
  const { table, persons } = props;
  return (
    <div className={`conjugation ${props.className}`}>
      <div className="conjugation__scroll">
        <table>
          <thead>
            <tr>
              <th />
              {table.tenses.map((tense, i) => (
                <th key={`${tense}-${i}`} scope="col">
                  {tense}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {persons.map((person, p) => (
              <tr key={person}>
                <th scope="row">{person}</th>
                {table.tenses.map((tense, i) => (
                  <td key={`${tense}-${i}`}>{props.cell(i, p)}</td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {props.perfekt && <p className="conjugation__perfekt">{props.perfekt}</p>}
    </div>
  );
}

function StudyTable({ table, language, study }: { table: VerbTable; language?: string | null; study: StudyLayout }) {
  const persons = VERB_PERSONS_BY_LANG[language ?? ''] ?? VERB_PERSONS_BY_LANG.en!;
  const draw = (cell: ConjugationCell, form: string, shown: ReactNode) => (study.renderCell ? study.renderCell(cell, form, shown) : shown);
  const split = (form: string) => {
    const { stem, ending } = splitEnding(form, study.infinitive, language);
    return (
      <>
        {stem}
        {ending && <b className="conjugation__ending">{ending}</b>}
      </>
    );
  };
  const form = (tense: number, person: number) => table.conjugation[tense]?.[person] || MISSING_FORM;
  return (
    <ConjugationGrid
      table={table}
      persons={persons}
      className="conjugation--study"
      cell={(tense, person) => draw({ tense, person }, form(tense, person), split(form(tense, person)))}
      perfekt={
        table.perfekt && (
          <>
            <span className="conjugation__tense">{getPerfektLabel(language)}</span> {draw({ tense: 'perfekt', person: 0 }, table.perfekt, table.perfekt)}
          </>
        )
      }
    />
  );
}
