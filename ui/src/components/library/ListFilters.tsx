// The filters of the home screen's vocabulary and notes tabs: a language drop-down (all, then the
// languages of the counts as their codes), a time drop-down and a search field. Each test id is
// the tab's prefix followed by "-language", "-time" and "-search".
import { useT } from '../../i18n/useLocaleStore';
import type { MessageKey } from '../../i18n/messages';
import { Dropdown } from './Dropdown';
import { ClockIcon, GlobeIcon } from './icons';
import { SearchField } from './SearchField';
import { TIME_FILTERS } from './shelfModel';
import type { AddressFilter } from './useAddressQuery';

const TIME_KEYS: Record<(typeof TIME_FILTERS)[number], MessageKey> = {
  all: 'home.tabs.timeAll',
  week: 'home.tabs.timeWeek',
  month: 'home.tabs.timeMonth',
  quarter: 'home.tabs.timeQuarter',
  year: 'home.tabs.timeYear',
};

export function ListFilters(props: {
  testIdPrefix: string;
  languageCounts: readonly { language: string; count: number }[];
  lang: string;
  time: string;
  q: string;
  placeholder: string;
  onFilter: (key: AddressFilter, value: string) => void;
}) {
  const t = useT();
  return (
    <div className="lib-filters">
      <Dropdown
        icon={<GlobeIcon />}
        value={props.lang}
        testId={`${props.testIdPrefix}-language`}
        options={[
          { value: 'all', label: t('home.tabs.filterAll') },
          ...props.languageCounts.map((c) => ({ value: c.language, label: c.language.toUpperCase(), hint: String(c.count) })),
        ]}
        onChange={(value) => props.onFilter('lang', value)}
      />
      <Dropdown
        icon={<ClockIcon />}
        value={props.time}
        testId={`${props.testIdPrefix}-time`}
        options={TIME_FILTERS.map((value) => ({ value, label: t(TIME_KEYS[value]) }))}
        onChange={(value) => props.onFilter('time', value)}
      />
      <SearchField
        value={props.q}
        placeholder={props.placeholder}
        testId={`${props.testIdPrefix}-search`}
        onChange={(text) => props.onFilter('q', text)}
      />
    </div>
  );
}
