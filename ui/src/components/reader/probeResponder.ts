// The interface half of the page-render probe: the core sends a candidate page and the
// sentences that may follow it as steps; we draw them into the hidden probe area and answer
// how many fit. One request covers a page, all of it measured within one task.
import { flushSync } from 'react-dom';
import { invoke, onEvent } from '../../bridge/bridge';
import { clientLogger } from '../../logging/clientLogger';
import type { ClassifiedParagraph, ProbeStep } from '../../bridge/commands.gen';
import { useReaderViewStore } from '../../stores/useReaderViewStore';

/** The probe area's inner wrapper takes 2 × 32 px of its height at every window width. */
export const PROBE_PADDING_PX = 64;

export interface FitMeasurement {
  contentHeight: number;
  availableHeight: number;
  fits: boolean;
}

export function measureFit(textElement: HTMLElement, probeArea: HTMLElement): FitMeasurement {
  const contentHeight = textElement.scrollHeight;
  const availableHeight = Math.max(0, probeArea.clientHeight - PROBE_PADDING_PX);
  return { contentHeight, availableHeight, fits: contentHeight <= availableHeight };
}

/** The candidate page after each step: step k keeps `keep` paragraphs of the page before it and appends `add`. */
export function pagesOfSteps(base: readonly ClassifiedParagraph[], steps: readonly ProbeStep[]): ClassifiedParagraph[][] {
  const pages: ClassifiedParagraph[][] = [];
  let page = base as ClassifiedParagraph[];
  for (const step of steps) {
    page = [...page.slice(0, step.keep), ...step.add];
    pages.push(page);
  }
  return pages;
}

/**
 * Whether page `k` can only be at least as tall as page `k - 1`: it adds paragraphs, or its
 * last paragraph grew without changing how it is drawn (a heading, a drop cap). Lines already
 * broken stay as they are when text is appended, so such a page never gets shorter; a
 * paragraph that stops being a heading as it grows can.
 */
export function growsFrom(previous: readonly ClassifiedParagraph[], step: ProbeStep): boolean {
  if (step.keep === previous.length) return true;
  if (step.keep !== previous.length - 1 || step.add.length !== 1) return false;
  const before = previous[previous.length - 1]!;
  const after = step.add[0]!;
  return before.type === after.type && before.prevIsHeading === after.prevIsHeading && after.display.startsWith(before.display);
}

export interface FitSearch {
  /** The position of the first page that overflows, or the number of pages when all fit. */
  fitCount: number;
  last: FitMeasurement | null;
}

/** Characters on a page: what its height grows with, near enough to aim a search. */
function charactersOf(page: readonly ClassifiedParagraph[]): number {
  let n = 0;
  for (const p of page) n += p.display.length;
  return n;
}

/**
 * How many characters a pixel of page height held at the last measurement, and the height
 * available: kept between requests to aim the next search before anything is measured.
 */
export interface FitAim {
  charactersPerPixel: number;
  availableHeight: number;
}

/**
 * The first of the pages that overflows, as measuring them one after another would find it,
 * with far fewer measurements: within a run of pages that only grow, an overflow stays an
 * overflow, so a bisection finds the first. The search is aimed first: a page's height grows
 * with its characters, so the page where the characters that fit run out is measured with
 * the one before it; when the aim is right, those two answer the request.
 */
export async function findFirstOverflow(
  base: readonly ClassifiedParagraph[],
  steps: readonly ProbeStep[],
  measure: (page: ClassifiedParagraph[]) => Promise<FitMeasurement> | FitMeasurement,
  aim: { current: FitAim | null } = { current: null },
): Promise<FitSearch> {
  const pages = pagesOfSteps(base, steps);
  const n = pages.length;
  let last: FitMeasurement | null = null;
  const overflows = async (k: number) => {
    const m = await measure(pages[k]!);
    last = m;
    if (m.contentHeight > 0) aim.current = { charactersPerPixel: charactersOf(pages[k]!) / m.contentHeight, availableHeight: m.availableHeight };
    return !m.fits;
  };
  let lo = 0;
  while (lo < n) {
    let hi = lo + 1;
    while (hi < n && growsFrom(pages[hi - 1]!, steps[hi]!)) hi++;
    // The first overflow among pages lo … hi - 1 (hi when they all fit) lies in [a, b].
    let a = lo;
    let b = hi;
    if (!aim.current) {
      // Nothing to aim with yet: the run's last page tells whether any of it overflows.
      if (!(await overflows(hi - 1))) {
        lo = hi;
        continue;
      }
      b = hi - 1;
    }
    if (aim.current && a < b) {
      const budget = aim.current.charactersPerPixel * aim.current.availableHeight;
      let guess = a;
      while (guess < b - 1 && charactersOf(pages[guess]!) <= budget) guess++;
      if (await overflows(guess)) {
        b = guess;
        if (guess > a) {
          if (await overflows(guess - 1)) b = guess - 1;
          else a = guess;
        }
      } else {
        a = guess + 1;
        if (a < b && a < hi) {
          if (await overflows(a)) b = a;
          else a += 1;
        }
      }
    }
    while (a < b) {
      const m = (a + b) >> 1;
      if (await overflows(m)) b = m;
      else a = m + 1;
    }
    if (a < hi) return { fitCount: a, last };
    lo = hi;
  }
  return { fitCount: n, last };
}

function measurePage(doc: Document) {
  return async (paragraphs: ClassifiedParagraph[]): Promise<FitMeasurement> => {
    flushSync(() => useReaderViewStore.getState().setProbeParagraphs(paragraphs));
    const probeArea = doc.querySelector<HTMLElement>('.reader-probe');
    const text = probeArea?.querySelector<HTMLElement>('.reader-probe-content');
    if (!probeArea || !text) throw new Error('probe DOM not mounted');
    // Reading the height lays the text out, which starts loading any face it needs; measure
    // only once those faces are in, or the page would be cut with a fallback font's metrics.
    void text.scrollHeight;
    if (doc.fonts && doc.fonts.status === 'loading') await doc.fonts.ready;
    return measureFit(text, probeArea);
  };
}

async function answerProbe(requestId: number, base: ClassifiedParagraph[], steps: ProbeStep[], doc: Document, aim: { current: FitAim | null }): Promise<void> {
  try {
    const t0 = performance.now();
    let measured = 0;
    const measureOne = measurePage(doc);
    const { fitCount, last } = await findFirstOverflow(base, steps, (p) => { measured++; return measureOne(p); }, aim);
    clientLogger.debug('[probe] answered', { requestId, steps: steps.length, measured, ms: Math.round(performance.now() - t0) });
    const heights = last ? { contentHeight: last.contentHeight, availableHeight: last.availableHeight } : {};
    await invoke('reader.probeResult', { requestId, fitCount, ...heights });
  } catch (e) {
    const error = e instanceof Error ? e.message : String(e);
    clientLogger.warn('[probe] measurement failed', { requestId, error });
    await invoke('reader.probeResult', { requestId, error }).catch(() => {});
  }
}

/** Answers probe requests one at a time, in arrival order. Returns the unsubscribe function. */
export function startProbeResponder(doc: Document = document): () => void {
  let queue: Promise<void> = Promise.resolve();
  const aim: { current: FitAim | null } = { current: null };
  return onEvent('reader.probe', ({ requestId, base, steps }) => {
    queue = queue.then(() => answerProbe(requestId, base, steps, doc, aim));
  });
}
