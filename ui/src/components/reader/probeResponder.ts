// The interface half of the page-render probe: the core sends a candidate page, we draw it
// into the hidden probe area and answer whether it fits.
import { flushSync } from 'react-dom';
import { invoke, onEvent } from '../../bridge/bridge';
import { clientLogger } from '../../logging/clientLogger';
import type { ClassifiedParagraph } from '../../bridge/commands.gen';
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

async function answerProbe(requestId: number, paragraphs: ClassifiedParagraph[], doc: Document): Promise<void> {
  try {
    flushSync(() => useReaderViewStore.getState().setProbeParagraphs(paragraphs));
    const probeArea = doc.querySelector<HTMLElement>('.reader-probe');
    const text = probeArea?.querySelector<HTMLElement>('.reader-probe-content');
    if (!probeArea || !text) throw new Error('probe DOM not mounted');
    // Reading the height lays the text out, which starts loading any face it needs; measure
    // only once those faces are in, or the page would be cut with a fallback font's metrics.
    void text.scrollHeight;
    if (doc.fonts && doc.fonts.status === 'loading') await doc.fonts.ready;
    const fit = measureFit(text, probeArea);
    await invoke('reader.probeResult', { requestId, ...fit });
  } catch (e) {
    const error = e instanceof Error ? e.message : String(e);
    clientLogger.warn('[probe] measurement failed', { requestId, error });
    await invoke('reader.probeResult', { requestId, error }).catch(() => {});
  }
}

/** Answers probe requests one at a time, in arrival order. Returns the unsubscribe function. */
export function startProbeResponder(doc: Document = document): () => void {
  let queue: Promise<void> = Promise.resolve();
  return onEvent('reader.probe', ({ requestId, paragraphs }) => {
    queue = queue.then(() => answerProbe(requestId, paragraphs, doc));
  });
}
