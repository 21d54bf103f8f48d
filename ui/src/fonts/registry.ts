// The reading fonts the app ships, and the font stack the reader draws a page with.
// The faces themselves are registered by ./fonts.ts; the core measures text with the same
// files, found through the font manifest written at build time.

export type FontCategory = 'accessibility' | 'serif' | 'sans' | 'cjk' | 'mono';

export interface ReaderFont {
  id: string;
  displayName: string;
  /** The CSS family name, quoted, as it appears in a font-family list. */
  primaryFamily: string;
  category: FontCategory;
  /** The character subsets the font covers. */
  subsets: readonly string[];
  license: string;
  /** A short note shown after the name in the font menu. */
  hint?: string;
}

const CYR_GREEK_LATIN_VI = ['cyrillic', 'cyrillic-ext', 'greek', 'greek-ext', 'latin', 'latin-ext', 'vietnamese'] as const;

export const BUILTIN_FONTS: readonly ReaderFont[] = [
  {
    id: 'lexend',
    displayName: 'Lexend',
    primaryFamily: '"Lexend Variable"',
    category: 'accessibility',
    subsets: ['latin', 'latin-ext', 'vietnamese'],
    license: 'OFL',
    hint: '提升阅读速度（研究证明）',
  },
  {
    id: 'atkinson-hyperlegible',
    displayName: 'Atkinson Hyperlegible',
    primaryFamily: '"Atkinson Hyperlegible"',
    category: 'accessibility',
    subsets: ['latin', 'latin-ext'],
    license: 'OFL',
    hint: '低视力 / 长时间阅读',
  },
  {
    id: 'opendyslexic',
    displayName: 'OpenDyslexic',
    primaryFamily: '"OpenDyslexic"',
    category: 'accessibility',
    subsets: ['latin'],
    license: 'OFL',
    hint: '阅读障碍辅助',
  },
  {
    id: 'literata',
    displayName: 'Literata',
    primaryFamily: '"Literata Variable"',
    category: 'accessibility',
    subsets: CYR_GREEK_LATIN_VI,
    license: 'OFL',
    hint: '长篇阅读优化（Google Play Books）',
  },
  {
    id: 'eb-garamond',
    displayName: 'EB Garamond',
    primaryFamily: '"EB Garamond Variable"',
    category: 'serif',
    subsets: CYR_GREEK_LATIN_VI,
    license: 'OFL',
    hint: '默认',
  },
  {
    id: 'cormorant-garamond',
    displayName: 'Cormorant Garamond',
    primaryFamily: '"Cormorant Garamond Variable"',
    category: 'serif',
    subsets: ['cyrillic', 'cyrillic-ext', 'latin', 'latin-ext', 'vietnamese'],
    license: 'OFL',
  },
  {
    id: 'crimson-pro',
    displayName: 'Crimson Pro',
    primaryFamily: '"Crimson Pro Variable"',
    category: 'serif',
    subsets: ['latin', 'latin-ext', 'vietnamese'],
    license: 'OFL',
  },
  {
    id: 'source-serif',
    displayName: 'Source Serif',
    primaryFamily: '"Source Serif 4 Variable"',
    category: 'serif',
    subsets: ['cyrillic', 'cyrillic-ext', 'greek', 'latin', 'latin-ext', 'vietnamese'],
    license: 'OFL',
    hint: 'Adobe + Google',
  },
  {
    id: 'noto-serif',
    displayName: 'Noto Serif',
    primaryFamily: '"Noto Serif Variable"',
    category: 'serif',
    subsets: ['cyrillic', 'cyrillic-ext', 'greek', 'greek-ext', 'latin', 'latin-ext', 'math', 'vietnamese'],
    license: 'OFL',
  },
  {
    id: 'cinzel',
    displayName: 'Cinzel',
    primaryFamily: '"Cinzel Variable"',
    category: 'serif',
    subsets: ['latin', 'latin-ext'],
    license: 'OFL',
    hint: '罗马刻碑风（标题用）',
  },
  {
    id: 'inter',
    displayName: 'Inter',
    primaryFamily: '"Inter Variable"',
    category: 'sans',
    subsets: CYR_GREEK_LATIN_VI,
    license: 'OFL',
    hint: 'UI 标杆',
  },
  {
    id: 'source-sans',
    displayName: 'Source Sans',
    primaryFamily: '"Source Sans 3 Variable"',
    category: 'sans',
    subsets: CYR_GREEK_LATIN_VI,
    license: 'OFL',
  },
  {
    id: 'lxgw-wenkai',
    displayName: '霞鹜文楷',
    primaryFamily: '"LXGW WenKai TC"',
    category: 'cjk',
    subsets: ['chinese-traditional', 'cyrillic', 'cyrillic-ext', 'greek', 'greek-ext', 'latin', 'latin-ext', 'lisu', 'vietnamese'],
    license: 'OFL',
    hint: '中日通用，简繁皆宜',
  },
  {
    id: 'lxgw-marker-gothic',
    displayName: '霞鹜漫黑',
    primaryFamily: '"LXGW Marker Gothic"',
    category: 'cjk',
    subsets: ['chinese-traditional', 'cyrillic', 'cyrillic-ext', 'greek', 'latin', 'latin-ext', 'symbols2', 'vietnamese'],
    license: 'OFL',
  },
  {
    id: 'noto-serif-sc',
    displayName: '思源宋体',
    primaryFamily: '"Noto Serif SC Variable"',
    category: 'cjk',
    subsets: ['chinese-simplified', 'cyrillic', 'latin', 'latin-ext', 'vietnamese'],
    license: 'OFL',
  },
  {
    id: 'noto-sans-sc',
    displayName: '思源黑体',
    primaryFamily: '"Noto Sans SC Variable"',
    category: 'cjk',
    subsets: ['chinese-simplified', 'cyrillic', 'latin', 'latin-ext', 'vietnamese'],
    license: 'OFL',
  },
  {
    id: 'noto-serif-jp',
    displayName: 'Noto Serif JP',
    primaryFamily: '"Noto Serif JP Variable"',
    category: 'cjk',
    subsets: ['cyrillic', 'japanese', 'latin', 'latin-ext', 'vietnamese'],
    license: 'OFL',
  },
  {
    id: 'noto-serif-kr',
    displayName: 'Noto Serif KR',
    primaryFamily: '"Noto Serif KR Variable"',
    category: 'cjk',
    subsets: ['cyrillic', 'korean', 'latin', 'latin-ext', 'vietnamese'],
    license: 'OFL',
  },
  {
    id: 'jetbrains-mono',
    displayName: 'JetBrains Mono',
    primaryFamily: '"JetBrains Mono Variable"',
    category: 'mono',
    subsets: ['cyrillic', 'cyrillic-ext', 'greek', 'latin', 'latin-ext', 'vietnamese'],
    license: 'OFL',
  },
  {
    id: 'fira-code',
    displayName: 'Fira Code',
    primaryFamily: '"Fira Code Variable"',
    category: 'mono',
    subsets: ['cyrillic', 'cyrillic-ext', 'greek', 'greek-ext', 'latin', 'latin-ext', 'symbols2'],
    license: 'OFL',
  },
];

export const DEFAULT_FONT_ID = 'eb-garamond';

/** The families every composed stack falls back to, in order: CJK coverage, then system serifs. */
const FALLBACK_FAMILIES = [
  '"LXGW WenKai TC"',
  '"Noto Serif SC Variable"',
  '"Noto Serif JP Variable"',
  '"Noto Serif KR Variable"',
  'Georgia',
  '"Times New Roman"',
  'serif',
] as const;

export function findFont(id: string | null | undefined): ReaderFont | undefined {
  if (id == null) return undefined;
  return BUILTIN_FONTS.find((font) => font.id === id);
}

/** The registry's fonts, in registry order, that share at least one subset with `accepted`. */
export function fontsForSubsets(accepted: readonly string[]): ReaderFont[] {
  const wanted = new Set(accepted);
  return BUILTIN_FONTS.filter((font) => font.subsets.some((subset) => wanted.has(subset)));
}

/** The CSS font-family list for a page drawn in `font`; without one the list starts at the CJK fallbacks. */
export function composeFontStack(font: ReaderFont | null | undefined): string {
  const families = font ? [font.primaryFamily, ...FALLBACK_FAMILIES] : [...FALLBACK_FAMILIES];
  return families.join(', ');
}

/** What the page is set in when the reader has no font for the book's language. */
export const DEFAULT_SERIF_STACK = '"EB Garamond Variable", "LXGW WenKai TC", "Noto Serif SC Variable", "Georgia", "Times New Roman", serif';
