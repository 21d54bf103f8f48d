#pragma once
// Book files the user handed to the application through the native file chooser or a drop
// onto the window. The host, which owns those, records each file here and gives the interface
// only an opaque token; the core opens a file only through its token, never by a path the
// interface names.
//
// Threading: every member is safe from any thread (the host grants on the GTK thread, the
// core redeems on its loop).

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace orlavin::library {

struct GrantedFile {
  std::string token;
  std::filesystem::path path;
  std::string name;  // the file name shown to the user: always valid UTF-8
  std::uint64_t sizeBytes = 0;
};

class FileGrants {
 public:
  // The table of this process, shared by the host and the core.
  static FileGrants& instance();

  // Records a regular file the user chose; nothing when it cannot be read as one. The name
  // shown is `displayName` (the host passes the desktop's display form of the file name) or,
  // without one, the file name with undecodable bytes replaced; a name that is not UTF-8 on
  // disk still opens through `path`.
  std::optional<GrantedFile> grant(const std::filesystem::path& file,
                                   std::optional<std::string> displayName = std::nullopt);
  std::optional<GrantedFile> find(const std::string& token) const;
  void revoke(const std::string& token);

  // Grants are few: the oldest is dropped beyond this many.
  static constexpr std::size_t kMaxGrants = 64;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, GrantedFile> grants_;  // guarded by mutex_
  std::uint64_t order_ = 0;                    // guarded by mutex_
  std::map<std::uint64_t, std::string> byAge_; // guarded by mutex_
};

}  // namespace orlavin::library
