// The home screen's vocabulary tab: the same book cards as "/vocabulary", with language, time
// and search filters, the numbers of books and words, and pages of six.
import { useT } from '../../i18n/useLocaleStore';
import type { MessageKey } from '../../i18n/messages';
import { Dropdown } from '../library/Dropdown';
import { ClockIcon, GlobeIcon } from '../library/icons';
import { Pagination } from '../library/Pagination';
import { TIME_FILTERS, totalPagesOf } from '../library/shelfModel';
import { VocabCardGrid } from './VocabBookCard';
import { useVocabSummary } from './useVocabSummary';

export const VOCAB_TAB_PAGE_SIZE = 6;

const TIME_KEYS: Record<(typeof TIME_FILTERS)[number], MessageKey> = {
  all: 'home.tabs.timeAll',
  week: 'home.tabs.timeWeek',
  month: 'home.tabs.timeMonth',
  quarter: 'home.tabs.timeQuarter',
  year: 'home.tabs.timeYear',
};

export function VocabTab() {
  const t = useT();
  const { payload, loading, page, pageSize, q, lang, time, setFilter, setPage } = useVocabSummary(VOCAB_TAB_PAGE_SIZE);
  const books = payload?.books ?? [];

  const body = (
    <VocabCardGrid
      loading={loading}
      books={books}
      empty={
        <p className="muted lib-none" data-testid="vocab-tab-empty">
          {t('home.tabs.filteredEmpty')}
        </p>
      }
    />
  );

  return (
    <section data-testid="vocab-tab">
      <header className="lib-shelf__header">
        <h1>{t('home.tabs.vocab')}</h1>
        {payload && (
          <p className="muted" data-testid="vocab-tab-stats">
            {payload.total} {t('home.statsBooks')} · {payload.totalEntries}
          </p>
        )}
      </header>
      <div className="lib-filters">
        <Dropdown
          icon={<GlobeIcon />}
          value={lang}
          testId="vocab-tab-language"
          options={[
            { value: 'all', label: t('home.tabs.filterAll') },
            ...(payload?.languageCounts ?? []).map((c) => ({ value: c.language, label: c.language.toUpperCase(), hint: String(c.count) })),
          ]}
          onChange={(value) => setFilter('lang', value)}
        />
        <Dropdown
          icon={<ClockIcon />}
          value={time}
          testId="vocab-tab-time"
          options={TIME_FILTERS.map((value) => ({ value, label: t(TIME_KEYS[value]) }))}
          onChange={(value) => setFilter('time', value)}
        />
        <input
          className="lib-search"
          type="search"
          placeholder={t('home.searchVocabPlaceholder')}
          value={q}
          data-testid="vocab-tab-search"
          onChange={(e) => setFilter('q', e.target.value)}
        />
      </div>
      {body}
      <Pagination page={page} totalPages={totalPagesOf(payload?.total ?? 0, pageSize)} onPage={setPage} />
    </section>
  );
}
