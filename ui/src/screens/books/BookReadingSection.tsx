// The book settings page's reading section: this book's own font size, font for its language,
// background colours and texture. Each control shows the book's value, or the user's where the
// book has none, and writes the book's override; "Reset to global" drops every override.
import { useEffect } from 'react';
import { composeFontStack, DEFAULT_FONT_ID, findFont, fontsForSubsets } from '../../fonts/registry';
import { failureKey } from '../../i18n/failure';
import { useT } from '../../i18n/useLocaleStore';
import { compose, MAX_FONT_SIZE, MIN_FONT_SIZE } from '../../preferences/readingPreferences';
import { findTexture, getTextureBase, listTextures } from '../../preferences/textures';
import { useBookPrefsStore, useReadingPrefsStore } from '../../preferences/usePreferenceStores';
import { languageName } from '../../components/library/BookCard';

/** The character subsets a book language needs from a font. */
const LANGUAGE_SUBSETS: Record<string, readonly string[]> = {
  ru: ['cyrillic'],
  ja: ['japanese'],
  ko: ['korean'],
  zh: ['chinese-simplified', 'chinese-traditional'],
};
const subsetsOf = (language: string) => LANGUAGE_SUBSETS[language] ?? ['latin', 'latin-ext'];

const UNSET_LIGHT = '#f5efe2';
const UNSET_DARK = '#1e1e22';

export function BookReadingSection(props: { bookId: string; title: string; language: string }) {
  const t = useT();
  const userStatus = useReadingPrefsStore((s) => s.status);
  const loadUser = useReadingPrefsStore((s) => s.load);
  const user = useReadingPrefsStore((s) => s.prefs);
  const book = useBookPrefsStore();

  useEffect(() => {
    if (userStatus === 'idle') void loadUser();
  }, [userStatus, loadUser]);
  useEffect(() => {
    void useBookPrefsStore.getState().load(props.bookId);
  }, [props.bookId]);

  const ready = userStatus === 'ready' && book.status === 'ready' && book.bookId === props.bookId;
  // A store that could not load shows why and a way to try again, never an endless placeholder;
  // no control is offered, so nothing overwrites overrides that could not be read.
  const bookFailed = book.status === 'error' && book.bookId === props.bookId;
  const failed = userStatus === 'error' || bookFailed;
  const retry = () => {
    if (userStatus === 'error') void loadUser();
    if (bookFailed) void book.load(props.bookId);
  };
  const effective = compose(user, book.prefs);
  const overrides = Object.keys(book.prefs).length;
  const fontId = book.prefs.fontPerLanguage?.[props.language];
  const font = findFont(fontId);
  const texture = findTexture(effective.readerTexture);
  // On the light colour, else the dark one, else the page's own surface.
  const preview = effective.readerBgColorLight
    ? { background: effective.readerBgColorLight, color: '#302c28' }
    : effective.readerBgColorDark
      ? { background: effective.readerBgColorDark, color: '#ece6dc' }
      : { background: 'var(--card)' };

  return (
    <section className="lib-form lib-reading" data-testid="book-reading">
      <h2>{t('settings.reading.title')}</h2>
      <p className="muted">{t('settings.reading.description')}</p>
      <div className="lib-banner lib-banner--notice lib-reading__scope">
        <span>
          {t('settings.bookScope.label')}: <strong>{props.title || '…'}</strong>
        </span>
        {ready && overrides > 0 && (
          <button type="button" className="lib-link" onClick={() => void book.clear()} data-testid="book-reading-reset">
            {t('settings.bookScope.reset')}
          </button>
        )}
      </div>
      {failed ? (
        <div className="lib-banner lib-banner--error" role="alert" data-testid="book-reading-failed">
          <span>{t(failureKey(bookFailed ? book.error : null, 'common.failure.other'))}</span>
          <button type="button" className="lib-link" onClick={retry}>
            {t('common.retry')}
          </button>
        </div>
      ) : !ready ? (
        <div className="lib-card lib-card--placeholder lib-reading__placeholder" />
      ) : (
        <>
          <label className="field">
            <span>{t('settings.reading.fontSize')}</span>
            <span className="lib-reading__range">
              <input
                type="range"
                min={MIN_FONT_SIZE}
                max={MAX_FONT_SIZE}
                step={1}
                value={effective.fontSize}
                onChange={(e) => book.setFontSize(Number(e.target.value))}
                data-testid="book-font-size"
              />
              <output>{effective.fontSize}</output>
            </span>
          </label>
          <p className="lib-reading__preview" style={{ fontSize: effective.fontSize, lineHeight: 1.75 }}>
            {t('settings.reading.fontSizePreview')}
          </p>

          <div className="field">
            <span>{t('settings.reading.fontByLanguage')}</span>
            {font ? (
              <div className="lib-reading__font-row">
                <span>{languageName(t, props.language)}</span>
                <select
                  value={font.id}
                  style={{ fontFamily: composeFontStack(font) }}
                  onChange={(e) => book.setFontForLanguage(props.language, e.target.value)}
                >
                  {fontsForSubsets(subsetsOf(props.language)).map((f) => (
                    <option key={f.id} value={f.id} style={{ fontFamily: composeFontStack(f) }}>
                      {f.displayName}
                      {f.hint ? ` — ${f.hint}` : ''}
                    </option>
                  ))}
                </select>
                <span className="lib-badge">{font.license}</span>
                <button type="button" className="lib-link" onClick={() => book.removeLanguage(props.language)}>
                  {t('settings.reading.removeLanguage')}
                </button>
              </div>
            ) : (
              <button type="button" className="lib-link" onClick={() => book.setFontForLanguage(props.language, DEFAULT_FONT_ID)}>
                {t('settings.bookScope.addFontOverride')}
              </button>
            )}
          </div>

          <div className="field">
            <span>{t('settings.reading.background')}</span>
            {(
              [
                ['light', 'settings.reading.bgColorLight', effective.readerBgColorLight, UNSET_LIGHT],
                ['dark', 'settings.reading.bgColorDark', effective.readerBgColorDark, UNSET_DARK],
              ] as const
            ).map(([side, label, value, unset]) => (
              <div key={side} className="lib-reading__colour">
                <input type="color" value={value ?? unset} onChange={(e) => book.setReaderBgColor(side, e.target.value)} aria-label={t(label)} />
                <span>{t(label)}</span>
                <code>{value ?? '—'}</code>
                {value && (
                  <button type="button" className="lib-link" onClick={() => book.setReaderBgColor(side, null)}>
                    {t('common.reset')}
                  </button>
                )}
              </div>
            ))}
            <div className="lib-reading__textures" role="listbox">
              <button
                type="button"
                className={!texture ? 'is-active' : undefined}
                onClick={() => book.setReaderTexture(null)}
                aria-selected={!texture}
              >
                {t('common.none')}
              </button>
              {listTextures().map((tile) => (
                <button
                  key={tile.id}
                  type="button"
                  title={tile.label}
                  className={texture?.id === tile.id ? 'is-active' : undefined}
                  aria-selected={texture?.id === tile.id}
                  style={{ backgroundImage: `url(${tile.file})` }}
                  onClick={() => book.setReaderTexture(tile.id)}
                />
              ))}
            </div>
            <p
              className="lib-reading__preview"
              style={{ ...preview, backgroundImage: texture ? `url(${texture.file})` : undefined }}
            >
              {t('settings.reading.fontSizePreview')}
            </p>
            <p className="muted lib-reading__credit">{new URL(getTextureBase()).host}</p>
          </div>
        </>
      )}
    </section>
  );
}
