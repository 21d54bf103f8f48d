// The table of contents: a panel from the left edge with the entry of the page shown
// highlighted and kept in the middle of the list.
import { useEffect, useMemo, useRef } from 'react';
import { useT } from '../../i18n/useLocaleStore';
import { trackUsage } from '../../analytics/track';
import { clientLogger } from '../../logging/clientLogger';
import type { PageIndexEntry, TocEntry } from '../../bridge/commands.gen';
import { readerNavigation, useReaderSessionStore } from '../../stores/useReaderSessionStore';
import { useDisplayTotalPages } from './PageControls';
import { pageBySentenceIdx } from './pageOffsets';

/** The last entry whose page is not after the current page, or -1. */
export function activeTocIndex(toc: readonly TocEntry[], index: readonly PageIndexEntry[] | null, currentPage: number): number {
  let active = -1;
  toc.forEach((entry, i) => {
    if (pageBySentenceIdx(index, entry.sentenceIndex) <= currentPage) active = i;
  });
  return active;
}

export function TocPanel({ onClose }: { onClose: () => void }) {
  const t = useT();
  const toc = useReaderSessionStore((s) => s.toc);
  const pageIndex = useReaderSessionStore((s) => s.pageIndex);
  const current = useReaderSessionStore((s) => s.currentPage?.pageNumber ?? 1);
  const navigateToSentence = readerNavigation.navigateToSentence;
  const total = useDisplayTotalPages();
  const active = useMemo(() => activeTocIndex(toc, pageIndex, current), [toc, pageIndex, current]);
  const listRef = useRef<HTMLOListElement>(null);

  useEffect(() => {
    if (active < 0) return;
    const item = listRef.current?.children[active] as HTMLElement | undefined;
    item?.scrollIntoView?.({ block: 'center', behavior: 'smooth' });
  }, [active]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  return (
    <div className="side-panel-layer" onClick={onClose}>
      <aside className="side-panel side-panel--left toc-panel" data-interactive="" onClick={(e) => e.stopPropagation()}>
        <div className="side-panel__header">
          <h2>{t('toc.title')}</h2>
          <span className="toc-panel__position">{t('toc.pagePosition', { current, total })}</span>
          <button type="button" className="icon-button" aria-label={t('reader.close')} title={t('reader.close')} onClick={onClose}>
            ×
          </button>
        </div>
        <ol className="toc-panel__list" ref={listRef}>
          {toc.map((entry, i) => (
            <li key={`${entry.sentenceIndex}-${i}`}>
              <button
                type="button"
                className={`toc-panel__entry${i === active ? ' is-active' : ''}`}
                style={{ paddingLeft: 12 + 16 * (Math.max(1, entry.level) - 1) }}
                onClick={() => {
                  clientLogger.info('[toc] jump', { title: entry.title, sentenceIndex: entry.sentenceIndex });
                  void navigateToSentence(entry.sentenceIndex).then((moved) => moved && trackUsage('toc-jump'));
                }}
              >
                {entry.title}
              </button>
            </li>
          ))}
        </ol>
      </aside>
    </div>
  );
}
