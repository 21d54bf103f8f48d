// Draws a page's classified paragraphs: headings, paragraphs with a drop capital after a
// heading, and — for interactive books — every word as a clickable span.
import { memo, type ClipboardEvent, type MouseEvent } from 'react';
import type { ClassifiedParagraph } from '../../bridge/commands.gen';
import type { VocabularyEntry } from '../../stores/useReaderViewStore';
import { NOT_PAGE_TEXT_ATTR } from './selectionMapping';
import { SOFT_HYPHEN, withSoftHyphens, withoutSoftHyphens } from './softHyphens';
import { isCJKLanguage, isWordToken, tokenize } from './wordTokens';
// Line height, paragraph spacing, indents, drop caps and headings of each theme, generated
// from the table the core's measuring probe measures with.
import './typography.gen.css';

/** The page's font stack when the reader has none configured for the book's language. */
export const DEFAULT_SERIF_STACK = '"EB Garamond Variable", "LXGW WenKai TC", "Noto Serif SC Variable", "Georgia", "Times New Roman", serif';

export interface PageRendererProps {
  paragraphs: readonly ClassifiedParagraph[];
  fontSize: number;
  /** The composed stack, or "" for the default serif stack. */
  fontFamily: string;
  contentClass: 'reader-content' | 'reader-probe-content';
  language?: string | null;
  /** Word clicks (interactive books on the visible page only). */
  /** `pageOffset`: where the word starts on the page (display offset), so marking stores that place. */
  onWordClick?: (word: string, point: { x: number; y: number }, pageOffset: number) => void;
  markedWords?: ReadonlyMap<string, VocabularyEntry>;
  pageVocabulary?: readonly VocabularyEntry[];
  glowingWordId?: string | null;
  onNumberClick?: (entryId: string) => void;
}

export const PageRenderer = memo(function PageRenderer(props: PageRendererProps) {
  const { paragraphs, fontSize, fontFamily, contentClass, language } = props;
  // The book's language picks the web view's hyphenation rules, the ones the core measures with.
  return (
    <div className={contentClass} lang={language || undefined} onCopy={copyWithoutSoftHyphens} style={{ fontSize: `${fontSize}px`, fontFamily: fontFamily || DEFAULT_SERIF_STACK }}>
      {paragraphs.map((paragraph) =>
        paragraph.type === 'heading' ? (
          <h2 key={paragraph.pageDisplayStart} className="chapter-heading">
            {paragraph.display}
          </h2>
        ) : (
          <p key={paragraph.pageDisplayStart} className={paragraph.prevIsHeading ? 'drop-cap' : undefined}>
            <ParagraphText text={paragraph.display} start={paragraph.pageDisplayStart} hyphens={paragraph.hyphens ?? []} {...props} />
          </p>
        ),
      )}
    </div>
  );
});

/** Copied text is the book's: the page's soft hyphens stay behind. */
function copyWithoutSoftHyphens(event: ClipboardEvent<HTMLDivElement>) {
  const text = event.currentTarget.ownerDocument.getSelection()?.toString() ?? '';
  if (!text.includes(SOFT_HYPHEN)) return;
  event.clipboardData.setData('text/plain', withoutSoftHyphens(text));
  event.preventDefault();
}

function ParagraphText({ text, start, hyphens, language, onWordClick, markedWords, pageVocabulary, glowingWordId, onNumberClick }: PageRendererProps & { text: string; start: number; hyphens: readonly number[] }) {
  // Chinese, Japanese and Korean books, and the probe copy, draw the text as it is.
  if (isCJKLanguage(language) || (!onWordClick && !markedWords)) return <>{withSoftHyphens(text, 0, hyphens)}</>;
  let offset = 0;
  return (
    <>
      {tokenize(text).map((token, i) => {
        const at = offset;
        offset += token.length;
        if (!isWordToken(token)) return token;
        const entry = markedWords?.get(token.toLowerCase());
        const position = entry && pageVocabulary ? pageVocabulary.findIndex((e) => e.id === entry.id) : -1;
        const classes = onWordClick ? ['word', 'word--clickable'] : ['word'];
        if (entry) classes.push('word--marked');
        if (entry && entry.id === glowingWordId) classes.push('word--glow');
        return (
          <span key={i}>
            <span
              className={classes.join(' ')}
              data-interactive={onWordClick ? '' : undefined}
              onClick={
                onWordClick
                  ? (event: MouseEvent) => {
                      event.stopPropagation();
                      onWordClick(token, { x: event.clientX, y: event.clientY }, start + at);
                    }
                  : undefined
              }
            >
              {withSoftHyphens(token, at, hyphens)}
            </span>
            {entry && position >= 0 && (
              <sup
                className="word-number"
                data-interactive=""
                {...{ [NOT_PAGE_TEXT_ATTR]: '' }}
                onClick={(event) => {
                  event.stopPropagation();
                  onNumberClick?.(entry.id);
                }}
              >
                {position + 1}
              </sup>
            )}
          </span>
        );
      })}
    </>
  );
}
