import { create } from 'zustand';
import { invoke, type Commands } from '../bridge/bridge';

export type User = NonNullable<Commands['auth.currentUser']['result']>;

interface AuthState {
  user: User | null;
  /** True until the first answer about the current user has arrived. */
  loading: boolean;
  fetchUser: () => Promise<void>;
}

export const useAuthStore = create<AuthState>()((set) => ({
  user: null,
  loading: true,
  fetchUser: async () => {
    try {
      const user = await invoke('auth.currentUser');
      set({ user: user ?? null, loading: false });
    } catch {
      // No answer (no network, no host) means signed out as far as the screens go.
      set({ user: null, loading: false });
    }
  },
}));
