import { useT } from '../../i18n/useLocaleStore';
import { pageButtons } from './shelfModel';

/** Hidden for a single page; Prev, page 1, the current page with its neighbours, the last, Next. */
export function Pagination(props: { page: number; totalPages: number; onPage: (page: number) => void }) {
  const t = useT();
  if (props.totalPages <= 1) return null;
  return (
    <nav className="lib-pagination" aria-label="pages">
      <button type="button" disabled={props.page <= 1} onClick={() => props.onPage(props.page - 1)}>
        {t('common.prev')}
      </button>
      {pageButtons(props.page, props.totalPages).map((p, i) =>
        p === '…' ? (
          <span key={`gap${i}`} className="lib-pagination__gap">
            …
          </span>
        ) : (
          <button
            key={p}
            type="button"
            className={p === props.page ? 'is-current' : undefined}
            aria-current={p === props.page ? 'page' : undefined}
            onClick={() => props.onPage(p)}
          >
            {p}
          </button>
        ),
      )}
      <button type="button" disabled={props.page >= props.totalPages} onClick={() => props.onPage(props.page + 1)}>
        {t('common.next')}
      </button>
    </nav>
  );
}
