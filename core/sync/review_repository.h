#pragma once
// The offline-first review data: the last due list seen for each filter combination, the
// last statistics, and grades given while the cloud could not be reached (queued, answered
// with an empty object). The scheduling itself runs on the cloud.
//
// Threading: the core loop. `ctx`'s references and `owner` must outlive the repository.

#include <asio/awaitable.hpp>

#include <string>

#include "core/api/review_api.h"
#include "core/registry/ports.h"
#include "core/sync/local_owner.h"
#include "core/sync/outbox_processor.h"
#include "core/sync/sync_support.h"

namespace orlavin::sync {

// The due-list query's key=value pairs sorted by key and joined with "&" (values as they are);
// the empty text for no filter. Queries with the same pairs share one snapshot.
std::string reviewQueryKey(const api::DueQuery& query);

class HybridReviewRepository final : public ReviewRepository {
 public:
  HybridReviewRepository(SyncContext ctx, LocalOwner& owner) : ctx_(std::move(ctx)), owner_(owner) {}

  asio::awaitable<Result<api::DueReviews>> fetchDue(api::DueQuery query);
  asio::awaitable<Result<api::ReviewStats>> fetchStats();
  // The cloud's answer, or {} when the grade was queued because the cloud could not be reached.
  asio::awaitable<Result<nlohmann::json>> submitGrade(std::string entryId, api::ReviewGrade grade);

  // review:submitGrade.
  void registerSyncHandlers(OutboxProcessor& processor);

 private:
  asio::awaitable<Result<std::string>> owned();
  asio::awaitable<Result<void>> replayGrade(OutboxEntry entry);

  SyncContext ctx_;
  LocalOwner& owner_;
};

}  // namespace orlavin::sync
