/*
 * Builds the process-wide registry of the event types declared in analytics_events.h and rejects
 * types that are not in it.
 */
#include "core/analytics/analytics_events.h"

#include "core/analytics/track_event.h"

namespace orlavin::analytics {

const AnalyticsRegistry& analyticsEvents() {
  // An immediately invoked lambda fills a function-local static once, and thread-safely; a type
  // declared in the header but left out of this list fails requireRegistered.
  static const AnalyticsRegistry registry = [] {
    using namespace events;
    AnalyticsRegistry r;
    for (const AnalyticsType* type :
         {&kSignupComplete, &kLogin, &kUploadStart, &kUploadSuccess, &kUploadFail, &kBookOpen, &kWordLookup, &kWordMark,
          &kSentenceAnalyze, &kTocOpen, &kTocJump, &kSearchRun, &kNoteCreate, &kShareCardOpen, &kShareCardCopy,
          &kReviewStart, &kReviewComplete, &kHomeTabSwitch, &kCatalogCoverResolved, &kSettingsLlmSave,
          &kSettingsLocaleChange, &kSettingsThemeChange, &kAccountDelete})
      r.add(*type);
    return r;
  }();
  return registry;
}

// Throws AnalyticsError naming the type when the registry does not hold it.
void requireRegistered(const AnalyticsType& type) {
  if (!analyticsEvents().has(type))
    throw AnalyticsError("AnalyticsType '" + type.name + "' not registered — add it to analytics_events.h");
}

}  // namespace orlavin::analytics
