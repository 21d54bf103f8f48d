import { useReaderViewStore } from '../../stores/useReaderViewStore';

/** The error toast: first line as title, further lines smaller and in italics below it. */
export function ErrorToast() {
  const message = useReaderViewStore((s) => s.toastMessage);
  const clear = useReaderViewStore((s) => s.clearToast);
  if (!message) return null;
  const [title, ...details] = message.split('\n');
  return (
    <div className="error-toast" role="alert">
      <div className="error-toast__text">
        <div className="error-toast__title">{title}</div>
        {details.length > 0 && <div className="error-toast__details">{details.join('\n')}</div>}
      </div>
      <button type="button" className="error-toast__close" aria-label="Close" onClick={clear}>
        ×
      </button>
    </div>
  );
}
