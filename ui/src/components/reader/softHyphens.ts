// The soft hyphens a page draws where the core's line breaker may hyphenate a word.

export const SOFT_HYPHEN = '\u00ad';

/**
 * `text`, found at `offset` of its paragraph, with a soft hyphen after each of the paragraph's
 * hyphenation points that falls inside it. The core's line breaker measured the page with
 * these points; the web view breaks words only there.
 */
export function withSoftHyphens(text: string, offset: number, points: readonly number[]): string {
  let out = '';
  let from = 0;
  for (const point of points) {
    const at = point - offset;
    if (at <= from) continue;
    if (at >= text.length) break;
    out += text.slice(from, at) + SOFT_HYPHEN;
    from = at;
  }
  return from === 0 ? text : out + text.slice(from);
}

/** The length of a drawn text without its soft hyphens (page offsets count the book's characters). */
export function bookCharacters(drawn: string, end = drawn.length): number {
  let count = 0;
  for (let i = 0; i < end; i++) if (drawn[i] !== SOFT_HYPHEN) count++;
  return count;
}

/** A drawn text as the book has it: without the soft hyphens the page adds. */
export function withoutSoftHyphens(drawn: string): string {
  return drawn.replaceAll(SOFT_HYPHEN, '');
}
