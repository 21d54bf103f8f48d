// A text selection on the page shown, mapped back to raw offsets of the book.
import { clientLogger } from '../../logging/clientLogger';
import type { Page } from '../../bridge/commands.gen';
import { pageDisplayToRaw } from './pageOffsets';
import { bookCharacters, withoutSoftHyphens } from './softHyphens';

export interface RawRange {
  rawStart: number;
  rawEnd: number;
  displayText: string;
}

export type DriftReporter = (message: string, details: Record<string, number>) => void;

export const reportDriftToLog: DriftReporter = (message, details) => clientLogger.warn(message, details);

/** Elements drawn on the page that are not page text (vocabulary numbers) carry this attribute. */
export const NOT_PAGE_TEXT_ATTR = 'data-not-page-text';

function contentRootOf(node: Node | null): Element | null {
  const element = node instanceof Element ? node : (node?.parentElement ?? null);
  return element?.closest('.reader-content') ?? null;
}

function isPageText(node: Text, root: Element): boolean {
  const holder = node.parentElement?.closest(`[${NOT_PAGE_TEXT_ATTR}]`);
  return !holder || !root.contains(holder);
}

/**
 * The number of page-text characters before a boundary point under the root, or null when
 * the point is not inside the root.
 */
function pageOffsetOf(root: Element, container: Node, offset: number): number | null {
  if (!root.contains(container)) return null;
  const doc = root.ownerDocument;
  const before = doc.createRange();
  before.setStart(root, 0);
  before.setEnd(container, offset);
  const walker = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  let total = 0;
  for (let n = walker.nextNode() as Text | null; n; n = walker.nextNode() as Text | null) {
    if (n === container) return total + (isPageText(n, root) ? bookCharacters(n.data, offset) : 0);
    if (!before.intersectsNode(n)) break;
    if (isPageText(n, root)) total += bookCharacters(n.data);
  }
  return total;
}

export function rangeToRawRange(range: Range, page: Page, drift: DriftReporter = reportDriftToLog): RawRange | null {
  if (range.collapsed) return null;
  const root = contentRootOf(range.startContainer) ?? contentRootOf(range.endContainer);
  if (!root) return null;
  const start = pageOffsetOf(root, range.startContainer, range.startOffset);
  const end = pageOffsetOf(root, range.endContainer, range.endOffset);
  if (start === null || end === null) return null;
  const rawStart = pageDisplayToRaw(page, start);
  const rawEnd = pageDisplayToRaw(page, end);
  clientLogger.debug('[selection] mapped', { start, end, rawStart, rawEnd });
  if (rawStart >= rawEnd) {
    drift('rangeToRawRange: invalid raw range', { start, end, rawStart, rawEnd });
    return null;
  }
  return { rawStart, rawEnd, displayText: withoutSoftHyphens(range.toString()) };
}

export interface ValidSelection {
  text: string;
  rawRange: RawRange;
  rect: DOMRect;
}

export function validateSelection(page: Page | null, drift: DriftReporter = reportDriftToLog, doc: Document = document): ValidSelection | null {
  if (!page) return null;
  const selection = doc.getSelection();
  if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return null;
  const text = withoutSoftHyphens(selection.toString()).trim();
  if (text.length < 2) return null;
  const range = selection.getRangeAt(0);
  const ancestor = range.commonAncestorContainer;
  const ancestorElement = ancestor instanceof Element ? ancestor : ancestor.parentElement;
  if (ancestorElement?.closest('[data-overlay="sentence-analysis"]')) return null;
  const rawRange = rangeToRawRange(range, page, drift);
  if (!rawRange) return null;
  return { text, rawRange, rect: range.getBoundingClientRect() };
}
