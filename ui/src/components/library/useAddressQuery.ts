// A home-screen list whose query lives in the address ("page", "pageSize", "q", "lang", "time"),
// so a refresh, a shared address or the back button shows the same view. Every change of the
// address loads again; a failed load is reported and the list keeps what it had.
import { useEffect, useRef, useState } from 'react';
import { useSearchParams } from 'react-router-dom';
import { clientLogger } from '../../logging/clientLogger';
import { readPage, readString, withFilter, withPage } from './shelfModel';

export interface AddressQuery {
  page: number;
  pageSize: number;
  q: string;
  lang: string;
  time: string;
}

export type AddressFilter = 'q' | 'lang' | 'time';

/**
 * `load` answers one query; `failure` is the report's message when it fails. Filters and pages
 * replace the history entry rather than adding one; a changed filter starts on page 1.
 */
export function useAddressQuery<T>(defaultPageSize: number, load: (query: AddressQuery) => Promise<T>, failure: string) {
  const [params, setParams] = useSearchParams();
  const { page, pageSize } = readPage(params, defaultPageSize);
  const q = readString(params, 'q');
  const lang = readString(params, 'lang');
  const time = readString(params, 'time');
  const [payload, setPayload] = useState<T | null>(null);
  const [loading, setLoading] = useState(true);
  const latest = useRef(0);
  const loadRef = useRef(load);
  loadRef.current = load;
  const address = params.toString();

  useEffect(() => {
    const request = ++latest.current;
    setLoading(true);
    loadRef.current({ page, pageSize, q, lang, time })
      .then((result) => {
        // A reply to an older query never replaces a newer one.
        if (request === latest.current) setPayload(result);
      })
      .catch((e: unknown) => clientLogger.report.error(failure, { error: e instanceof Error ? e.message : String(e) }))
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
    setFilter: (key: AddressFilter, value: string) => setParams(withFilter(params, key, value), { replace: true }),
    setPage: (next: number) => setParams(withPage(params, next), { replace: true }),
  };
}
