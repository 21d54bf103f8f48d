import { create } from 'zustand';
import { invoke } from '../../bridge/bridge';
import { parseHomeTab, type HomeTab } from './shelfModel';

/** The key and shape the home tab is persisted under: {"state":{"active":…},"version":0}. */
export const HOME_TAB_STORAGE_KEY = 'orlavin-bookshelf-tab';

interface HomeTabState {
  active: HomeTab;
  hydrated: boolean;
  setActive: (tab: HomeTab) => void;
  hydrate: () => Promise<void>;
}

export const useHomeTabStore = create<HomeTabState>()((set, get) => ({
  active: 'shelf',
  hydrated: false,
  setActive: (active) => {
    set({ active });
    const value = JSON.stringify({ state: { active }, version: 0 });
    void invoke('storage.set', { key: HOME_TAB_STORAGE_KEY, value }).catch(() => {});
  },
  hydrate: async () => {
    if (get().hydrated) return;
    try {
      const stored = await invoke('storage.get', { key: HOME_TAB_STORAGE_KEY });
      const tab = stored ? parseHomeTab((JSON.parse(stored) as { state?: { active?: string } }).state?.active) : undefined;
      set({ hydrated: true, ...(tab ? { active: tab } : {}) });
    } catch {
      set({ hydrated: true });
    }
  },
}));
