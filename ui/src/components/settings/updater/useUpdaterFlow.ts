// The update flow of the settings section: check, then install what the check offered. The
// state lives with the section, so it starts idle each time the section is shown. A handle the
// core holds for an offer is released once it is no longer needed (a newer check, the end of an
// installation, leaving the section).
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../../../bridge/bridge';
import type { UpdateHandle } from '../../../bridge/commands.gen';

export type UpdaterState =
  | { kind: 'idle' }
  | { kind: 'checking' }
  | { kind: 'up_to_date' }
  | { kind: 'available'; handle: UpdateHandle }
  | { kind: 'installing' }
  // The new build is in place; it runs from the next start (the process is not restarted).
  | { kind: 'installed' }
  | { kind: 'error'; message: string };

function messageOf(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export function useUpdaterFlow(): {
  state: UpdaterState;
  runCheck: () => Promise<void>;
  runInstall: (handle: UpdateHandle) => Promise<void>;
} {
  const [state, setState] = useState<UpdaterState>({ kind: 'idle' });
  const busy = useRef(false);
  const live = useRef(true);
  const openHandle = useRef<number | null>(null);

  const release = useCallback(() => {
    const rid = openHandle.current;
    openHandle.current = null;
    if (rid !== null) void invoke('updater.close', { rid }).catch(() => undefined);
  }, []);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
      release();
    };
  }, [release]);

  const show = (next: UpdaterState) => {
    if (live.current) setState(next);
  };

  const runCheck = useCallback(async () => {
    if (busy.current) return;
    busy.current = true;
    release();
    show({ kind: 'checking' });
    try {
      const handle = await invoke('updater.check');
      if (handle?.available) {
        if (live.current) openHandle.current = handle.rid;
        else void invoke('updater.close', { rid: handle.rid }).catch(() => undefined);
        show({ kind: 'available', handle });
      } else {
        show({ kind: 'up_to_date' });
      }
    } catch (e) {
      show({ kind: 'error', message: messageOf(e) });
    } finally {
      busy.current = false;
    }
  }, [release]);

  const runInstall = useCallback(
    async (handle: UpdateHandle) => {
      if (busy.current) return;
      busy.current = true;
      show({ kind: 'installing' });
      try {
        await invoke('updater.downloadAndInstall', { rid: handle.rid });
        release();
        show({ kind: 'installed' });
      } catch (e) {
        show({ kind: 'error', message: messageOf(e) });
      } finally {
        busy.current = false;
      }
    },
    [release],
  );

  return { state, runCheck, runInstall };
}
