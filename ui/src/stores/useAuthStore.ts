import { create } from 'zustand';
import { invoke, onEvent, type Commands } from '../bridge/bridge';

export type User = NonNullable<Commands['auth.currentUser']['result']>;

interface AuthState {
  user: User | null;
  /** True until the first answer about the current user has arrived. */
  loading: boolean;
  fetchUser: () => Promise<void>;
  /** Trims; an empty text sends nothing. On success the name changes at once. */
  updateNickname: (text: string) => Promise<void>;
  logout: () => Promise<void>;
}

export const useAuthStore = create<AuthState>()((set, get) => ({
  user: null,
  loading: true,
  fetchUser: async () => {
    try {
      const user = await invoke('auth.currentUser');
      set({ user: user ?? null, loading: false });
    } catch {
      // The core already answers from its cache when the cloud cannot be reached; a failure
      // here keeps whatever user is stored.
      set({ loading: false });
    }
  },
  updateNickname: async (text) => {
    const trimmed = text.trim();
    if (!trimmed) return;
    const saved = await invoke('auth.updateNickname', { nickname: trimmed });
    const user = get().user;
    if (saved && user) set({ user: { ...user, nickname: saved } });
  },
  logout: async () => {
    try {
      await invoke('auth.logout');
    } finally {
      // The core ends the session whatever the cloud says and announces it (session.ended).
      set({ user: null, loading: false });
    }
  },
}));

/**
 * Follows the core's session.ended (signed out, account deleted, or the session refused by the
 * cloud): nobody is signed in any more, and the interface starts again at sign-in with a full
 * load, so no screen keeps the last user's state. Returns the unsubscribe function.
 */
export function followSessionEnd(go: (path: string) => void = (path) => window.location.assign(path)): () => void {
  return onEvent('session.ended', () => {
    useAuthStore.setState({ user: null, loading: false });
    go('/login');
  });
}

/** The nickname, else the username, else "?". */
export function displayName(user: Pick<User, 'nickname' | 'username'> | null | undefined): string {
  return user?.nickname || user?.username || '?';
}

export function initialOf(user: Pick<User, 'nickname' | 'username'> | null | undefined): string {
  const name = displayName(user);
  return name === '?' ? '?' : (Array.from(name)[0] ?? '?').toUpperCase();
}
