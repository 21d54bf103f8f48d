import { create } from 'zustand';
import { invoke, type Commands } from '../bridge/bridge';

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
    if (saved && user) set({ user: { ...user, nickname: saved, username: saved } });
  },
  logout: async () => {
    try {
      await invoke('auth.logout');
    } finally {
      // The core clears the stored session whatever the cloud says and reloads at "/login".
      set({ user: null, loading: false });
    }
  },
}));

/** The nickname, else the username, else "?". */
export function displayName(user: Pick<User, 'nickname' | 'username'> | null | undefined): string {
  return user?.nickname || user?.username || '?';
}

export function initialOf(user: Pick<User, 'nickname' | 'username'> | null | undefined): string {
  const name = displayName(user);
  return name === '?' ? '?' : (Array.from(name)[0] ?? '?').toUpperCase();
}
