import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { Link } from 'react-router-dom';
import { useT, type TFunction } from '../../i18n/useLocaleStore';
import type { MessageKey } from '../../i18n/messages';
import { AlertIcon, BinIcon, PencilIcon } from './icons';
import { BOOK_LANGUAGES, getBookInitial, getCoverColors, type CardAppearance } from './shelfModel';
import type { BookSummary } from '../../bridge/commands.gen';
import { publicImage } from './types';

export function languageName(t: TFunction, code: string): string {
  if (!(BOOK_LANGUAGES as readonly string[]).includes(code)) return code.toUpperCase();
  return t(`home.lang${code.charAt(0).toUpperCase()}${code.slice(1)}` as MessageKey);
}

const isDisabled = (status?: string | null) => status === 'processing' || status === 'error';

export function BookCover(props: { id: string; title: string; coverUrl?: string | null; large?: boolean }) {
  const [from, to] = getCoverColors(props.id);
  const image = publicImage(props.coverUrl);
  const [failed, setFailed] = useState(false);
  return (
    <div
      className={`lib-cover${props.large ? ' lib-cover--large' : ''}`}
      style={{ background: `linear-gradient(135deg, ${from}, ${to})` }}
      data-testid="book-cover"
    >
      {image && !failed ? (
        <img src={image} alt="" onError={() => setFailed(true)} />
      ) : (
        <span className="lib-cover__initial">{getBookInitial(props.title)}</span>
      )}
    </div>
  );
}

interface CardProps {
  book: BookSummary;
  paper: boolean;
  appearance?: CardAppearance;
  narrow: boolean;
  onRename: (title: string) => void;
  onDelete: () => void;
  onContextMenu: (rect: DOMRect) => void;
  editing: boolean;
  setEditing: (editing: boolean) => void;
}

/** One book on the shelf: the paper card in the named themes, the plain card otherwise. */
export function BookCard(props: CardProps) {
  const t = useT();
  const { book } = props;
  const [armed, setArmed] = useState(false);
  const [draft, setDraft] = useState(book.title);
  const cardRef = useRef<HTMLDivElement>(null);
  const longPress = useRef<{ timer: number; x: number; y: number; fired: boolean } | null>(null);
  const suppressClick = useRef(false);
  const percent = Math.round((book.progressRatio ?? 0) * 100);
  const disabled = props.paper && isDisabled(book.status);
  const local = book.library === 'local';

  useEffect(() => setDraft(book.title), [book.title, props.editing]);

  const save = () => {
    const title = draft.trim();
    props.setEditing(false);
    if (title && title !== book.title) props.onRename(title);
    else setDraft(book.title);
  };

  const cancelPress = () => {
    if (longPress.current) window.clearTimeout(longPress.current.timer);
    longPress.current = null;
  };
  const onPointerDown = (e: ReactPointerEvent) => {
    // A long press whose release produced no click (the menu opened under the finger) must not
    // swallow the next tap: every press starts unsuppressed.
    suppressClick.current = false;
    if (!props.narrow || (e.pointerType === 'mouse' && e.button !== 0)) return;
    const state = { x: e.clientX, y: e.clientY, fired: false, timer: 0 };
    state.timer = window.setTimeout(() => {
      state.fired = true;
      suppressClick.current = true;
      navigator.vibrate?.(10);
      if (cardRef.current) props.onContextMenu(cardRef.current.getBoundingClientRect());
    }, 500);
    longPress.current = state;
  };
  const onPointerMove = (e: ReactPointerEvent) => {
    const s = longPress.current;
    if (s && Math.hypot(e.clientX - s.x, e.clientY - s.y) > 10) cancelPress();
  };

  const title = props.editing ? (
    <input
      className="lib-card__title-input"
      value={draft}
      autoFocus
      data-testid="book-title-input"
      onChange={(e) => setDraft(e.target.value)}
      onClick={(e) => e.preventDefault()}
      onBlur={save}
      onKeyDown={(e) => {
        if (e.key === 'Enter') save();
        if (e.key === 'Escape') {
          setDraft(book.title);
          props.setEditing(false);
        }
      }}
    />
  ) : (
    <h3
      className="lib-card__title"
      data-testid="book-title"
      onClick={(e) => {
        if (!props.paper) return;
        e.preventDefault();
        props.setEditing(true);
      }}
    >
      {book.title}
    </h3>
  );

  const body = props.paper ? (
    <>
      {percent > 0 && book.status !== 'processing' && <span className="lib-card__bookmark" aria-hidden="true" />}
      <BookCover id={book.id} title={book.title} coverUrl={book.coverUrl} />
      {title}
      {book.author && <p className="lib-card__author">{book.author}</p>}
      <p className="lib-card__lang muted">{languageName(t, book.language)}</p>
      {book.status === 'processing' ? (
        <p className="lib-card__status">
          <span className="spinner" aria-hidden="true" /> {t('home.processing')}
        </p>
      ) : book.status === 'error' ? (
        <p className="lib-card__status lib-card__status--error">
          <AlertIcon /> {t('home.processingError')}
        </p>
      ) : (
        <div className="lib-card__progress">
          <div className="lib-progress">
            <div style={{ width: `${percent}%` }} />
          </div>
          <span>{percent}%</span>
        </div>
      )}
    </>
  ) : (
    <>
      <div className="lib-card__stripe" style={{ background: getCoverColors(book.id)[0] }} />
      {title}
      {book.author && <p className="lib-card__author">{book.author}</p>}
      <span className="lib-badge">{languageName(t, book.language)}</span>
      <div className="lib-card__progress">
        <div className="lib-progress">
          <div style={{ width: `${percent}%` }} />
        </div>
        <span>{percent}%</span>
      </div>
    </>
  );

  return (
    <div
      ref={cardRef}
      className={`lib-card ${props.paper ? 'lib-card--paper' : 'lib-card--plain'}${disabled ? ' is-disabled' : ''}`}
      data-testid="book-card"
      data-book-id={book.id}
      style={{
        backgroundColor: props.appearance?.backgroundColor,
        backgroundImage: props.appearance?.textureUrl ? `url(${props.appearance.textureUrl})` : undefined,
        fontFamily: props.appearance?.fontFamily,
      }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={cancelPress}
      onPointerCancel={cancelPress}
    >
      <span className={`lib-ribbon ${local ? 'lib-ribbon--local' : 'lib-ribbon--cloud'}`}>{local ? 'LOCAL' : 'CLOUD'}</span>
      {disabled || props.editing ? (
        <div className="lib-card__link">{body}</div>
      ) : (
        <Link
          className="lib-card__link"
          to={`/read/${encodeURIComponent(book.id)}`}
          onClick={(e) => {
            if (suppressClick.current) {
              e.preventDefault();
              suppressClick.current = false;
            }
          }}
        >
          {body}
        </Link>
      )}
      {!props.narrow && (
        <div className="lib-card__tabs">
          <Link to={`/books/${encodeURIComponent(book.id)}/settings`} title={t('home.bookSettings')} data-testid="book-settings">
            <PencilIcon />
          </Link>
          <button
            type="button"
            title={armed ? t('home.deleteConfirm') : t('home.deleteBook')}
            className={armed ? 'is-armed' : undefined}
            data-testid="book-delete"
            onMouseLeave={() => setArmed(false)}
            onClick={() => {
              if (!armed) setArmed(true);
              else {
                setArmed(false);
                props.onDelete();
              }
            }}
          >
            <BinIcon />
          </button>
        </div>
      )}
    </div>
  );
}
