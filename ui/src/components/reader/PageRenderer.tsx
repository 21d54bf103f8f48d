// Draws a page's classified paragraphs: headings, paragraphs with a drop capital after a
// heading, notes underlined in their colours, and — for interactive books — every word as a
// clickable span.
import { memo, type ClipboardEvent, type MouseEvent, type ReactNode } from 'react';
import type { ClassifiedParagraph, KnownWord, NoteSegment } from '../../bridge/commands.gen';
import { DEFAULT_SERIF_STACK } from '../../fonts/registry';
import type { VocabularyEntry } from '../../stores/useReaderViewStore';
import { NOT_PAGE_TEXT_ATTR } from './selectionMapping';
import { SOFT_HYPHEN, withSoftHyphens, withoutSoftHyphens } from './softHyphens';
import { isCJKLanguage, isWordToken, tokenize } from './wordTokens';
// Line height, paragraph spacing, indents, drop caps and headings of each theme, generated
// from the table the core's measuring probe measures with.
import './typography.gen.css';

/** The page's font stack when the reader has none configured for the book's language. */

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
  /** Words of the page, as written, saved in another book: marked more quietly. */
  knownWords?: ReadonlyMap<string, KnownWord>;
  pageVocabulary?: readonly VocabularyEntry[];
  glowingWordId?: string | null;
  onNumberClick?: (entryId: string) => void;
  /** Per paragraph (same order), the note segments to underline: non-overlapping, by start. */
  noteSegments?: readonly (readonly NoteSegment[])[] | null;
  glowingNoteId?: string | null;
  onNoteClick?: (noteId: string) => void;
  /** The open-note mark after a note's passage. */
  onOpenNote?: (noteId: string) => void;
}

export const PageRenderer = memo(function PageRenderer(props: PageRendererProps) {
  const { paragraphs, fontSize, fontFamily, contentClass, language } = props;
  // The book's language picks the web view's hyphenation rules, the ones the core measures with.
  return (
    <div className={contentClass} lang={language || undefined} onCopy={copyWithoutSoftHyphens} style={{ fontSize: `${fontSize}px`, fontFamily: fontFamily || DEFAULT_SERIF_STACK }}>
      {paragraphs.map((paragraph, i) => {
        const notes = props.noteSegments?.[i] ?? NO_SEGMENTS;
        return paragraph.type === 'heading' ? (
          <h2 key={paragraph.pageDisplayStart} className="chapter-heading">
            {notes.length ? notePieces(paragraph.display, 0, paragraph.display.length, notes, [], props) : paragraph.display}
          </h2>
        ) : (
          <p key={paragraph.pageDisplayStart} className={paragraph.prevIsHeading ? 'drop-cap' : undefined}>
            <ParagraphText text={paragraph.display} start={paragraph.pageDisplayStart} hyphens={paragraph.hyphens ?? []} notes={notes} {...props} />
          </p>
        );
      })}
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

const NO_SEGMENTS: readonly NoteSegment[] = [];

/** `text` from `from` to `to` as drawn: the soft hyphens inside it, and one at its end when the paragraph may break there. */
function drawn(text: string, from: number, to: number, hyphens: readonly number[]): string {
  const piece = withSoftHyphens(text.slice(from, to), from, hyphens);
  return to < text.length && hyphens.includes(to) ? piece + SOFT_HYPHEN : piece;
}

/**
 * The part [from, to) of a paragraph with its notes underlined. A note's open mark follows the
 * piece that ends its passage; it takes no room in the line, so the page keeps the layout the
 * core measured.
 */
function notePieces(text: string, from: number, to: number, notes: readonly NoteSegment[], hyphens: readonly number[], props: PageRendererProps): ReactNode[] {
  const out: ReactNode[] = [];
  let at = from;
  for (const segment of notes) {
    if (segment.end <= from || segment.start >= to || !segment.noteId) continue;
    const noteId = segment.noteId;
    const start = Math.max(segment.start, at);
    const end = Math.min(segment.end, to);
    if (end <= start) continue;
    if (start > at) out.push(drawn(text, at, start, hyphens));
    out.push(
      <span
        key={`n${start}`}
        className={`note-underline${noteId === props.glowingNoteId ? ' note-underline--glow' : ''}`}
        style={{ ['--note-color' as string]: segment.colorValue ?? undefined }}
        data-note-id={noteId}
        onClick={props.onNoteClick ? () => props.onNoteClick?.(noteId) : undefined}
      >
        {drawn(text, start, end, hyphens)}
      </span>,
    );
    if (end === segment.end && props.onOpenNote)
      out.push(
        <span key={`m${end}`} className="note-open" {...{ [NOT_PAGE_TEXT_ATTR]: '' }}>
          <button
            type="button"
            data-interactive=""
            data-open-note={noteId}
            style={{ ['--note-color' as string]: segment.colorValue ?? undefined }}
            onMouseDown={(event) => event.preventDefault()}
            onClick={(event) => {
              event.stopPropagation();
              props.onOpenNote?.(noteId);
            }}
          >
            <span className="note-open__dot" />
          </button>
        </span>,
      );
    at = end;
  }
  if (at < to) out.push(drawn(text, at, to, hyphens));
  return out;
}

function ParagraphText(props: PageRendererProps & { text: string; start: number; hyphens: readonly number[]; notes: readonly NoteSegment[] }) {
  const { text, start, hyphens, notes, language, onWordClick, markedWords, knownWords, pageVocabulary, glowingWordId, onNumberClick } = props;
  // Chinese, Japanese and Korean books, and the probe copy, draw the text as it is.
  if (isCJKLanguage(language) || (!onWordClick && !markedWords)) return <>{notes.length ? notePieces(text, 0, text.length, notes, hyphens, props) : withSoftHyphens(text, 0, hyphens)}</>;
  let offset = 0;
  const inNote = (from: number, to: number) => notes.some((segment) => segment.start < to && segment.end > from);
  return (
    <>
      {tokenize(text).map((token, i) => {
        const at = offset;
        offset += token.length;
        if (!isWordToken(token)) return inNote(at, offset) ? <span key={i}>{notePieces(text, at, offset, notes, hyphens, props)}</span> : token;
        const entry = markedWords?.get(token.toLowerCase());
        const position = entry && pageVocabulary ? pageVocabulary.findIndex((e) => e.id === entry.id) : -1;
        const classes = onWordClick ? ['word', 'word--clickable'] : ['word'];
        if (entry) classes.push('word--marked');
        else if (knownWords?.has(token)) classes.push('word--known');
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
              {inNote(at, offset) ? notePieces(text, at, offset, notes, hyphens, props) : withSoftHyphens(token, at, hyphens)}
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
