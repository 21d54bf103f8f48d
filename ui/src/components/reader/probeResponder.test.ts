import { describe, expect, it } from 'vitest';
import type { ClassifiedParagraph, ProbeStep } from '../../bridge/commands.gen';
import { findFirstOverflow, pagesOfSteps, type FitAim, type FitMeasurement } from './probeResponder';

// A deterministic stand-in for the web view: a paragraph wraps at 40 characters into 30 px
// lines, a heading at 16 characters into 52 px lines, paragraphs are 24 px apart. A page
// grows with its text, except when a growing heading turns into a paragraph (shorter).
function stubHeight(page: readonly ClassifiedParagraph[]): number {
  let height = 0;
  page.forEach((p, i) => {
    const heading = p.type === 'heading';
    const perLine = heading ? 16 : p.prevIsHeading ? 34 : 40;
    height += Math.max(1, Math.ceil(p.display.length / perLine)) * (heading ? 52 : 30);
    if (i < page.length - 1) height += 24;
  });
  return height;
}

function random(seed: number) {
  let x = seed;
  return () => {
    x = (x * 1103515245 + 12345) % 2147483648;
    return x / 2147483648;
  };
}

// Steps as the core sends them: a sentence opens a paragraph, joins the last one (which may
// stop being a heading as it grows), or is blank.
function randomSteps(seed: number, count: number): { base: ClassifiedParagraph[]; steps: ProbeStep[] } {
  const next = random(seed);
  const base: ClassifiedParagraph[] = next() < 0.5 ? [] : [{ type: 'normal', display: 'x'.repeat(1 + Math.floor(next() * 90)), pageDisplayStart: 0, prevIsHeading: false, hyphens: [] }];
  const steps: ProbeStep[] = [];
  let page = base;
  for (let i = 0; i < count; i++) {
    const r = next();
    const last = page[page.length - 1];
    const text = 'y'.repeat(1 + Math.floor(next() * 60));
    let step: ProbeStep;
    if (r < 0.1) {
      step = { keep: page.length, add: [] };
    } else if (r < 0.2) {
      step = { keep: page.length, add: [{ type: 'heading', display: 'CHAPTER ' + i, pageDisplayStart: 0, prevIsHeading: last?.type === 'heading', hyphens: [] }] };
    } else if (r < 0.5 && last) {
      const display = last.display + text;
      const type = last.type === 'heading' && display.length > 20 ? 'normal' : last.type;
      step = { keep: page.length - 1, add: [{ ...last, display, type }] };
    } else {
      step = { keep: page.length, add: [{ type: 'normal', display: text, pageDisplayStart: 0, prevIsHeading: last?.type === 'heading', hyphens: [] }] };
    }
    steps.push(step);
    page = [...page.slice(0, step.keep), ...step.add];
  }
  return { base, steps };
}

describe('page-render probe batches', () => {
  it('finds the same first overflow as measuring every step in turn, with far fewer measurements on long pages', async () => {
    let stepsTotal = 0;
    let measuredTotal = 0;
    // The aim carried from one request to the next, as the responder keeps it: here also
    // across page heights, where it aims wrong and the search must still be exact.
    const aim: { current: FitAim | null } = { current: null };
    for (let seed = 1; seed <= 300; seed++) {
      const { base, steps } = randomSteps(seed, 1 + (seed % 60));
      for (const available of [0, 100, 400, 900]) {
        const fit = (page: ClassifiedParagraph[]): FitMeasurement => {
          const contentHeight = stubHeight(page);
          return { contentHeight, availableHeight: available, fits: contentHeight <= available };
        };
        const pages = pagesOfSteps(base, steps);
        let oneByOne = pages.findIndex((p) => !fit(p).fits);
        if (oneByOne < 0) oneByOne = pages.length;
        let measured = 0;
        const { fitCount } = await findFirstOverflow(base, steps, (p) => {
          measured++;
          return fit(p);
        });
        expect(fitCount, `seed ${seed}, ${available} px`).toBe(oneByOne);
        const aimed = await findFirstOverflow(base, steps, fit, aim);
        expect(aimed.fitCount, `seed ${seed}, ${available} px, aimed`).toBe(oneByOne);
        // Where measuring one by one takes many measurements, the search takes far fewer.
        if (oneByOne >= 16) {
          stepsTotal += Math.min(oneByOne + 1, pages.length);
          measuredTotal += measured;
        }
      }
    }
    expect(stepsTotal).toBeGreaterThan(1000);
    expect(measuredTotal * 2).toBeLessThan(stepsTotal);
  });

  it('answers a single step as the single measurement it is', async () => {
    const p: ClassifiedParagraph = { type: 'normal', display: 'Call me Ishmael.', pageDisplayStart: 0, prevIsHeading: false, hyphens: [] };
    const seen: ClassifiedParagraph[][] = [];
    const measure = (page: ClassifiedParagraph[]) => {
      seen.push(page);
      return { contentHeight: 10, availableHeight: 5, fits: false };
    };
    expect(await findFirstOverflow([], [{ keep: 0, add: [p] }], measure)).toEqual({ fitCount: 0, last: { contentHeight: 10, availableHeight: 5, fits: false } });
    expect(seen).toEqual([[p]]);
    expect(await findFirstOverflow([p], [], measure)).toEqual({ fitCount: 0, last: null });
  });
});
