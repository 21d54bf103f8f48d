import { render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { Page, PageSentence } from '../../bridge/commands.gen';
import { PageRenderer } from './PageRenderer';
import { rangeToRawRange, validateSelection } from './selectionMapping';

// Raw "Call me  Ishmael. Some whale." — the display collapses the double space, so display
// offsets after it map one further on in the raw text.
function sentence(idx: number, rawStart: number, rawText: string, displayStart: number, displayText: string, displayToRaw: number[]): PageSentence {
  return { contentHash: 'h', sentenceIdx: idx, paragraphIdx: 0, isChapterHeading: false, rawStart, rawText, displayStart, displayText, displayToRaw, pageNumber: 1 };
}
const s1 = sentence(0, 100, 'Call me  Ishmael. ', 50, 'Call me Ishmael. ', [0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17]);
const s2 = sentence(1, 118, 'Some whale.', 67, 'Some whale.', [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
const page: Page = { pageNumber: 1, rawStart: 100, rawEnd: 129, displayStart: 50, displayEnd: 78, displayText: s1.displayText + s2.displayText, sentences: [s1, s2] };
const paragraphs = [{ type: 'normal' as const, display: page.displayText, pageDisplayStart: 0, prevIsHeading: false, hyphens: [] }];

function textNodes(root: Element): Text[] {
  const out: Text[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) out.push(n as Text);
  return out;
}

/** A range from character a to b of the page text, skipping text that is not page text. */
function rangeOver(root: Element, a: number, b: number): Range {
  const range = document.createRange();
  let seen = 0;
  for (const node of textNodes(root)) {
    if (node.parentElement?.closest('[data-not-page-text]')) continue;
    if (a >= seen && a <= seen + node.length && range.startContainer === document) range.setStart(node, a - seen);
    if (b >= seen && b <= seen + node.length) {
      range.setEnd(node, b - seen);
      break;
    }
    seen += node.length;
  }
  return range;
}

describe('rangeToRawRange', () => {
  it('maps a selection through the display-to-raw map of each sentence', () => {
    const { container } = render(<PageRenderer paragraphs={paragraphs} fontSize={18} fontFamily="" contentClass="reader-content" language="en" onWordClick={() => {}} />);
    const root = container.querySelector('.reader-content')!;
    // "Ishmael" is display 8..15, raw 109..116 (after the collapsed space).
    expect(rangeToRawRange(rangeOver(root, 8, 15), page)).toEqual({ rawStart: 109, rawEnd: 116, displayText: 'Ishmael' });
    // Across the sentence boundary: "Ishmael. Some" ends in the second sentence.
    expect(rangeToRawRange(rangeOver(root, 8, 21), page)).toMatchObject({ rawStart: 109, rawEnd: 122 });
  });

  it('does not count vocabulary numbers: the same selection maps to the same raw range', () => {
    const entry = { id: 'v1', userId: 'u1', word: 'Ishmael', language: 'en', page: 1, createdAt: '2026-12-16T00:00:00.000Z' };
    const plain = render(<PageRenderer paragraphs={paragraphs} fontSize={18} fontFamily="" contentClass="reader-content" language="en" onWordClick={() => {}} />);
    const marked = render(
      <PageRenderer paragraphs={paragraphs} fontSize={18} fontFamily="" contentClass="reader-content" language="en" onWordClick={() => {}} markedWords={new Map([['ishmael', entry]])} pageVocabulary={[entry]} />,
    );
    const markedRoot = marked.container.querySelector('.reader-content')!;
    expect(markedRoot.querySelector('sup')?.textContent).toBe('1');
    const expected = rangeToRawRange(rangeOver(plain.container.querySelector('.reader-content')!, 17, 27), page);
    expect(expected).toEqual({ rawStart: 118, rawEnd: 128, displayText: 'Some whale' });
    expect(rangeToRawRange(rangeOver(markedRoot, 17, 27), page)).toMatchObject({ rawStart: 118, rawEnd: 128 });
  });

  it('draws soft hyphens at the core\'s points but maps, copies and clicks the book\'s text', () => {
    // "Ishmael" is display 8..15; points after "Ish" and "Ishma".
    const hyphenated = [{ ...paragraphs[0]!, hyphens: [11, 13] }];
    const clicked: string[] = [];
    for (const onWordClick of [(word: string, _point: unknown, offset: number) => clicked.push(`${word}@${offset}`), undefined]) {
      const { container, unmount } = render(<PageRenderer paragraphs={hyphenated} fontSize={18} fontFamily="" contentClass="reader-content" language="en" onWordClick={onWordClick} />);
      const root = container.querySelector('.reader-content')!;
      expect(root.textContent).toContain('Ish\u00adma\u00adel');
      const node = textNodes(root).find((n) => n.data.includes('\u00adma'))!;
      const range = document.createRange();
      range.setStart(node, node.data.indexOf('Ish'));
      range.setEnd(node, node.data.indexOf('el') + 2);
      expect(rangeToRawRange(range, page)).toEqual({ rawStart: 109, rawEnd: 116, displayText: 'Ishmael' });
      (node.parentElement as HTMLElement).click();
      unmount();
    }
    expect(clicked).toEqual(['Ishmael@8']); // the word as the book has it, and where it stands on the page
  });

  it('maps nothing outside the page content and reports an inverted mapping as drift', () => {
    const { container } = render(
      <div>
        <PageRenderer paragraphs={paragraphs} fontSize={18} fontFamily="" contentClass="reader-probe-content" />
        <PageRenderer paragraphs={paragraphs} fontSize={18} fontFamily="" contentClass="reader-content" />
      </div>,
    );
    expect(rangeToRawRange(rangeOver(container.querySelector('.reader-probe-content')!, 0, 4), page)).toBeNull();
    const drift = vi.fn();
    const broken: Page = { ...page, sentences: [{ ...s1, displayToRaw: s1.displayToRaw.map(() => 0) }, s2] };
    expect(rangeToRawRange(rangeOver(container.querySelector('.reader-content')!, 1, 3), broken, drift)).toBeNull();
    expect(drift).toHaveBeenCalledWith('rangeToRawRange: invalid raw range', { start: 1, end: 3, rawStart: 100, rawEnd: 100 });
  });
});

describe('validateSelection', () => {
  // jsdom lays nothing out; the toolbar's position is checked end to end.
  Range.prototype.getBoundingClientRect ??= () => new DOMRect(10, 20, 30, 18);

  function select(range: Range) {
    const selection = document.getSelection()!;
    selection.removeAllRanges();
    selection.addRange(range);
  }

  it('needs at least two characters and a page', () => {
    const { container } = render(<PageRenderer paragraphs={paragraphs} fontSize={18} fontFamily="" contentClass="reader-content" language="en" onWordClick={() => {}} />);
    const root = container.querySelector('.reader-content')!;
    select(rangeOver(root, 0, 1));
    expect(validateSelection(page)).toBeNull();
    select(rangeOver(root, 0, 2));
    expect(validateSelection(page)).toMatchObject({ text: 'Ca', rawRange: { rawStart: 100, rawEnd: 102 } });
    expect(validateSelection(null)).toBeNull();
  });

  it('ignores selections inside the sentence-analysis panel', () => {
    const { container } = render(
      <div data-overlay="sentence-analysis">
        <PageRenderer paragraphs={paragraphs} fontSize={18} fontFamily="" contentClass="reader-content" />
      </div>,
    );
    select(rangeOver(container.querySelector('.reader-content')!, 0, 7));
    expect(validateSelection(page)).toBeNull();
  });
});
