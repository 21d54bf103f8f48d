import { useEffect, useRef, useState } from 'react';
import { errorCodeOf, invoke, onEvent } from '../../bridge/bridge';
import type { ChosenFile } from '../../bridge/commands.gen';
import { failureKey } from '../../i18n/failure';
import { useT } from '../../i18n/useLocaleStore';
import { formatFileSize } from './shelfModel';

const ACCEPTED = ['txt', 'text', 'epub', 'pdf', 'html', 'htm'];

/**
 * The upload dialog. Files come from the host's native chooser or a drop onto the window; the
 * page only ever holds the host's opaque token for the chosen file.
 */
export function UploadModal(props: {
  onClose: () => void;
  onUploaded: (bookId: string) => void;
  /** A file dropped onto the window before the dialog opened. */
  initialFile?: ChosenFile | null;
}) {
  const t = useT();
  const [visible, setVisible] = useState(false);
  const [dragActive, setDragActive] = useState(false);
  const [selectedFile, setSelectedFile] = useState<ChosenFile | null>(null);
  const [uploading, setUploading] = useState(false);
  const [uploadProgress, setUploadProgress] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [duplicate, setDuplicate] = useState<string | null>(null);
  const [localOnly, setLocalOnly] = useState(false);
  const uploadingRef = useRef(false);
  const tokenRef = useRef<string | null>(null);

  useEffect(() => {
    const frame = requestAnimationFrame(() => setVisible(true));
    return () => cancelAnimationFrame(frame);
  }, []);

  // A file handed over: clear the error, then keep it when valid or show why not.
  const take = (file: ChosenFile) => {
    setError(null);
    if (file.error) {
      setError(file.error);
      void invoke('import.release', { token: file.token }).catch(() => {});
      return;
    }
    if (tokenRef.current) void invoke('import.release', { token: tokenRef.current }).catch(() => {});
    tokenRef.current = file.token;
    setSelectedFile(file);
  };

  useEffect(() => {
    if (props.initialFile) take(props.initialFile);
    const offDrop = onEvent('import.fileDropped', (file) => {
      setDragActive(false);
      if (!uploadingRef.current) take(file);
    });
    const offProgress = onEvent('import.progress', (p) => {
      if (p.token === tokenRef.current) setUploadProgress(p.progress);
    });
    return () => {
      offDrop();
      offProgress();
    };
  }, []);

  const close = () => {
    if (uploadingRef.current) return;
    if (tokenRef.current) void invoke('import.release', { token: tokenRef.current }).catch(() => {});
    props.onClose();
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const browse = async () => {
    if (uploading) return;
    try {
      const file = await invoke('import.chooseFile');
      if (file) take(file);
    } catch (e) {
      setError(t(failureKey(e, 'upload.failed')));
    }
  };

  const start = async () => {
    if (!selectedFile) return;
    uploadingRef.current = true;
    setUploading(true);
    setUploadProgress(0);
    setError(null);
    setDuplicate(null);
    try {
      const result = await invoke('import.upload', { token: selectedFile.token, localOnly });
      tokenRef.current = null;
      uploadingRef.current = false;
      props.onUploaded(result.bookId);
    } catch (e) {
      // import.upload fails with the text this dialog shows (why the file was refused, or the
      // cloud's own words), except when the cloud could not be reached or the session is over.
      // The core has logged "[UploadModal] upload aborted" with the file name and size.
      const code = errorCodeOf(e);
      const message = code === 'unavailable' || code === 'unauthenticated' || !(e instanceof Error) || !e.message
        ? t(failureKey(e, 'upload.failed'))
        : e.message;
      if (code === 'already-exists') setDuplicate(message);
      else setError(message);
    } finally {
      uploadingRef.current = false;
      setUploading(false);
      setUploadProgress(0);
    }
  };

  return (
    <div className={`lib-modal${visible ? ' is-visible' : ''}`} data-testid="upload-modal">
      <div className="lib-modal__backdrop" onClick={close} />
      <div className="lib-modal__panel" role="dialog" aria-modal="true" aria-labelledby="upload-title">
        <h2 id="upload-title">{t('upload.title')}</h2>
        <p className="muted">{t('upload.description')}</p>
        <div
          className={`lib-dropzone${dragActive ? ' is-drag' : ''}${selectedFile ? ' has-file' : ''}`}
          data-testid="upload-dropzone"
          role="button"
          tabIndex={0}
          onClick={() => void browse()}
          onKeyDown={(e) => {
            if (e.key === 'Enter' || e.key === ' ') void browse();
          }}
          onDragEnter={(e) => {
            e.preventDefault();
            setDragActive(true);
          }}
          onDragOver={(e) => {
            e.preventDefault();
            setDragActive(true);
          }}
          onDragLeave={() => setDragActive(false)}
          onDrop={(e) => {
            e.preventDefault();
            setDragActive(false);
          }}
        >
          {selectedFile ? (
            <div className="lib-dropzone__file">
              <strong data-testid="upload-file-name">{selectedFile.name}</strong>
              <span className="muted">{formatFileSize(selectedFile.sizeBytes)}</span>
              <button
                type="button"
                className="lib-link"
                disabled={uploading}
                onClick={(e) => {
                  e.stopPropagation();
                  if (tokenRef.current) void invoke('import.release', { token: tokenRef.current }).catch(() => {});
                  tokenRef.current = null;
                  setSelectedFile(null);
                }}
              >
                {t('upload.changeFile')}
              </button>
            </div>
          ) : (
            <>
              <strong>{t('upload.dropHere')}</strong>
              <span className="muted">{t('upload.orBrowse')}</span>
            </>
          )}
        </div>
        <p className="lib-modal__formats muted">{ACCEPTED.join(' · ')}</p>
        <label className="lib-check">
          <input
            type="checkbox"
            checked={localOnly}
            disabled={uploading}
            onChange={(e) => setLocalOnly(e.target.checked)}
            data-testid="upload-local-only"
          />
          Save to this device only
        </label>
        {error && (
          <div className="lib-banner lib-banner--error" role="alert" data-testid="upload-error">
            {error}
          </div>
        )}
        {duplicate && (
          <div className="lib-banner lib-banner--notice" role="status" data-testid="upload-duplicate">
            {duplicate}
          </div>
        )}
        {uploading ? (
          <div className="lib-modal__actions">
            <button type="button" className="button-primary" disabled data-testid="upload-progress-button">
              <span className="spinner" aria-hidden="true" /> {t('upload.uploading')}
              {uploadProgress > 0 && <span data-testid="upload-percent"> {uploadProgress}%</span>}
            </button>
            {uploadProgress > 0 && (
              <div className="lib-progress" data-testid="upload-progress">
                <div style={{ width: `${uploadProgress}%` }} />
              </div>
            )}
            <p className="muted">{t('upload.doNotLeave')}</p>
          </div>
        ) : (
          <div className="lib-modal__actions">
            <button
              type="button"
              className="button-primary"
              disabled={!selectedFile}
              onClick={() => void start()}
              data-testid="upload-start"
            >
              {t('upload.startReading')}
            </button>
            <button type="button" className="lib-link" onClick={close}>
              {t('common.cancel')}
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
