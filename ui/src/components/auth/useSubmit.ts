import { useState } from 'react';

/**
 * The busy flag and error message of an account form. `action` answers with the message to
 * show, or nothing on success; a failed call shows `failureMessage`. Resolves true on success.
 */
export function useSubmit(failureMessage: string) {
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const run = async (action: () => Promise<string | null | undefined>): Promise<boolean> => {
    setBusy(true);
    setError(null);
    try {
      const message = await action();
      if (message) setError(message);
      return !message;
    } catch {
      setError(failureMessage);
      return false;
    } finally {
      setBusy(false);
    }
  };
  return { error, setError, busy, run };
}
