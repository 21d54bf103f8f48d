import { ScreenPlaceholder } from '../../components/common/ScreenPlaceholder';
import { useT } from '../../i18n/useLocaleStore';

export function ReviewScreen() {
  const t = useT();
  return <ScreenPlaceholder screen="review" title={t('review.startReview')} />;
}
