import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConjugationTable } from './ConjugationTable';
import {
  GENDER_COLORS,
  detectSeparableVerb,
  extractVerbForms,
  getGenderColor,
  getPOSColor,
  getPOSLabel,
  getPersons,
  isSimpleLayout,
  isVerbWithTable,
  splitEnding,
  stripArticle,
} from './partsOfSpeech';
import { WordToken } from './WordToken';

afterEach(cleanup);

describe('labels and colours', () => {
  it.each([
    ['particle', 'ja', { label: '助詞', abbreviation: '助' }], // as "preposition"
    ['preposition', 'ja', { label: '助詞', abbreviation: '助' }],
    ['noun', 'DE', { label: 'Nomen', abbreviation: 'N.' }],
    ['noun', 'zh-HK', { label: 'noun', abbreviation: 'N.' }],
    ['verb', null, { label: 'verb', abbreviation: 'V.' }],
    ['xyz', 'fr', { label: 'autre', abbreviation: '—' }],
  ])('%s in %s', (category, language, label) => expect(getPOSLabel(category, language)).toEqual(label));

  it.each([
    ['Der', GENDER_COLORS.masculine],
    ['la', GENDER_COLORS.feminine],
    ['n', GENDER_COLORS.neuter],
    ['ein', GENDER_COLORS.default],
    // "l'eau" is feminine: the elided article carries no gender.
    ["l'", GENDER_COLORS.default],
    // The indefinite article keeps it: "un arbre", "une école".
    ['un', GENDER_COLORS.masculine],
    ['une', GENDER_COLORS.feminine],
    [undefined, GENDER_COLORS.default],
  ])('gender %s', (gender, color) => expect(getGenderColor(gender)).toBe(color));

  it('an unknown category takes the colour of "other"', () => expect(getPOSColor('xyz')).toBe(getPOSColor('other')));
});

describe('word rules', () => {
  it.each([
    ['der Tisch', 'der', 'Tisch'],
    ["l'eau", "l'", 'eau'],
    ['Tisch', 'der', 'Tisch'],
    ['Der Tisch', 'der', 'Tisch'],
  ])('stripArticle(%s, %s)', (word, gender, out) => expect(stripArticle(word, gender)).toBe(out));

  it.each([
    ['gehst', 'gehen', 'de', 'geh', 'st'],
    ['parlons', 'parler', 'fr', 'parl', 'ons'],
    ['bin', 'sein', 'de', 'bin', ''],
    ['walks', 'walk', 'en', 'walks', ''],
    ['Hablamos', 'hablar', 'es', 'Habl', 'amos'],
    ['', 'gehen', 'de', '', ''],
  ])('splitEnding(%s, %s, %s)', (form, infinitive, language, stem, ending) => {
    expect(splitEnding(form, infinitive, language)).toEqual({ stem, ending });
  });

  it.each([
    ['verb', 'aufstehen', 'de', { prefix: 'auf', stem: 'stehen' }],
    ['verb', 'Anrufen', 'German', { prefix: 'an', stem: 'rufen' }],
    ['verb', 'an', 'de', null],
    ['verb', 'antworten', 'de', { prefix: 'an', stem: 'tworten' }], // purely textual
    ['verb', 'abandonner', 'fr', null],
    ['noun', 'Aufgabe', 'de', null],
  ])('detectSeparableVerb(%s, %s, %s)', (category, base, language, out) => {
    expect(detectSeparableVerb(category, base, language)).toEqual(out);
  });

  it('collects the forms of a table once each, the compound past\'s words too, without the base', () => {
    const table = { tenses: ['Präsens', 'Präteritum'], conjugation: [['mache', 'machst', 'macht', 'machen', 'macht', 'machen'], ['machte', 'hat', 'gemacht']], perfekt: 'hat gemacht' };
    expect(extractVerbForms(table, 'machen')).toEqual(['mache', 'machst', 'macht', 'machte', 'hat', 'gemacht']);
    expect(isVerbWithTable({ posCategory: 'verb', verbTable: table })).toBe(true);
    expect(isVerbWithTable({ posCategory: 'verb', verbTable: { tenses: [], conjugation: [] } })).toBe(false);
    expect(isVerbWithTable({ posCategory: 'noun', verbTable: table })).toBe(false);
  });
});

describe('views', () => {
  it('draws a Dutch table in the full layout with the German persons, an English one always simple, an empty one not at all', () => {
    const nl = { tenses: ['presens', 'verleden'], conjugation: [['werk', 'werkt'], ['werkte']] };
    expect(getPersons('nl')).toEqual(getPersons('de'));
    expect(isSimpleLayout(nl, 'nl')).toBe(false);
    const full = render(<ConjugationTable table={nl} language="nl" />);
    const rows = [...full.container.querySelectorAll('tbody tr')].map((r) => r.textContent);
    expect(rows[0]).toBe('ichwerkwerkte');
    expect(rows[1]).toBe('duwerkt-');
    full.unmount();

    const en = { tenses: ['Present', 'Past'], conjugation: [['go', 'goes'], ['went']] };
    const simple = render(<ConjugationTable table={en} language="en" />);
    expect([...simple.container.querySelectorAll('.conjugation__line')].map((l) => l.textContent)).toEqual(['Presentgo', 'Pastwent']);
    simple.unmount();

    const de = render(<ConjugationTable table={{ tenses: ['Präsens'], conjugation: [['gehe']], perfekt: 'ist gegangen' }} language="de" />);
    expect(de.container.textContent).toContain('Perfektist gegangen');
    de.unmount();
    expect(render(<ConjugationTable table={{ tenses: [], conjugation: [] }} language="de" />).container.textContent).toBe('');
  });

  it('a word token is coloured, titled in the book language and clickable; punctuation is neither', () => {
    const onClick = vi.fn();
    render(
      <p>
        <WordToken word="Kopf" category="noun" language="de" onClick={onClick} />
        <WordToken word="—" category="other" language="de" onClick={onClick} />
      </p>,
    );
    const word = screen.getByTitle('Nomen (N.)');
    fireEvent.click(word);
    expect(onClick).toHaveBeenCalledTimes(1);
    const dash = screen.getByText('—');
    expect(dash.getAttribute('role')).toBeNull();
    fireEvent.click(dash);
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});
