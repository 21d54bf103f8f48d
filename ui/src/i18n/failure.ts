// Which catalogue text a screen shows for a failed command: the kind of failure, when the user
// can do something about it, else the screen's own text. The core decides the kind (the code);
// no screen reads the words of an error message.
import { errorCodeOf } from '../bridge/bridge';
import type { MessageKey } from './messages';

export function failureKey(e: unknown, screenText: MessageKey): MessageKey {
  switch (errorCodeOf(e)) {
    case 'unavailable':
      return 'common.failure.unavailable';
    case 'unauthenticated':
      return 'common.failure.unauthenticated';
    case 'not-found':
      return 'common.failure.notFound';
    default:
      return screenText;
  }
}
