import { useEffect, useRef, useState } from 'react';

/** How long a first press on delete stays armed. */
export const DELETE_ARM_MS = 3000;

/** A delete that needs two presses: the first arms it for three seconds, the second (while armed) confirms. */
export function useArmedDelete(): { isArmed: boolean; press: () => boolean } {
  const [isArmed, setArmed] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const press = () => {
    clearTimeout(timer.current);
    if (isArmed) {
      setArmed(false);
      return true;
    }
    setArmed(true);
    timer.current = setTimeout(() => setArmed(false), DELETE_ARM_MS);
    return false;
  };
  return { isArmed, press };
}
