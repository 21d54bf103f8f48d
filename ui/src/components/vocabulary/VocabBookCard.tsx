// One book of the vocabulary: its initial drawn twice in the letter's colour, the title, a few
// of its words and the number of words. The group of words whose book was deleted is not a link.
import type { ReactNode } from 'react';
import { Link } from 'react-router-dom';
import type { VocabBookSummary } from '../../bridge/commands.gen';
import { useT } from '../../i18n/useLocaleStore';
import { languageName } from '../library/BookCard';
import { cardInitial, letterColor } from './vocabModel';
import './vocabulary.css';

export function VocabBookCard({ book }: { book: VocabBookSummary }) {
  const t = useT();
  const { initial, cjk } = cardInitial(book.bookTitle);
  const colour = letterColor(initial);
  const samples = book.samples.join(' · ');
  const body = (
    <>
      <span className="vocab-card__backdrop" aria-hidden="true" style={{ color: colour }}>
        {initial}
      </span>
      <span className="vocab-card__initial" aria-hidden="true" style={{ color: colour }}>
        {initial}
      </span>
      <h3 className="vocab-card__title" data-testid="vocab-card-title">
        {book.bookId ? book.bookTitle || '' : t('vocab.deletedBook')}
      </h3>
      {samples && <p className="vocab-card__samples">{samples}</p>}
      <footer className="vocab-card__footer">
        <span className="vocab-card__lang" data-testid="vocab-card-lang">
          {book.bookId && book.language ? languageName(t, book.language) : ''}
        </span>
        <span className="vocab-card__count">{book.count}</span>
      </footer>
    </>
  );
  const className = `vocab-card${cjk ? ' is-cjk' : ''}`;
  return book.bookId ? (
    <Link className={className} to={`/vocabulary/${encodeURIComponent(book.bookId)}`} data-testid="vocab-card">
      {body}
    </Link>
  ) : (
    <div className={`${className} is-deleted`} data-testid="vocab-card">
      {body}
    </div>
  );
}

/** Four cards' worth of placeholder while the summary loads. */
export function VocabCardPlaceholders() {
  return (
    <div className="vocab-grid" data-testid="vocab-loading">
      {[0, 1, 2, 3].map((i) => (
        <div key={i} className="vocab-card vocab-card--placeholder" />
      ))}
    </div>
  );
}

/** The cards of a summary page: placeholders while loading, `empty` when no book matches. */
export function VocabCardGrid({ loading, books, empty }: { loading: boolean; books: readonly VocabBookSummary[]; empty: ReactNode }) {
  if (loading) return <VocabCardPlaceholders />;
  if (books.length === 0) return <>{empty}</>;
  return (
    <div className="vocab-grid">
      {books.map((book) => (
        <VocabBookCard key={book.bookId ?? ''} book={book} />
      ))}
    </div>
  );
}
