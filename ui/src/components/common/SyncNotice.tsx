import { useCallback, useEffect, useState } from 'react';
import { invoke, onEvent } from '../../bridge/bridge';
import type { SetAsideChange } from '../../bridge/commands.gen';
import { useT } from '../../i18n/useLocaleStore';
import type { MessageKey } from '../../i18n/messages';

const KINDS = new Set(['vocabulary', 'notes', 'bookmarks', 'books', 'preferences', 'review']);

/**
 * Changes the cloud refused again and again: a notice with each change, the cloud's reason and
 * what the user may do about it. Nothing is shown while there are none.
 */
export function SyncNotice() {
  const t = useT();
  const [changes, setChanges] = useState<SetAsideChange[]>([]);
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState<number | null>(null);

  const reload = useCallback(() => {
    invoke('sync.setAside')
      .then(setChanges)
      .catch(() => setChanges([]));
  }, []);

  useEffect(() => {
    reload();
    return onEvent('sync.setAsideChanged', reload);
  }, [reload]);

  if (changes.length === 0) return null;

  const act = async (id: number, cmd: 'sync.retry' | 'sync.discard') => {
    setBusy(id);
    try {
      await invoke(cmd, { id });
    } catch {
      // The list read again below shows what is still there.
    }
    setBusy(null);
    reload();
  };

  return (
    <section className="sync-notice" role="status" aria-live="polite">
      <div className="sync-notice__head">
        <span className="sync-notice__title">{t('common.setAside.title', { count: changes.length })}</span>
        <button type="button" className="sync-notice__toggle" onClick={() => setOpen(!open)} aria-expanded={open}>
          {open ? t('common.setAside.hide') : t('common.setAside.show')}
        </button>
      </div>
      {open && (
        <>
          <p className="sync-notice__description">{t('common.setAside.description')}</p>
          <ul className="sync-notice__list">
            {changes.map((change) => (
              <li key={change.id} className="sync-notice__item">
                <div className="sync-notice__record">
                  <strong>{KINDS.has(change.domain) ? t(`common.setAside.kind.${change.domain}` as MessageKey) : change.domain}</strong>
                  {change.summary && <span className="sync-notice__summary">{change.summary}</span>}
                </div>
                <div className="sync-notice__reason">{change.reason || t('common.setAside.noReason')}</div>
                <div className="sync-notice__actions">
                  <button type="button" disabled={busy === change.id} onClick={() => act(change.id, 'sync.retry')}>
                    {t('common.setAside.retry')}
                  </button>
                  <button type="button" disabled={busy === change.id} onClick={() => act(change.id, 'sync.discard')}>
                    {t('common.setAside.discard')}
                  </button>
                </div>
              </li>
            ))}
          </ul>
        </>
      )}
    </section>
  );
}
