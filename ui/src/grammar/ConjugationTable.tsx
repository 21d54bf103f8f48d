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
  const persons = getPersons(language);
  return (
    <div className="conjugation conjugation--full">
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
                  <td key={`${tense}-${i}`}>{table.conjugation[i]?.[p] || '-'}</td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {perfekt && (
        <p className="conjugation__perfekt">
          <span className="conjugation__tense">{getPerfektLabel(language)}:</span> {perfekt}
        </p>
      )}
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
  return (
    <div className="conjugation conjugation--study">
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
                {table.tenses.map((tense, i) => {
                  const form = table.conjugation[i]?.[p] || MISSING_FORM;
                  return <td key={`${tense}-${i}`}>{draw({ tense: i, person: p }, form, split(form))}</td>;
                })}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {table.perfekt && (
        <p className="conjugation__perfekt">
          <span className="conjugation__tense">{getPerfektLabel(language)}</span> {draw({ tense: 'perfekt', person: 0 }, table.perfekt, table.perfekt)}
        </p>
      )}
    </div>
  );
}
