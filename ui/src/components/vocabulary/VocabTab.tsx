// The home screen's vocabulary tab: the same book cards as "/vocabulary", with language, time
// and search filters, the numbers of books and words, and pages of six.
import { useT } from '../../i18n/useLocaleStore';
import { ListFilters } from '../library/ListFilters';
import { Pagination } from '../library/Pagination';
import { totalPagesOf } from '../library/shelfModel';
import { VocabCardGrid } from './VocabBookCard';
import { useVocabSummary } from './useVocabSummary';

export const VOCAB_TAB_PAGE_SIZE = 6;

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
      <ListFilters
        testIdPrefix="vocab-tab"
        languageCounts={payload?.languageCounts ?? []}
        lang={lang}
        time={time}
        q={q}
        placeholder={t('home.searchVocabPlaceholder')}
        onFilter={setFilter}
      />
      {body}
      <Pagination page={page} totalPages={totalPagesOf(payload?.total ?? 0, pageSize)} onPage={setPage} />
    </section>
  );
}
