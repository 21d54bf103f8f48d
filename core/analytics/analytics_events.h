#pragma once
// Every usage event the application sends, registered in this order in analyticsEvents().
// What sends each and with which properties:
//
//   kSignupComplete       a registration succeeded                 —
//   kLogin                a sign-in succeeded                      —
//   kUploadStart          a book upload starts                     format (file kind or "unknown"), sizeBytes
//   kUploadSuccess        the upload finished                      format, sizeBytes, bookId
//   kUploadFail           the upload failed                        format, reason (≤ 200 characters, or "unknown")
//   kBookOpen             a book's data was loaded for the reader  language (or "unknown")
//   kWordLookup           a word lookup ran                        language (or "unknown")
//   kWordMark             a word was added to the vocabulary       language (or "unknown")
//   kSentenceAnalyze      a selection was analysed                 language
//   kTocOpen *            the contents panel opened                —
//   kTocJump *            the reader jumped to a contents entry    —
//   kSearchRun            a book search ran                        queryLength, hits
//   kNoteCreate           a note was created                       —
//   kShareCardOpen        the share-card dialog opened             —
//   kShareCardCopy        a share card was shared or downloaded    —
//   kReviewStart          due review entries were fetched          dueCount (0 when the fetch failed)
//   kReviewComplete       a review session ended                   answered, correct
//   kHomeTabSwitch *      the home tab was switched                tab
//   kCatalogCoverResolved a catalogue cover lookup finished        source, resolved, catalogBookId
//   kSettingsLlmSave      the AI provider settings were saved      provider, hasModel, hasEndpoint
//   kSettingsLocaleChange * the interface language changed         locale
//   kSettingsThemeChange *  the theme or theme mode changed        theme, mode
//   kAccountDelete *      the user confirmed account deletion      —
//
// * seen only by the interface, which sends them through the `analytics.track` command
//   (interface_events.h); the core sends the others itself.

#include "core/analytics/analytics_type.h"

namespace orlavin::analytics {

namespace events {
inline const AnalyticsType kSignupComplete{"signup-complete"};
inline const AnalyticsType kLogin{"login"};
inline const AnalyticsType kUploadStart{"upload-start"};
inline const AnalyticsType kUploadSuccess{"upload-success"};
inline const AnalyticsType kUploadFail{"upload-fail"};
inline const AnalyticsType kBookOpen{"book-open"};
inline const AnalyticsType kWordLookup{"word-lookup"};
inline const AnalyticsType kWordMark{"word-mark"};
inline const AnalyticsType kSentenceAnalyze{"sentence-analyze"};
inline const AnalyticsType kTocOpen{"toc-open"};
inline const AnalyticsType kTocJump{"toc-jump"};
inline const AnalyticsType kSearchRun{"search-run"};
inline const AnalyticsType kNoteCreate{"note-create"};
inline const AnalyticsType kShareCardOpen{"share-card-open"};
inline const AnalyticsType kShareCardCopy{"share-card-copy"};
inline const AnalyticsType kReviewStart{"review-start"};
inline const AnalyticsType kReviewComplete{"review-complete"};
inline const AnalyticsType kHomeTabSwitch{"home-tab-switch"};
inline const AnalyticsType kCatalogCoverResolved{"catalog-cover-resolved"};
inline const AnalyticsType kSettingsLlmSave{"settings-llm-save"};
inline const AnalyticsType kSettingsLocaleChange{"settings-locale-change"};
inline const AnalyticsType kSettingsThemeChange{"settings-theme-change"};
inline const AnalyticsType kAccountDelete{"account-delete"};
}  // namespace events

// The process's registry with the 23 types above, registered on first use.
const AnalyticsRegistry& analyticsEvents();

}  // namespace orlavin::analytics
