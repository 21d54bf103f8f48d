import { describe, expect, it } from 'vitest';
import { BridgeError, ERROR_CODES, type ErrorCode } from '../bridge/bridge';
import { failureKey } from './failure';
import { tWithMessages } from './messages';

const expected: Record<ErrorCode, string> = {
  unavailable: 'common.failure.unavailable',
  unauthenticated: 'common.failure.unauthenticated',
  'not-found': 'common.failure.notFound',
  'already-exists': 'upload.failed',
  'invalid-argument': 'upload.failed',
  conflict: 'upload.failed',
  internal: 'upload.failed',
};

describe('failureKey', () => {
  it.each(ERROR_CODES.map((code) => [code]))('answers the code %s with a catalogue text', (code) => {
    const key = failureKey(new BridgeError({ message: 'HTTP 503 from /api/v1/books', code }), 'upload.failed');
    expect(key).toBe(expected[code]);
    expect(tWithMessages('de', key)).not.toBe(key);
  });

  it('a failure that did not come through the bridge is the screen own text', () => {
    expect(failureKey(new Error('boom'), 'reader.loadFailed')).toBe('reader.loadFailed');
  });
});
