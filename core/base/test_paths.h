#pragma once
// Where tests find the source tree and the shared book corpus. Every test file sees this
// header (the test targets include it on the command line); the folders themselves are
// compiled into one small generated file of the build folder. Kept out of the compile flags,
// they leave every other test file's compilation the same in any clone of the sources, so the
// compilation cache serves a fresh clone elsewhere.

namespace test_paths {

/// The source tree's root folder, absolute.
const char* sourceDir();
/// The shared corpus of real books next to the source tree, absolute.
const char* corpusDir();

}  // namespace test_paths

#define ORLAVIN_SOURCE_DIR (::test_paths::sourceDir())
#define ORLAVIN_CORPUS_DIR (::test_paths::corpusDir())
