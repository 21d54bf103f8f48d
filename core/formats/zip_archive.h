#pragma once
// A read-only zip archive over bytes in memory (libzip), for EPUB files. Entries are found by
// exact path. Every read counts against a budget of uncompressed bytes, and archives with too
// many entries are refused, so a zip bomb ends in an error rather than exhausting memory.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"

struct zip;

namespace orlavin::formats {

struct ZipLimits {
  std::uint64_t maxEntries = 50'000;
  std::uint64_t maxUncompressedBytes = 512ull * 1024 * 1024;  // over all reads of one archive
};

class ZipArchive {
 public:
  // `bytes` must stay alive and unchanged while the archive is in use. Fails with libzip's
  // message when the bytes are not a zip archive, or when the archive has too many entries.
  static Result<ZipArchive> open(std::string_view bytes, ZipLimits limits = {});

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  enum class ReadFailure { Missing, Unreadable, OverBudget };
  struct ReadError {
    ReadFailure kind;
    std::string message;
  };

  bool contains(std::string_view path) const;
  // The entry's uncompressed size as the archive states it; 0 when missing.
  std::uint64_t statedSize(std::string_view path) const;

  // The entry's whole content. Missing entries, damaged data (bad CRC, failed inflation,
  // a size other than the stated one) and reads past the budget fail with their kind.
  struct ReadResult;
  ReadResult read(std::string_view path);

  std::uint64_t bytesRead() const { return bytesRead_; }

 private:
  ZipArchive(zip* archive, ZipLimits limits) : archive_(archive), limits_(limits) {}
  zip* archive_ = nullptr;
  ZipLimits limits_;
  std::uint64_t bytesRead_ = 0;
};

struct ZipArchive::ReadResult {
  std::string data;
  std::optional<ReadError> error;
  bool ok() const { return !error.has_value(); }
};


}  // namespace orlavin::formats
