// What the user menu and the settings screen's account section share: editing the nickname in
// place and the two-step account deletion.
import { useState, type ChangeEvent, type KeyboardEvent } from 'react';
import { trackUsage } from '../../analytics/track';
import { invoke } from '../../bridge/bridge';
import { displayName, useAuthStore } from '../../stores/useAuthStore';

/**
 * An inline nickname field. Enter or leaving it saves the trimmed text when it is not blank and
 * differs from the name shown; Escape closes it without saving. A failed save keeps it open.
 */
export function useNicknameEditor() {
  const user = useAuthStore((s) => s.user);
  const updateNickname = useAuthStore((s) => s.updateNickname);
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState('');
  const name = displayName(user);
  const save = async () => {
    const trimmed = text.trim();
    if (!trimmed || trimmed === name) {
      setEditing(false);
      return;
    }
    try {
      await updateNickname(trimmed);
      setEditing(false);
    } catch {
      // The field stays open with what was typed.
    }
  };
  return {
    name,
    editing,
    start: () => {
      setText(name === '?' ? '' : name);
      setEditing(true);
    },
    /** What the open field needs: its text, and Enter / leaving to save, Escape to close. */
    inputProps: {
      autoFocus: true,
      value: text,
      onChange: (e: ChangeEvent<HTMLInputElement>) => setText(e.target.value),
      onBlur: () => void save(),
      onKeyDown: (e: KeyboardEvent) => {
        if (e.key === 'Enter') void save();
        if (e.key === 'Escape') setEditing(false);
      },
    },
  };
}

/** Deleting the account: a first press arms, the confirmation deletes; the core then leaves for sign-in. */
export function useAccountDeletion() {
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  return {
    confirming,
    busy,
    arm: () => setConfirming(true),
    cancel: () => setConfirming(false),
    confirm: () => {
      setBusy(true);
      trackUsage('account-delete');
      // On success the core reloads at "/login"; a failure leaves the confirmation disabled.
      void invoke('auth.deleteAccount').catch(() => {});
    },
  };
}
