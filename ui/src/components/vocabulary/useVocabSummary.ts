// The per-book vocabulary summary behind the index screen and the home screen's tab, with its
// query in the address (see useAddressQuery).
import { invoke } from '../../bridge/bridge';
import type { VocabSummaryPage } from '../../bridge/commands.gen';
import { useAddressQuery } from '../library/useAddressQuery';

export function useVocabSummary(defaultPageSize: number) {
  return useAddressQuery<VocabSummaryPage>(defaultPageSize, (query) => invoke('vocabulary.summary', query), '[vocabulary] loadAll failed');
}
