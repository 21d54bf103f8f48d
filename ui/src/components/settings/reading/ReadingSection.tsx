// The reading controls, in two scopes: the user's defaults on the settings screen, and one book's
// overrides on its settings page. In book scope each control shows the book's value, or the
// user's where the book has none, and writes the book's override; "Reset to global" drops them all.
import { useEffect, useState, type CSSProperties } from 'react';
import { trackUsage } from '../../../analytics/track';
import type { ReadingLanguage } from '../../../bridge/commands.gen';
import { composeFontStack, DEFAULT_FONT_ID, DEFAULT_SERIF_STACK, findFont, fontsForSubsets } from '../../../fonts/registry';
import { failureKey } from '../../../i18n/failure';
import { useLocale, useT } from '../../../i18n/useLocaleStore';
import { compose, MAX_FONT_SIZE, MIN_FONT_SIZE, type ReadingPreferences } from '../../../preferences/readingPreferences';
import { findTexture, getTextureBase, listTextures } from '../../../preferences/textures';
import { READER_COLOURS } from '../../../preferences/themeRules';
import { useBookPrefsStore, useReadingPrefsStore } from '../../../preferences/usePreferenceStores';
import { useThemeStore } from '../../../stores/useThemeStore';
import { AddLanguageDialog } from '../AddLanguageDialog';
import { SectionHeader } from '../SectionHeader';
import { SegmentedControl } from '../SegmentedControl';
import { SettingsField } from '../SettingsField';
import { FontMenu } from './FontMenu';
import { subsetsOf, useReadingLanguages } from './readingLanguages';
import './reading.css';

export type ReadingScope = { scope: 'user' } | { scope: 'book'; bookId: string; title: string; language: string };

/** What the swatches show while a background colour is unset. */
const UNSET_COLOUR = { light: '#f5efe2', dark: '#1e1e22' } as const;

/** The setters both stores offer, so every control is written once for either scope. */
interface PrefsWriter {
  setFontSize: (size: number) => void;
  setFontForLanguage: (language: string, fontId: string) => void;
  removeLanguage: (language: string) => void;
  setReaderTexture: (id: string | null) => void;
  setReaderBgColor: (theme: 'light' | 'dark', colour: string | null) => void;
}

export function ReadingSection(props: ReadingScope) {
  const t = useT();
  const userStatus = useReadingPrefsStore((s) => s.status);
  const loadUser = useReadingPrefsStore((s) => s.load);
  const user = useReadingPrefsStore();
  const book = useBookPrefsStore();
  const languages = useReadingLanguages();
  const bookId = props.scope === 'book' ? props.bookId : null;

  useEffect(() => {
    if (userStatus === 'idle') void loadUser();
  }, [userStatus, loadUser]);
  useEffect(() => {
    if (bookId) void useBookPrefsStore.getState().load(bookId);
  }, [bookId]);

  const bookCurrent = bookId !== null && book.bookId === bookId;
  const ready = userStatus === 'ready' && (bookId === null || (bookCurrent && book.status === 'ready'));
  // A store that could not load shows why and a way to try again, never an endless placeholder;
  // no control is offered, so nothing overwrites preferences that could not be read.
  const bookFailed = bookCurrent && book.status === 'error';
  const failed = userStatus === 'error' || bookFailed;
  const retry = () => {
    if (userStatus === 'error') void loadUser();
    if (bookFailed && bookId) void book.load(bookId);
  };
  const effective = bookId ? compose(user.prefs, book.prefs) : user.prefs;
  const writer: PrefsWriter = bookId ? book : user;

  return (
    <section className="settings-section reading-section" data-section="reading" data-testid={bookId ? 'book-reading' : 'settings-reading'}>
      <SectionHeader eyebrow={t('settings.section.reading')} title={t('settings.reading.title')} description={t('settings.reading.description')} />
      {props.scope === 'book' && (
        <div className="reading-section__scope">
          <span>
            {t('settings.bookScope.label')}: <strong>{props.title || '…'}</strong>
          </span>
          {ready && Object.keys(book.prefs).length > 0 && (
            <button type="button" className="reading-section__link" onClick={() => void book.clear()} data-testid="book-reading-reset">
              {t('settings.bookScope.reset')}
            </button>
          )}
        </div>
      )}
      {failed ? (
        <div className="reading-section__failed" role="alert" data-testid="book-reading-failed">
          <span>{t(failureKey(bookFailed ? book.error : null, 'common.failure.other'))}</span>
          <button type="button" className="reading-section__link" onClick={retry}>
            {t('common.retry')}
          </button>
        </div>
      ) : !ready ? (
        <div className="reading-section__placeholder" aria-busy="true">
          <span />
          <span />
          <span />
        </div>
      ) : (
        <>
          <ThemeControls />
          <FontSizeControl prefs={effective} writer={writer} userPrefs={user.prefs} />
          {props.scope === 'book' ? (
            <BookFont language={props.language} prefs={effective} overridden={!!book.prefs.fontPerLanguage?.[props.language]} writer={writer} languages={languages} />
          ) : (
            <UserFonts prefs={effective} writer={writer} languages={languages} />
          )}
          <BackgroundControls prefs={effective} writer={writer} />
        </>
      )}
    </section>
  );
}

function ThemeControls() {
  const t = useT();
  const theme = useThemeStore((s) => s.theme);
  const mode = useThemeStore((s) => s.themeMode);
  const setTheme = useThemeStore((s) => s.setTheme);
  const setThemeMode = useThemeStore((s) => s.setThemeMode);
  const shown = theme === 'dark' || theme === 'kanagawa' ? 'dark' : 'light';
  return (
    <SettingsField label={t('settings.reading.theme')} testId="reading-theme">
      <SegmentedControl
        label={t('settings.reading.theme')}
        options={[
          { id: 'light', label: t('reader.themeLight') },
          { id: 'dark', label: t('reader.themeDark') },
        ]}
        value={shown}
        onChange={(next) => {
          trackUsage('settings-theme-change', { theme: next, mode });
          setTheme(next);
        }}
      />
      <label className="reading-section__check">
        <input type="checkbox" checked={mode === 'auto'} onChange={(e) => {
            const next = e.target.checked ? 'auto' : 'manual';
            trackUsage('settings-theme-change', { theme, mode: next });
            setThemeMode(next);
          }} data-testid="theme-auto" />
        <span>
          {t('settings.reading.themeAuto')}
          <small className="muted">{t('settings.reading.themeAutoHint')}</small>
        </span>
      </label>
    </SettingsField>
  );
}

/** The page colour of the current theme, for previews that should look like the reader. */
function useReaderSurface(): CSSProperties {
  const theme = useThemeStore((s) => s.theme);
  const dark = theme === 'dark' || theme === 'kanagawa';
  return { backgroundColor: READER_COLOURS[theme].background, color: dark ? '#ece6dc' : '#302c28' };
}

function FontSizeControl(props: { prefs: ReadingPreferences; userPrefs: ReadingPreferences; writer: PrefsWriter }) {
  const t = useT();
  const locale = useLocale();
  const surface = useReaderSurface();
  // The preview is set in the font the user reads the interface language in.
  const uiFont = props.userPrefs.fontPerLanguage[locale];
  const family = uiFont ? composeFontStack(findFont(uiFont)) : DEFAULT_SERIF_STACK;
  return (
    <SettingsField label={t('settings.reading.fontSize')} separated testId="reading-font-size">
      <span className="reading-section__range">
        <input
          type="range"
          min={MIN_FONT_SIZE}
          max={MAX_FONT_SIZE}
          step={1}
          value={Math.min(MAX_FONT_SIZE, props.prefs.fontSize)}
          onChange={(e) => props.writer.setFontSize(Number(e.target.value))}
          aria-label={t('settings.reading.fontSize')}
          data-testid="font-size-range"
        />
        <output>{props.prefs.fontSize}</output>
      </span>
      <p className="reading-section__preview" style={{ ...surface, fontSize: props.prefs.fontSize, lineHeight: 1.75, fontFamily: family }}>
        {t('settings.reading.fontSizePreview')}
      </p>
    </SettingsField>
  );
}

/** One language's font: its name, the menu of fonts that cover it, the licence, remove, and a preview. */
function FontRow(props: { language: string; fontId: string; prefs: ReadingPreferences; writer: PrefsWriter; languages: readonly ReadingLanguage[] }) {
  const t = useT();
  const surface = useReaderSurface();
  const entry = props.languages.find((l) => l.id === props.language);
  const font = findFont(props.fontId) ?? findFont(DEFAULT_FONT_ID)!;
  const fonts = fontsForSubsets(subsetsOf(props.languages, props.language));
  return (
    <li className="font-row" data-language={props.language}>
      <div className="font-row__head">
        <span className="font-row__name">{entry?.displayName ?? props.language}</span>
        <FontMenu fonts={fonts} value={font} label={t('sidebar.font')} onChange={(id) => props.writer.setFontForLanguage(props.language, id)} />
        <span className="font-row__licence">{font.license}</span>
        <button type="button" className="reading-section__link" onClick={() => props.writer.removeLanguage(props.language)} data-action="remove-language">
          {t('settings.reading.removeLanguage')}
        </button>
      </div>
      {entry && (
        <p className="font-row__preview" lang={props.language} style={{ ...surface, fontFamily: composeFontStack(font), fontSize: props.prefs.fontSize }}>
          {entry.previewText}
        </p>
      )}
    </li>
  );
}

function UserFonts(props: { prefs: ReadingPreferences; writer: PrefsWriter; languages: readonly ReadingLanguage[] }) {
  const t = useT();
  const [expanded, setExpanded] = useState(false);
  const [adding, setAdding] = useState(false);
  const configured = Object.entries(props.prefs.fontPerLanguage);
  return (
    <SettingsField label={t('settings.reading.fontByLanguage')} separated testId="reading-fonts">
      <button type="button" className="reading-section__toggle" aria-expanded={expanded} onClick={() => setExpanded(!expanded)} data-action="toggle-fonts">
        <span>{configured.length === 0 ? t('settings.reading.fontEmptyHint') : t('settings.reading.fontByLanguageCount', { count: configured.length })}</span>
        <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
          <path d={expanded ? 'M3 7.5 6 4.5 9 7.5' : 'M3 4.5 6 7.5 9 4.5'} fill="none" stroke="currentColor" strokeWidth="1.5" />
        </svg>
      </button>
      {expanded && (
        <>
          <ul className="font-rows">
            {configured.map(([language, fontId]) => (
              <FontRow key={language} language={language} fontId={fontId} prefs={props.prefs} writer={props.writer} languages={props.languages} />
            ))}
          </ul>
          <button type="button" className="reading-section__add" onClick={() => setAdding(true)} data-action="add-language">
            + {t('settings.reading.addLanguage')}
          </button>
        </>
      )}
      {adding && (
        <AddLanguageDialog
          languages={props.languages}
          excluded={configured.map(([language]) => language)}
          onCancel={() => setAdding(false)}
          onPick={(id) => {
            props.writer.setFontForLanguage(id, DEFAULT_FONT_ID);
            setAdding(false);
          }}
        />
      )}
    </SettingsField>
  );
}

function BookFont(props: { language: string; prefs: ReadingPreferences; overridden: boolean; writer: PrefsWriter; languages: readonly ReadingLanguage[] }) {
  const t = useT();
  const fontId = props.prefs.fontPerLanguage[props.language];
  return (
    <SettingsField label={t('settings.reading.fontByLanguage')} separated testId="reading-fonts">
      {props.overridden && fontId ? (
        <ul className="font-rows">
          <FontRow language={props.language} fontId={fontId} prefs={props.prefs} writer={props.writer} languages={props.languages} />
        </ul>
      ) : (
        <button type="button" className="reading-section__link" onClick={() => props.writer.setFontForLanguage(props.language, DEFAULT_FONT_ID)} data-action="add-font-override">
          {t('settings.bookScope.addFontOverride')}
        </button>
      )}
    </SettingsField>
  );
}

function BackgroundControls(props: { prefs: ReadingPreferences; writer: PrefsWriter }) {
  const t = useT();
  const surface = useReaderSurface();
  const texture = findTexture(props.prefs.readerTexture);
  const { readerBgColorLight: light, readerBgColorDark: dark } = props.prefs;
  // On the light colour, else the dark one, else the theme's own page colour.
  const previewColours: CSSProperties = light ? { backgroundColor: light, color: '#302c28' } : dark ? { backgroundColor: dark, color: '#ece6dc' } : surface;
  return (
    <SettingsField label={t('settings.reading.background')} separated testId="reading-background">
      {(
        [
          ['light', 'settings.reading.bgColorLight', light],
          ['dark', 'settings.reading.bgColorDark', dark],
        ] as const
      ).map(([side, label, value]) => (
        <div key={side} className="reading-section__colour" data-side={side}>
          <input type="color" value={value && value.length === 7 ? value : expandColour(value) ?? UNSET_COLOUR[side]} onChange={(e) => props.writer.setReaderBgColor(side, e.target.value)} aria-label={t(label)} />
          <span>{t(label)}</span>
          <code>{value ?? '—'}</code>
          {value && (
            <button type="button" className="reading-section__link" onClick={() => props.writer.setReaderBgColor(side, null)}>
              {t('common.reset')}
            </button>
          )}
        </div>
      ))}
      <div className="reading-section__textures" role="listbox" aria-label={t('settings.reading.background')}>
        <button type="button" role="option" className={!texture ? 'is-active' : undefined} onClick={() => props.writer.setReaderTexture(null)} aria-selected={!texture}>
          {t('common.none')}
        </button>
        {listTextures().map((tile) => (
          <button
            key={tile.id}
            type="button"
            role="option"
            title={tile.label}
            aria-label={tile.label}
            className={texture?.id === tile.id ? 'is-active' : undefined}
            aria-selected={texture?.id === tile.id}
            style={{ backgroundImage: `url(${tile.file})` }}
            onClick={() => props.writer.setReaderTexture(tile.id)}
          />
        ))}
      </div>
      <p className="reading-section__preview" style={{ ...previewColours, backgroundImage: texture ? `url(${texture.file})` : undefined }} data-testid="background-preview">
        {t('settings.reading.fontSizePreview')}
      </p>
      <p className="muted reading-section__credit">{new URL(getTextureBase()).host}</p>
    </SettingsField>
  );
}

/** "#abc" as "#aabbcc", which is what a colour input accepts. */
function expandColour(value: string | null): string | null {
  if (!value || value.length !== 4) return null;
  return '#' + [...value.slice(1)].map((c) => c + c).join('');
}
