#include "core/sync/profile_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/log/log_facility.h"

namespace orlavin::sync {

ProfileLock::ProfileLock(std::filesystem::path file) : file_(std::move(file)) {}

ProfileLock::~ProfileLock() {
  release();
  if (fd_ >= 0) ::close(fd_);
}

bool ProfileLock::tryAcquire() {
  if (held_) return true;
  if (file_.empty()) return held_ = true;
  if (fd_ < 0) {
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      // A data directory we cannot write in: the database cannot be written either, so
      // sending what it holds changes nothing; let the pass run and fail on its own.
      log::warn("[sync] the profile lock cannot be opened: " + file_.string());
      return held_ = true;
    }
  }
  held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  return held_;
}

void ProfileLock::release() {
  if (!held_) return;
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
  held_ = false;
}

std::filesystem::path profileLockFile(const std::filesystem::path& database) {
  if (database.empty() || database == ":memory:") return {};
  return std::filesystem::path(database.string() + ".sync-lock");
}

}  // namespace orlavin::sync
