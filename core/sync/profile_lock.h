#pragma once
// One process at a time sends a profile's outbox. The application and `orlavin-tool import`
// (or a second window) may run on the same data directory; each holds this lock for the
// length of an outbox pass, so no entry is read and sent by two of them at once. The lock is
// an advisory flock on a file beside the database: the system drops it when its holder dies,
// so a killed process never leaves the profile locked.
//
// Threading: used on the core loop only.

#include <filesystem>

namespace orlavin::sync {

class ProfileLock {
 public:
  // `file` empty: a database without a file of its own (tests in memory); the lock always succeeds.
  explicit ProfileLock(std::filesystem::path file);
  ~ProfileLock();
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;

  // Takes the lock without waiting; false while another holder has it.
  bool tryAcquire();
  void release();
  bool held() const { return held_; }

 private:
  std::filesystem::path file_;
  int fd_ = -1;
  bool held_ = false;
};

// The lock file of the database at `database`: "orlavin.db" → "orlavin.db.sync-lock".
std::filesystem::path profileLockFile(const std::filesystem::path& database);

}  // namespace orlavin::sync
