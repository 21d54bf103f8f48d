#pragma once
// Random access into a dictzip file (a gzip file whose "RA" extra field lists the compressed
// size of every fixed-size chunk, each chunk ended by a full flush). A read inflates only the
// chunks that hold the requested bytes; the file is never decompressed as a whole.
//
// A DictzipFile may be used from any thread: reads are serialised by its mutex (they share
// the small cache of recently inflated chunks and the zlib stream).

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/base/result.h"

namespace orlavin::dict {

// The chunk layout from a dictzip header. Chunk i's deflate data starts at
// `dataStart + sum(compressedSizes[0..i))`; every chunk but the last inflates to `chunkLength`.
struct DictzipHeader {
  std::uint32_t chunkLength = 0;
  std::vector<std::uint16_t> compressedSizes;
  std::uint64_t dataStart = 0;  // offset of the first chunk in the file
};

// Reads the header from the first bytes of a file (the whole header must be in `bytes`).
// A plain gzip file without the RA field, a truncated header or an impossible chunk table
// is an error with a message naming what is wrong; nothing is read beyond `bytes`.
Result<DictzipHeader> parseDictzipHeader(std::span<const std::uint8_t> bytes);

class DictzipFile {
 public:
  // Opens the file and reads its header; the file stays open (one descriptor) until destroyed.
  static Result<std::unique_ptr<DictzipFile>> open(const std::string& path);
  ~DictzipFile();
  DictzipFile(const DictzipFile&) = delete;
  DictzipFile& operator=(const DictzipFile&) = delete;

  // `length` bytes of the uncompressed text from `offset`. A range past the end of the data,
  // a chunk that does not inflate, or a short read is an error (the file is corrupt or not
  // the one the index was made for).
  Result<std::string> read(std::uint64_t offset, std::uint32_t length);

  std::uint64_t uncompressedCapacity() const {
    return static_cast<std::uint64_t>(header_.chunkLength) * header_.compressedSizes.size();
  }

 private:
  DictzipFile(int fd, DictzipHeader header);
  Result<const std::string*> chunk(std::size_t index);  // requires mutex_ held

  struct CachedChunk {
    std::size_t index = 0;
    std::string text;
    std::uint64_t lastUse = 0;
  };
  // A lookup reads the word's entries and those of a few cross references, spread over the
  // file; 32 chunks of ~58 KB (under 2 MB) keep the common words' chunks inflated.
  static constexpr std::size_t kCachedChunks = 32;

  const int fd_;
  const DictzipHeader header_;
  std::vector<std::uint64_t> chunkOffsets_;  // size() == chunks + 1

  std::mutex mutex_;
  std::vector<CachedChunk> cache_;  // guarded by mutex_
  std::uint64_t useCounter_ = 0;    // guarded by mutex_
};

}  // namespace orlavin::dict
