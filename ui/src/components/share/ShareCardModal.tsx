// The share card dialog: a preview of the note's card (the texts the core writes into the
// picture, laid out as the picture is), the book's title and author editable in place for
// this card only, the two styles, and Download / Share, which have the core draw the picture
// and save it where the user chooses. On this desktop no share sheet takes files, so Share
// saves the picture as Download does.
import '@fontsource-variable/eb-garamond/wght-italic.css';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { errorCodeOf, invoke } from '../../bridge/bridge';
import type { ShareCard, ShareCardVariant } from '../../bridge/commands.gen';
import type { MessageKey } from '../../i18n/messages';
import { useT } from '../../i18n/useLocaleStore';
import './share.css';

export const CARD_WIDTH = 900;
export const PREVIEW_WIDTH = 480;
/** The longest title and author the card writes, in characters (as the core cuts them). */
export const NAME_MAX_CHARS = 60;
const VARIANTS: ShareCardVariant[] = ['cover', 'text'];

export interface ShareCardModalProps {
  noteId: string;
  /** The note's book, when known: finds a note this device has not listed yet. */
  bookId?: string;
  onClose(): void;
}

type Busy = 'download' | 'share' | null;

/** The catalogue text for a failed save: the picture could not be drawn, or not written. */
export function saveFailureKey(e: unknown): MessageKey {
  switch (errorCodeOf(e)) {
    case 'invalid-argument':
      return 'notes.shareCard.saveFailed';
    case 'not-found':
      return 'common.failure.notFound';
    case 'unauthenticated':
      return 'common.failure.unauthenticated';
    default:
      return 'notes.shareCard.renderFailed';
  }
}

/** The box a cover fills: the whole picture, as large as fits 200 × 296 px (as the core draws it). */
export function fitCover(width: number, height: number): { width: number; height: number } | null {
  if (!(width > 0) || !(height > 0)) return null;
  const scale = Math.min(200 / width, 296 / height);
  return { width: width * scale, height: height * scale };
}

/** `text` cut to `max` characters (code points), as the core cuts the card's names. */
export function clipChars(text: string, max: number): string {
  const chars = Array.from(text);
  return chars.length > max ? chars.slice(0, max).join('') : text;
}

export function ShareCardModal({ noteId, bookId, onClose }: ShareCardModalProps) {
  const t = useT();
  const [card, setCard] = useState<ShareCard | null>(null);
  const [loadFailed, setLoadFailed] = useState<MessageKey | null>(null);
  const [variant, setVariant] = useState<ShareCardVariant>('cover');
  const [title, setTitle] = useState('');
  const [author, setAuthor] = useState('');
  const [busy, setBusy] = useState<Busy>(null);
  const [error, setError] = useState<MessageKey | null>(null);

  useEffect(() => {
    let live = true;
    invoke('notes.shareCard', { noteId, bookId: bookId ?? null })
      .then((loaded) => {
        if (!live) return;
        setCard(loaded);
        setTitle(loaded.bookTitle);
        setAuthor(loaded.author);
      })
      .catch((e: unknown) => {
        if (live) setLoadFailed(errorCodeOf(e) === 'not-found' ? 'common.failure.notFound' : 'notes.shareCard.renderFailed');
      });
    return () => {
      live = false;
    };
  }, [noteId, bookId]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const step = (by: number) => setVariant((v) => VARIANTS[(VARIANTS.indexOf(v) + by + VARIANTS.length) % VARIANTS.length] ?? v);

  const save = async (share: boolean) => {
    if (!card || busy) return;
    setBusy(share ? 'share' : 'download');
    setError(null);
    try {
      await invoke('notes.saveShareCard', { noteId: card.noteId, bookId: card.bookId, variant, title, author, share });
    } catch (e) {
      setError(saveFailureKey(e));
    } finally {
      setBusy(null);
    }
  };

  return (
    <div className="share-layer" onClick={onClose} data-testid="share-card-layer">
      <div
        className="share-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={t('notes.shareCard.dialogLabel')}
        onClick={(e) => e.stopPropagation()}
      >
        <button type="button" className="share-dialog__close" aria-label={t('notes.shareCard.close')} onClick={onClose}>
          ×
        </button>
        <div className="share-stage">
          <button type="button" className="share-arrow" aria-label={t('notes.shareCard.previous')} onClick={() => step(-1)} disabled={!card}>
            ‹
          </button>
          {card ? (
            <ScaledPreview>
              <CardView card={card} variant={variant} title={title} author={author} onTitle={setTitle} onAuthor={setAuthor} />
            </ScaledPreview>
          ) : (
            <div className="share-preview share-preview--empty" style={{ width: PREVIEW_WIDTH }}>
              {loadFailed ? <p className="share-error">{t(loadFailed)}</p> : <span className="share-spinner share-spinner--dark" aria-label={t('common.loading')} />}
            </div>
          )}
          <button type="button" className="share-arrow" aria-label={t('notes.shareCard.next')} onClick={() => step(1)} disabled={!card}>
            ›
          </button>
        </div>
        <div className="share-dots">
          {VARIANTS.map((v) => (
            <span
              key={v}
              className={`share-dot${v === variant ? ' share-dot--active' : ''}`}
              role="img"
              aria-label={t(v === 'cover' ? 'notes.shareCard.variantCover' : 'notes.shareCard.variantText')}
              aria-current={v === variant ? 'true' : undefined}
            />
          ))}
        </div>
        <div className="share-actions">
          <button type="button" className="share-button" onClick={() => void save(false)} disabled={!card || busy !== null}>
            {busy === 'download' && <span className="share-spinner" aria-hidden="true" />}
            {t('notes.shareCard.download')}
          </button>
          <button type="button" className="share-button share-button--primary" onClick={() => void save(true)} disabled={!card || busy !== null}>
            {busy === 'share' && <span className="share-spinner" aria-hidden="true" />}
            {t('notes.shareCard.share')}
          </button>
        </div>
        {error && (
          <p className="share-error" role="alert">
            {t(error)}
          </p>
        )}
      </div>
    </div>
  );
}

/** The full-size card shrunk to the preview's width; the box follows the card's height. */
function ScaledPreview({ children }: { children: React.ReactNode }) {
  const inner = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState(0);
  const scale = PREVIEW_WIDTH / CARD_WIDTH;
  useLayoutEffect(() => {
    const el = inner.current;
    if (!el) return;
    const measure = () => setHeight(el.offsetHeight);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return (
    <div className="share-preview" style={{ width: PREVIEW_WIDTH, height: height * scale }} data-testid="share-card-preview">
      <div ref={inner} style={{ width: CARD_WIDTH, transform: `scale(${scale})`, transformOrigin: 'top left' }}>
        {children}
      </div>
    </div>
  );
}

/** Text edited where it stands; the element keeps its own text while typing (no caret jumps). */
function EditableText(props: { value: string; onChange(value: string): void; className: string; label: string; placeholder?: string }) {
  const ref = useRef<HTMLSpanElement>(null);
  const { value, onChange } = props;
  useLayoutEffect(() => {
    if (ref.current && ref.current.textContent !== value) ref.current.textContent = value;
    // Only on mount: later the element is the source of the text.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const onInput = useCallback(() => {
    const el = ref.current;
    if (!el) return;
    const text = (el.textContent ?? '').replace(/\n/g, ' ');
    const clipped = clipChars(text, NAME_MAX_CHARS);
    if (clipped !== text || el.textContent !== text) el.textContent = clipped;
    onChange(clipped);
  }, [onChange]);
  return (
    <span
      ref={ref}
      className={`${props.className} share-editable`}
      contentEditable="plaintext-only"
      suppressContentEditableWarning
      role="textbox"
      aria-label={props.label}
      data-placeholder={props.placeholder}
      onInput={onInput}
      onKeyDown={(e) => {
        if (e.key === 'Enter') e.preventDefault();
      }}
    />
  );
}

function Ornament() {
  return (
    <svg className="share-card__ornament" width="14" height="14" viewBox="-7 -7 14 14" aria-hidden="true">
      {[0, 90, 180, 270].map((deg) => (
        <ellipse key={deg} cx="0" cy="-4" rx="1.7" ry="3.6" transform={`rotate(${deg})`} />
      ))}
    </svg>
  );
}

interface CardViewProps {
  card: ShareCard;
  variant: ShareCardVariant;
  title: string;
  author: string;
  onTitle(value: string): void;
  onAuthor(value: string): void;
}

/** The card at its full 900 px, laid out as the core draws the picture. */
export function CardView({ card, variant, title, author, onTitle, onAuthor }: CardViewProps) {
  const t = useT();
  const [coverFailed, setCoverFailed] = useState(false);
  const [coverBox, setCoverBox] = useState<{ width: number; height: number } | null>(null);
  const withCover = variant === 'cover' && !!card.coverUrl && !coverFailed;
  const titleField = (className: string) => (
    <EditableText className={className} value={title} onChange={onTitle} label={t('notes.shareCard.fromBook')} />
  );
  const authorField = (className: string) => (
    <EditableText
      className={className}
      value={author}
      onChange={onAuthor}
      label={t('notes.shareCard.authorPlaceholder')}
      placeholder={t('notes.shareCard.authorPlaceholder')}
    />
  );
  return (
    <article className="share-card" data-testid="share-card" data-variant={withCover ? 'cover' : 'text'}>
      <div className="share-card__issue">{card.issueLine}</div>
      {withCover ? (
        <div className="share-card__masthead share-card__masthead--cover">
          <div className="share-card__cover-column">
            <img
              className="share-card__cover"
              src={card.coverUrl ?? undefined}
              alt=""
              style={coverBox ?? undefined}
              onLoad={(e) => setCoverBox(fitCover(e.currentTarget.naturalWidth, e.currentTarget.naturalHeight))}
              onError={() => setCoverFailed(true)}
            />
          </div>
          <div className="share-card__masthead-text">
            <div className="share-card__label">{t('notes.shareCard.fromBook')}</div>
            {titleField('share-card__title')}
            <div className="share-card__short-rule" />
            {authorField('share-card__author')}
          </div>
        </div>
      ) : (
        <div className="share-card__masthead share-card__masthead--text">
          {titleField('share-card__title share-card__title--centred')}
          {authorField('share-card__author share-card__author--centred')}
        </div>
      )}
      <Ornament />
      <blockquote className="share-card__quote">{card.quote}</blockquote>
      <Ornament />
      <section className="share-card__reflection">
        <div className="share-card__label share-card__label--faint">{t('notes.shareCard.aReflection')}</div>
        {card.reflectionTitle && <h3 className="share-card__reflection-title">{card.reflectionTitle}</h3>}
        {card.reflectionText && <p className="share-card__reflection-text">{card.reflectionText}</p>}
      </section>
      <footer className="share-card__footer">
        <span className="share-card__folio">{card.folio}</span>
        <span className="share-card__brand">ORLAVIN</span>
      </footer>
    </article>
  );
}
