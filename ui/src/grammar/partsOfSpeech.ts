// Parts of speech and the grammar the study views show with words: the ten categories with
// their colours and labels (in the book's language), noun genders, conjugation tables, and the
// small word rules (articles, German separable prefixes, verb stems and endings). Pure
// functions, no state. The core normalises every part of speech that reaches the interface.

export type POSCategory = 'noun' | 'verb' | 'adjective' | 'adverb' | 'preposition' | 'conjunction' | 'article' | 'pronoun' | 'particle' | 'other';

export const POS_CATEGORIES: readonly POSCategory[] = ['noun', 'verb', 'adjective', 'adverb', 'preposition', 'conjunction', 'article', 'pronoun', 'particle', 'other'];

/** A theme variable with its fallback; themes may set the variable. */
export const POS_COLORS: Record<POSCategory, string> = {
  noun: 'var(--color-pos-noun, #E8548B)',
  verb: 'var(--color-pos-verb, #1581BF)',
  adjective: 'var(--color-pos-adjective, #F0A030)',
  adverb: 'var(--color-pos-adverb, #8b5cc6)',
  preposition: 'var(--color-pos-preposition, #36AE7C)',
  conjunction: 'var(--color-pos-conjunction, #8B8B8B)',
  article: 'var(--color-pos-article, #6B7280)',
  pronoun: 'var(--color-pos-pronoun, #9CA3AF)',
  particle: 'var(--color-pos-particle, #A3A3A3)',
  other: 'var(--color-pos-other, #737373)',
};

/** The order of the vocabulary's category groups ("particle" has none). */
export const POS_ORDER: readonly POSCategory[] = ['verb', 'noun', 'adjective', 'adverb', 'preposition', 'conjunction', 'article', 'pronoun', 'other'];

export interface POSLabel {
  label: string;
  abbreviation: string;
}

// label (abbreviation) per category, in the order of POS_CATEGORIES.
const LABELS: Record<string, ReadonlyArray<readonly [string, string]>> = {
  en: [['noun', 'N.'], ['verb', 'V.'], ['adjective', 'Adj.'], ['adverb', 'Adv.'], ['preposition', 'Prep.'], ['conjunction', 'Conj.'], ['article', 'Art.'], ['pronoun', 'Pron.'], ['particle', 'Part.'], ['other', '—']],
  de: [['Nomen', 'N.'], ['Verb', 'V.'], ['Adjektiv', 'Adj.'], ['Adverb', 'Adv.'], ['Präposition', 'Präp.'], ['Konjunktion', 'Konj.'], ['Artikel', 'Art.'], ['Pronomen', 'Pron.'], ['Partikel', 'Part.'], ['Sonstige', '—']],
  fr: [['nom', 'n.'], ['verbe', 'v.'], ['adjectif', 'adj.'], ['adverbe', 'adv.'], ['préposition', 'prép.'], ['conjonction', 'conj.'], ['article', 'art.'], ['pronom', 'pron.'], ['particule', 'part.'], ['autre', '—']],
  es: [['sustantivo', 'sust.'], ['verbo', 'v.'], ['adjetivo', 'adj.'], ['adverbio', 'adv.'], ['preposición', 'prep.'], ['conjunción', 'conj.'], ['artículo', 'art.'], ['pronombre', 'pron.'], ['partícula', 'part.'], ['otro', '—']],
  it: [['sostantivo', 'sost.'], ['verbo', 'v.'], ['aggettivo', 'agg.'], ['avverbio', 'avv.'], ['preposizione', 'prep.'], ['congiunzione', 'cong.'], ['articolo', 'art.'], ['pronome', 'pron.'], ['particella', 'part.'], ['altro', '—']],
  pt: [['substantivo', 'subst.'], ['verbo', 'v.'], ['adjetivo', 'adj.'], ['advérbio', 'adv.'], ['preposição', 'prep.'], ['conjunção', 'conj.'], ['artigo', 'art.'], ['pronome', 'pron.'], ['partícula', 'part.'], ['outro', '—']],
  nl: [['zelfstandig naamwoord', 'zn.'], ['werkwoord', 'ww.'], ['bijvoeglijk naamwoord', 'bn.'], ['bijwoord', 'bw.'], ['voorzetsel', 'vz.'], ['voegwoord', 'vw.'], ['lidwoord', 'lw.'], ['voornaamwoord', 'vnw.'], ['partikel', 'part.'], ['overig', '—']],
  ru: [['существительное', 'сущ.'], ['глагол', 'гл.'], ['прилагательное', 'прил.'], ['наречие', 'нар.'], ['предлог', 'предл.'], ['союз', 'союз'], ['артикль', 'арт.'], ['местоимение', 'мест.'], ['частица', 'част.'], ['другое', '—']],
  ja: [['名詞', '名'], ['動詞', '動'], ['形容詞', '形'], ['副詞', '副'], ['助詞', '助'], ['接続詞', '接'], ['冠詞', '冠'], ['代名詞', '代'], ['助詞', '助'], ['その他', '他']],
  ko: [['명사', '명'], ['동사', '동'], ['형용사', '형'], ['부사', '부'], ['조사', '조'], ['접속사', '접'], ['관사', '관'], ['대명사', '대'], ['조사', '조'], ['기타', '타']],
  zh: [['名词', 'N.'], ['动词', 'V.'], ['形容词', 'Adj.'], ['副词', 'Adv.'], ['介词', 'Prep.'], ['连词', 'Conj.'], ['冠词', 'Art.'], ['代词', 'Pron.'], ['助词', 'Part.'], ['其他', '—']],
};

function isCategory(value: string): value is POSCategory {
  return (POS_CATEGORIES as readonly string[]).includes(value);
}

export function getPOSColor(category: string): string {
  return POS_COLORS[isCategory(category) ? category : 'other'];
}

/** The label in the book's language (English for a language without a table, "zh-HK" included). */
export function getPOSLabel(category: string, language?: string | null): POSLabel {
  const table = LABELS[(language ?? '').toLowerCase()] ?? LABELS.en!;
  const index = POS_CATEGORIES.indexOf(isCategory(category) ? category : 'other');
  const [label, abbreviation] = table[index]!;
  return { label, abbreviation };
}

/**
 * The vocabulary's section headings: a Chinese and an English name, and the heading colour. No
 * theme defines the category variables on their own, so each keeps its category's fallback
 * colour, and "other" falls back to the muted text colour, rather than drawing nothing.
 */
export const POS_SECTION_HEADINGS: Record<Exclude<POSCategory, 'particle'>, { heading: string; color: string }> = {
  noun: { heading: '名词 Noun', color: POS_COLORS.noun },
  verb: { heading: '动词 Verb', color: POS_COLORS.verb },
  adjective: { heading: '形容词 Adjective', color: POS_COLORS.adjective },
  adverb: { heading: '副词 Adverb', color: POS_COLORS.adverb },
  preposition: { heading: '介词 Preposition', color: POS_COLORS.preposition },
  conjunction: { heading: '连词 Conjunction', color: POS_COLORS.conjunction },
  article: { heading: '冠词 Article', color: POS_COLORS.article },
  pronoun: { heading: '代词 Pronoun', color: POS_COLORS.pronoun },
  other: { heading: '其他 Other', color: 'var(--shelf-text-muted, var(--muted))' },
};

// ---- nouns ----

export interface NounInfo {
  gender: string;
  plural: string;
}

export const GENDER_COLORS = {
  masculine: 'var(--gender-masculine, #1581BF)',
  feminine: 'var(--gender-feminine, #E8548B)',
  neuter: 'var(--gender-neuter, #36AE7C)',
  default: 'var(--gender-default, #8B8B8B)',
} as const;

// The elided "l'" says nothing of the gender ("l'eau" is feminine, "l'arbre" masculine): it
// takes the default colour.
const GENDER_OF: Record<string, keyof typeof GENDER_COLORS> = {
  der: 'masculine', le: 'masculine', un: 'masculine', el: 'masculine', il: 'masculine', lo: 'masculine', m: 'masculine',
  die: 'feminine', la: 'feminine', une: 'feminine', f: 'feminine',
  das: 'neuter', n: 'neuter',
};

export function getGenderColor(gender?: string | null): string {
  return GENDER_COLORS[GENDER_OF[(gender ?? '').toLowerCase()] ?? 'default'];
}

export function isNounWord(category: string, nounInfo?: NounInfo | null): boolean {
  return category === 'noun' && !!nounInfo;
}

export function getNounPlural(category: string, nounInfo?: NounInfo | null): string | undefined {
  return category === 'noun' ? nounInfo?.plural : undefined;
}

/** The word without its leading article: "der Tisch" → "Tisch", "l'eau" → "eau". */
export function stripArticle(word: string, gender?: string | null): string {
  const w = word.trim();
  const g = (gender ?? '').trim().toLowerCase();
  if (!g) return word;
  const lower = w.toLowerCase();
  if (g === "l'" && lower.startsWith("l'")) return w.slice(2).trim();
  if (lower.startsWith(`${g} `)) return w.slice(g.length + 1).trim();
  return word;
}

// ---- verbs ----

export interface VerbTable {
  tenses: string[];
  conjugation: string[][];
  perfekt?: string | null;
}

export const VERB_PERSONS_BY_LANG: Record<string, readonly string[]> = {
  de: ['ich', 'du', 'er/sie/es', 'wir', 'ihr', 'sie/Sie'],
  en: ['I', 'you', 'he/she/it', 'we', 'you (pl.)', 'they'],
  fr: ['je', 'tu', 'il/elle', 'nous', 'vous', 'ils/elles'],
  es: ['yo', 'tú', 'él/ella', 'nosotros', 'vosotros', 'ellos/ellas'],
  it: ['io', 'tu', 'lui/lei', 'noi', 'voi', 'loro'],
};
export const VERB_PERSONS = VERB_PERSONS_BY_LANG.de!;
export const PERFEKT_LABEL: Record<string, string> = { de: 'Perfekt', fr: 'Passé composé' };
export const SEPARABLE_PREFIXES: readonly string[] = ['ab', 'an', 'auf', 'aus', 'bei', 'ein', 'mit', 'nach', 'vor', 'zu', 'weg', 'hin', 'her', 'um', 'fest', 'los', 'statt', 'teil'];

export function getPersons(language?: string | null): readonly string[] {
  return VERB_PERSONS_BY_LANG[language ?? ''] ?? VERB_PERSONS;
}

export function getPerfektLabel(language?: string | null): string {
  return PERFEKT_LABEL[language ?? ''] ?? 'Perfekt';
}

export function isSimpleLayout(table: VerbTable, language?: string | null): boolean {
  return language === 'en' || table.conjugation.every((forms) => forms.length <= 1);
}

export function isVerbWithTable(entry: { posCategory?: string | null; verbTable?: VerbTable | null }): boolean {
  return entry.posCategory === 'verb' && !!entry.verbTable && entry.verbTable.tenses.length > 0;
}

/** Every distinct form of the table (tenses in order, then the compound past's words) but the base. */
export function extractVerbForms(table: VerbTable, base: string): string[] {
  const seen = new Set<string>();
  const add = (form: string) => {
    if (form && form !== base) seen.add(form);
  };
  for (const forms of table.conjugation) for (const form of forms) add(form);
  for (const part of (table.perfekt ?? '').split(/\s+/)) add(part);
  return [...seen];
}

function stemOf(infinitive: string, language: string): string | null {
  const drop = (endings: ReadonlyArray<readonly [string, number]>) => {
    for (const [ending, n] of endings) if (infinitive.endsWith(ending)) return infinitive.slice(0, infinitive.length - n);
    return null;
  };
  switch (language) {
    case 'fr':
      return drop([['oir', 3], ['er', 2], ['ir', 2], ['re', 2]]);
    case 'de':
      return drop([['en', 2], ['n', 1]]);
    case 'es':
    case 'it':
      return drop([['are', 3], ['ire', 3], ['ere', 3], ['ar', 2], ['er', 2], ['ir', 2]]);
    default:
      return null;
  }
}

/** A conjugated form as stem and ending: "gehst" of "gehen" → "geh" + "st". */
export function splitEnding(form: string, infinitive: string, language?: string | null): { stem: string; ending: string } {
  if (!form || !infinitive) return { stem: form, ending: '' };
  const stem = stemOf(infinitive, language ?? '');
  if (!stem || !form.toLowerCase().startsWith(stem.toLowerCase())) return { stem: form, ending: '' };
  return { stem: form.slice(0, stem.length), ending: form.slice(stem.length) };
}

/** The separable prefix of a German verb ("aufstehen" → "auf" + "stehen"); purely textual. */
export function detectSeparableVerb(category: string, base: string, language?: string | null): { prefix: string; stem: string } | null {
  if (category !== 'verb' || !base || (language !== 'de' && language !== 'German')) return null;
  const lower = base.toLowerCase();
  const prefix = SEPARABLE_PREFIXES.find((p) => lower.startsWith(p) && lower.length > p.length);
  return prefix ? { prefix, stem: base.slice(prefix.length) } : null;
}

const PUNCTUATION_ONLY = /^[.,;:!?"'()[\]{}\-—–\s]+$/;

export function resolveTokenType(word: string, enabled: boolean): 'punctuation' | 'active' | 'plain' {
  if (PUNCTUATION_ONLY.test(word)) return 'punctuation';
  return enabled ? 'active' : 'plain';
}
