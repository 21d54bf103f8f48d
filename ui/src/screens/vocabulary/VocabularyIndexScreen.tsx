// "/vocabulary": one card per book that has marked words, filtered by language, a page at a time,
// and the export to Anki of a language's words.
import { Dropdown } from '../../components/library/Dropdown';
import { BookIcon, GlobeIcon } from '../../components/library/icons';
import { languageName } from '../../components/library/BookCard';
import { Pagination } from '../../components/library/Pagination';
import { totalPagesOf } from '../../components/library/shelfModel';
import { AnkiExportMenu } from '../../components/vocabulary/AnkiExport';
import { VocabCardGrid } from '../../components/vocabulary/VocabBookCard';
import { VocabTopBar } from '../../components/vocabulary/VocabTopBar';
import { useVocabSummary } from '../../components/vocabulary/useVocabSummary';
import { useT } from '../../i18n/useLocaleStore';

export const INDEX_PAGE_SIZE = 6;

export function VocabularyIndexScreen() {
  const t = useT();
  const { payload, loading, page, pageSize, lang, setFilter, setPage } = useVocabSummary(INDEX_PAGE_SIZE);
  const books = payload?.books ?? [];
  const languages = payload?.languageCounts ?? [];
  // The language chosen in the filter, else every language of the library.
  const exportable = !loading && payload && payload.total > 0 ? (lang && lang !== 'all' ? [lang] : languages.map((c) => c.language)) : [];

  const body = (
    <VocabCardGrid
      loading={loading}
      books={books}
      empty={
        <div className="vocab-empty" data-testid="vocab-empty">
          <BookIcon size={48} />
          <h2>{t('vocab.emptyPage')}</h2>
          <p className="muted">{t('vocab.emptyPageHint')}</p>
        </div>
      }
    />
  );

  return (
    <div className="app-screen vocab-screen" data-screen="vocabulary">
      <VocabTopBar back={{ to: '/', label: t('reader.backToShelf') }} />
      <main className="vocab-main">
        <div className="vocab-heading">
          <div>
            <h1>{t('vocab.title')}</h1>
            {!loading && payload && payload.total > 0 && (
              <p className="muted" data-testid="vocab-words-count">
                {t('vocab.wordsFromBooks', { count: payload.totalEntries, books: payload.total })}
              </p>
            )}
          </div>
          <div className="vocab-heading__actions vocab-noprint">
            <AnkiExportMenu languages={exportable} />
            {languages.length > 1 && (
              <Dropdown
                icon={<GlobeIcon />}
                value={lang}
                testId="vocab-language"
                options={[
                  { value: 'all', label: t('vocab.allBooks') },
                  ...languages.map((c) => ({ value: c.language, label: languageName(t, c.language) })),
                ]}
                onChange={(value) => setFilter('lang', value)}
              />
            )}
          </div>
        </div>
        {body}
        <div className="vocab-noprint">
          <Pagination page={page} totalPages={totalPagesOf(payload?.total ?? 0, pageSize)} onPage={setPage} />
        </div>
      </main>
    </div>
  );
}
