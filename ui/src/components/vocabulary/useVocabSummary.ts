// The per-book vocabulary summary behind the index screen and the home screen's tab. Its query
// lives in the address ("lang", "q", "time", "page", "pageSize"); every change of the address
// loads again. A failed load is reported and the screen keeps what it had.
import { useEffect, useRef, useState } from 'react';
import { useSearchParams } from 'react-router-dom';
import { invoke } from '../../bridge/bridge';
import type { VocabSummaryPage } from '../../bridge/commands.gen';
import { clientLogger } from '../../logging/clientLogger';
import { readPage, readString, withFilter, withPage } from '../library/shelfModel';

export function useVocabSummary(defaultPageSize: number) {
  const [params, setParams] = useSearchParams();
  const { page, pageSize } = readPage(params, defaultPageSize);
  const q = readString(params, 'q');
  const lang = readString(params, 'lang');
  const time = readString(params, 'time');
  const [payload, setPayload] = useState<VocabSummaryPage | null>(null);
  const [loading, setLoading] = useState(true);
  const latest = useRef(0);
  const address = params.toString();

  useEffect(() => {
    const request = ++latest.current;
    setLoading(true);
    invoke('vocabulary.summary', { page, pageSize, q, lang, time })
      .then((result) => {
        // A reply to an older query never replaces a newer one.
        if (request === latest.current) setPayload(result);
      })
      .catch((e: unknown) => clientLogger.report.error('[vocabulary] loadAll failed', { error: e instanceof Error ? e.message : String(e) }))
      .finally(() => {
        if (request === latest.current) setLoading(false);
      });
  }, [address]); // the whole address is the query: the values above are read from it

  return {
    payload,
    loading,
    page,
    pageSize,
    q,
    lang,
    time,
    setFilter: (key: 'q' | 'lang' | 'time', value: string) => setParams(withFilter(params, key, value), { replace: true }),
    setPage: (next: number) => setParams(withPage(params, next), { replace: true }),
  };
}
