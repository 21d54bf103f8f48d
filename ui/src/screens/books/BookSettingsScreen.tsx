import { useEffect, useRef, useState } from 'react';
import { Link, useParams } from 'react-router-dom';
import { invoke } from '../../bridge/bridge';
import { BookCover, languageName } from '../../components/library/BookCard';
import { BOOK_LANGUAGES } from '../../components/library/shelfModel';
import type { BookDetails, MetadataChanges } from '../../bridge/commands.gen';
import '../../components/library/library.css';
import { ReadingSection } from '../../components/settings/reading/ReadingSection';
import { useT } from '../../i18n/useLocaleStore';
import { useReaderViewStore } from '../../stores/useReaderViewStore';

type Changes = MetadataChanges;

/** The book's details, each field saved on its own, and its reading preferences. */
export function BookSettingsScreen() {
  const t = useT();
  const { bookId = '' } = useParams();
  const showToast = useReaderViewStore((s) => s.showToast);
  const [book, setBook] = useState<BookDetails | null | undefined>(undefined);
  const [title, setTitle] = useState('');
  const [author, setAuthor] = useState('');
  const [isbn, setIsbn] = useState('');
  const [isbnValid, setIsbnValid] = useState(true);

  const show = (next: BookDetails) => {
    setBook(next);
    setTitle(next.title);
    setAuthor(next.author ?? '');
    setIsbn(next.isbn13 ?? next.isbn ?? '');
    setIsbnValid(true);
  };

  const reload = async () => {
    const loaded = await invoke('library.bookMetadata', { bookId }).catch(() => null);
    if (loaded) show(loaded);
    return loaded;
  };

  useEffect(() => {
    let cancelled = false;
    invoke('library.bookMetadata', { bookId })
      .then((loaded) => {
        if (cancelled) return;
        if (loaded) show(loaded);
        else setBook(null);
      })
      .catch(() => !cancelled && setBook(null));
    return () => {
      cancelled = true;
    };
  }, [bookId]);

  // Shown at once; restored when the cloud refuses. A new ISBN brings publisher, year and
  // subjects from the cloud, so the details are loaded again after it.
  const apply = async (changes: Changes) => {
    if (!book) return;
    const previous = book;
    const edited: BookDetails = { ...book };
    if (changes.title !== undefined) edited.title = changes.title;
    if (changes.author !== undefined) edited.author = changes.author;
    if (changes.language !== undefined) edited.language = changes.language;
    if (changes.isbn !== undefined) {
      edited.isbn = changes.isbn;
      edited.isbn13 = changes.isbn;
      edited.isbnSource = changes.isbn ? 'manual' : null;
      edited.publisher = null;
      edited.publishedYear = null;
      edited.subjects = null;
    }
    show(edited);
    const ok = await invoke('library.updateMetadata', { bookId, changes }).catch(() => false);
    if (!ok) {
      show(previous);
      return;
    }
    if (changes.isbn !== undefined) void reload();
  };

  const saveTitle = () => {
    const trimmed = title.trim();
    if (!book) return;
    if (!trimmed) return setTitle(book.title);
    if (trimmed !== book.title) void apply({ title: trimmed });
  };
  const saveAuthor = () => {
    if (!book) return;
    const trimmed = author.trim();
    if (trimmed !== (book.author ?? '')) void apply({ author: trimmed || null });
  };
  // The text last submitted: Enter and then leaving the field submit (and refuse) it once.
  const submittedIsbn = useRef<string | null>(null);
  const checkIsbn = async (text: string) => {
    setIsbn(text);
    submittedIsbn.current = null;
    if (!text.trim()) return setIsbnValid(true);
    const parsed = await invoke('library.parseIsbn', { text }).catch(() => null);
    setIsbnValid(parsed !== null);
  };
  const saveIsbn = async () => {
    if (!book) return;
    const current = book.isbn13 ?? book.isbn ?? '';
    const typed = isbn.trim();
    if (typed === current) return;
    if (!typed) return void apply({ isbn: null });
    if (submittedIsbn.current === typed) return;
    submittedIsbn.current = typed;
    const parsed = await invoke('library.parseIsbn', { text: typed }).catch(() => null);
    if (!parsed) {
      showToast(t('settings.book.isbnInvalid'));
      return;
    }
    void apply({ isbn: typed });
  };

  const enter = (save: () => void) => (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') save();
  };

  return (
    <div className="app-screen lib-book-settings" data-screen="book-settings">
      <header className="app-header">
        <Link to="/" className="lib-link">
          ← {t('common.back')}
        </Link>
        <h1 className="lib-home__title">{book?.title ?? t('settings.book.title')}</h1>
      </header>
      {book === undefined ? (
        <div className="lib-card lib-card--placeholder" data-testid="book-settings-loading" />
      ) : book === null ? (
        <p className="lib-banner lib-banner--error" data-testid="book-settings-failed">
          {t('settings.book.saveError')}
        </p>
      ) : (
        <main className="lib-book-settings__main">
          <section className="lib-hero">
            <BookCover id={book.id} title={book.title} coverUrl={book.coverUrl} large />
            <div>
              <p className="muted">{languageName(t, book.language)}</p>
              <h2 data-testid="book-settings-title">{book.title}</h2>
              {book.author && <p>{book.author}</p>}
            </div>
          </section>
          <section className="lib-form">
            <h2>{t('settings.book.metadata')}</h2>
            <p className="muted">{t('settings.book.description')}</p>
            <label className="field">
              <span>{t('settings.book.titleField')}</span>
              <input value={title} onChange={(e) => setTitle(e.target.value)} onBlur={saveTitle} onKeyDown={enter(saveTitle)} data-testid="field-title" />
            </label>
            <label className="field">
              <span>{t('settings.book.authorField')}</span>
              <input
                value={author}
                placeholder={t('settings.book.authorPlaceholder')}
                onChange={(e) => setAuthor(e.target.value)}
                onBlur={saveAuthor}
                onKeyDown={enter(saveAuthor)}
                data-testid="field-author"
              />
            </label>
            <label className="field">
              <span>{t('settings.book.languageField')}</span>
              <select value={book.language} onChange={(e) => void apply({ language: e.target.value })} data-testid="field-language">
                {BOOK_LANGUAGES.map((code) => (
                  <option key={code} value={code}>
                    {languageName(t, code)}
                  </option>
                ))}
              </select>
            </label>
            <label className="field">
              <span>{t('settings.book.isbnField')}</span>
              <input
                value={isbn}
                placeholder={t('settings.book.isbnPlaceholder')}
                className={isbnValid ? undefined : 'is-invalid'}
                aria-invalid={!isbnValid}
                onChange={(e) => void checkIsbn(e.target.value)}
                onBlur={() => void saveIsbn()}
                onKeyDown={enter(() => void saveIsbn())}
                data-testid="field-isbn"
              />
            </label>
            <dl className="lib-readonly">
              <dt>{t('settings.book.publisherField')}</dt>
              <dd data-testid="field-publisher">{book.publisher ?? ''}</dd>
              <dt>{t('settings.book.publishedYearField')}</dt>
              <dd>{book.publishedYear ?? ''}</dd>
              <dt>{t('settings.book.subjectsField')}</dt>
              <dd>
                {(book.subjects ?? []).map((s) => (
                  <span key={s} className="lib-badge">
                    {s}
                  </span>
                ))}
              </dd>
            </dl>
          </section>
          <ReadingSection scope="book" bookId={book.id} title={book.title} language={book.language} />
        </main>
      )}
    </div>
  );
}
