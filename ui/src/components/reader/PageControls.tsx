// Page indicator with its page field, previous / next buttons, and the font-size controls.
import { useState, type KeyboardEvent } from 'react';
import { useT } from '../../i18n/useLocaleStore';
import { clampFontSize, MAX_FONT_SIZE, MIN_FONT_SIZE } from '../../preferences/readingPreferences';
import { useBookPrefsStore } from '../../preferences/usePreferenceStores';
import { useReadingPreferences } from '../../preferences/effective';
import { readerNavigation, selectDisplayTotalPages, useReaderSessionStore } from '../../stores/useReaderSessionStore';
import { parsePageEntry } from './readerInput';

export function useDisplayTotalPages(): number {
  const fontSize = useReadingPreferences().fontSize;
  return useReaderSessionStore((s) => selectDisplayTotalPages(s, fontSize));
}

export function PageIndicator() {
  const t = useT();
  const pageNumber = useReaderSessionStore((s) => s.currentPage?.pageNumber ?? null);
  const goToPage = readerNavigation.goToPage;
  const total = useDisplayTotalPages();
  const [editing, setEditing] = useState(false);

  if (pageNumber === null) return <span className="page-indicator page-indicator--empty">— / —</span>;
  if (editing) {
    return (
      <input
        className="page-indicator__field"
        aria-label={t('reader.pageField')}
        defaultValue={String(pageNumber)}
        inputMode="numeric"
        autoFocus
        onFocus={(e) => e.currentTarget.select()}
        onBlur={() => setEditing(false)}
        onKeyDown={(e: KeyboardEvent<HTMLInputElement>) => {
          if (e.key === 'Enter') {
            const target = parsePageEntry(e.currentTarget.value);
            setEditing(false);
            // No range check: an out-of-range page leaves the page shown.
            if (target !== null) void goToPage(target);
          } else if (e.key === 'Escape') {
            setEditing(false);
          }
        }}
      />
    );
  }
  return (
    <button type="button" className="page-indicator" onClick={() => setEditing(true)}>
      <span className="page-indicator__current">{pageNumber}</span>
      {' / '}
      <span className="page-indicator__total">{total === 0 ? '—' : total}</span>
    </button>
  );
}

export function PageTurnButton({ direction }: { direction: 'prev' | 'next' }) {
  const t = useT();
  const turn = direction === 'prev' ? readerNavigation.prevPage : readerNavigation.nextPage;
  return (
    <button
      type="button"
      className={`icon-button page-turn page-turn--${direction}`}
      title={t(direction === 'prev' ? 'reader.prevPage' : 'reader.nextPage')}
      aria-label={t(direction === 'prev' ? 'reader.prevPage' : 'reader.nextPage')}
      onClick={() => void turn()}
    >
      <svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true">
        <path d={direction === 'prev' ? 'M15 5 8 12l7 7' : 'M9 5l7 7-7 7'} fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" />
      </svg>
    </button>
  );
}

/** The reader never changes the user's default size: every change writes the book's size. */
export function FontSizeControl({ withButtons = true, className = 'font-size' }: { withButtons?: boolean; className?: string }) {
  const t = useT();
  const size = useReadingPreferences().fontSize;
  const setBookFontSize = useBookPrefsStore((s) => s.setFontSize);
  const change = (next: number) => {
    const clamped = clampFontSize(next);
    if (clamped !== size) setBookFontSize(clamped);
  };
  return (
    <div className={className}>
      {withButtons && (
        <button type="button" className="icon-button font-size__minus" aria-label={t('reader.fontSmaller')} title={t('reader.fontSmaller')} onClick={() => change(size - 1)} disabled={size <= MIN_FONT_SIZE}>
          A−
        </button>
      )}
      <input
        type="range"
        className="font-size__range"
        min={MIN_FONT_SIZE}
        max={MAX_FONT_SIZE}
        step={1}
        value={Math.min(MAX_FONT_SIZE, Math.max(MIN_FONT_SIZE, size))}
        aria-label={t('settings.reading.fontSize')}
        onChange={(e) => change(Number(e.currentTarget.value))}
      />
      {withButtons && (
        <button type="button" className="icon-button font-size__plus" aria-label={t('reader.fontLarger')} title={t('reader.fontLarger')} onClick={() => change(size + 1)} disabled={size >= MAX_FONT_SIZE}>
          A+
        </button>
      )}
    </div>
  );
}
