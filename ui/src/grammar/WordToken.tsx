// One word in its part-of-speech colour (the sentence analysis shows its words so): underlined
// in the same colour, titled with the category in the book's language, a badge with the
// abbreviation on hover. Punctuation stays plain text and takes no clicks.
import type { MouseEvent } from 'react';
import { getPOSColor, getPOSLabel, resolveTokenType } from './partsOfSpeech';
import './grammar.css';

export interface WordTokenProps {
  word: string;
  category: string;
  language?: string | null;
  onClick?: (event: MouseEvent<HTMLSpanElement>) => void;
}

export function WordToken({ word, category, language, onClick }: WordTokenProps) {
  if (resolveTokenType(word, true) === 'punctuation') return <span className="word-token word-token--punctuation">{word}</span>;
  const { label, abbreviation } = getPOSLabel(category, language);
  return (
    <span
      className="word-token"
      role="button"
      tabIndex={0}
      style={{ ['--token-color' as string]: getPOSColor(category) }}
      title={`${label} (${abbreviation})`}
      data-pos={category}
      onClick={onClick}
    >
      <span className="word-token__badge" aria-hidden="true">
        {abbreviation}
      </span>
      {word}
    </span>
  );
}
