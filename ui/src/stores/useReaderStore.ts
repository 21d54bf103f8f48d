import { create } from 'zustand';

// The reader's state. This holds what the root layout needs today (the error toast); the
// reading screen adds the book, pages and navigation.
interface ReaderState {
  toastMessage: string | null;
  showToast: (message: string) => void;
  clearToast: () => void;
}

export const useReaderStore = create<ReaderState>()((set) => ({
  toastMessage: null,
  showToast: (message) => set({ toastMessage: message }),
  clearToast: () => set({ toastMessage: null }),
}));
