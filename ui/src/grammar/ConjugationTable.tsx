// A verb's conjugation table: one line per tense for English and single-form tables, else a
// grid of persons by tenses (scrolling sideways when too wide); the compound past below.
import { getPerfektLabel, getPersons, isSimpleLayout, type VerbTable } from './partsOfSpeech';
import './grammar.css';

export function ConjugationTable({ table, language }: { table: VerbTable; language?: string | null }) {
  if (table.tenses.length === 0 || table.conjugation.length === 0) return null;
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
