// The speak control: reads a text aloud in a language through the core's speech synthesiser.
// Each control follows only its own utterance; stopping from any control stops all speech. Where
// the desktop has no synthesiser or voice the control is not drawn at all.
import { useCallback, useEffect, useRef, useState, type SyntheticEvent } from 'react';
import { invoke } from '../../bridge/bridge';
import { useT } from '../../i18n/useLocaleStore';
import { clientLogger } from '../../logging/clientLogger';
import './speech.css';

export type TTSSize = 'small' | 'medium' | 'large';
export const TTS_SIZES: Record<TTSSize, { button: number; icon: number }> = {
  small: { button: 24, icon: 12 },
  medium: { button: 32, icon: 16 },
  large: { button: 48, icon: 24 },
};

let supported: Promise<boolean> | null = null;
/** Whether speech is available here; asked once per session. */
export function speechSupported(): Promise<boolean> {
  supported ??= invoke('speech.supported').catch((error: unknown) => {
    clientLogger.warn('[tts] support check failed', { error: String(error) });
    return false;
  });
  return supported;
}
/** Forgets the answer (tests). */
export function resetSpeechSupport(): void {
  supported = null;
}

export function useTTS(text: string, language: string) {
  const [isSupported, setSupported] = useState(false);
  const [speaking, setSpeaking] = useState(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    void speechSupported().then((yes) => mounted.current && setSupported(yes));
    return () => {
      mounted.current = false;
    };
  }, []);
  const toggle = useCallback(() => {
    if (speaking) {
      void invoke('speech.cancel').catch(() => {});
      setSpeaking(false);
      return;
    }
    setSpeaking(true);
    invoke('speech.speak', { text, language })
      .catch((error: unknown) => clientLogger.warn('[tts] speak failed', { language, error: String(error) }))
      .finally(() => mounted.current && setSpeaking(false));
  }, [speaking, text, language]);
  return { speaking, isSupported, toggle };
}

/** Keeps a press from reaching what lies below (a flash card, the popover's outside press, the page). */
const stop = (event: SyntheticEvent) => event.stopPropagation();

export function TTSButton({ text, language, size = 'medium' }: { text: string; language: string; size?: TTSSize }) {
  const t = useT();
  const { speaking, isSupported, toggle } = useTTS(text, language);
  if (!isSupported) return null;
  const { button, icon } = TTS_SIZES[size];
  const label = t(speaking ? 'tts.stop' : 'tts.listen');
  return (
    <button
      type="button"
      className={`tts-button${speaking ? ' is-speaking' : ''}`}
      style={{ width: button, height: button }}
      title={label}
      aria-label={label}
      aria-pressed={speaking}
      data-interactive=""
      data-testid="tts-button"
      onMouseDown={stop}
      onTouchStart={stop}
      onClick={(event) => {
        event.stopPropagation();
        toggle();
      }}
    >
      <svg width={icon} height={icon} viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
        {speaking ? (
          <path d="M9 5v14M15 5v14" />
        ) : (
          <>
            <path d="M4 9v6h4l5 4V5L8 9z" />
            <path d="M16.5 8.5a5 5 0 0 1 0 7M19 6a8.5 8.5 0 0 1 0 12" />
          </>
        )}
      </svg>
    </button>
  );
}
