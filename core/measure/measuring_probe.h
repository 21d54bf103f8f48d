#pragma once
// The measuring probe: the page-fit oracle that computes the candidate page's height from
// the reading fonts' own files (shaped with HarfBuzz through FreeType, broken into lines
// with ICU and libhyphen) instead of asking the web view to render it. The layout engine
// uses it for long books, where a render per sentence would take too long.
//
// Measuring runs on the caller's executor, a few microseconds per sentence thanks to the
// font library's caches; the probe yields to the executor every few milliseconds so a long
// layout run never holds the loop for long. Widths, breaks and hyphenation follow the web
// view's own rules, so line counts agree with the drawn page.
//
// Thread: the caller's executor only; one probe per layout run.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "core/base/result.h"
#include "core/layout/streaming_probe.h"
#include "core/measure/font_library.h"
#include "core/measure/layout_snapshot.h"
#include "core/measure/page_model.h"
#include "core/measure/page_typography.h"

namespace orlavin::measure {

inline constexpr int kFontLoadRetries = 3;
inline constexpr int kFontLoadBackoffMs = 200;

struct FontLoadPolicy {
  int retries = kFontLoadRetries;  // extra attempts per face
  std::chrono::milliseconds backoff{kFontLoadBackoffMs};  // attempt k waits backoff × (k + 1) after failing
};

struct MeasuringProbeOptions {
  LayoutSnapshot snapshot;
  // How the page draws paragraphs, headings and drop caps (typographyOfTheme); outlives the probe.
  const PageTypography* typography = &typographyOfTheme("light");
  std::string language;  // the book's language ("en", "de", "zh"…): line-breaking rules and hyphenation
  FontLoadPolicy fontLoad;
};

// What the build opened: the families measured with, and those left out with their reasons.
struct FontLoadReport {
  std::vector<std::string> loaded;
  std::vector<std::pair<std::string, std::string>> failures;  // family, reason
};

struct MeasureResult {
  double height = 0;
  double availableHeight = 0;
};

class MeasuringProbe final : public layout::StreamingProbe {
 public:
  asio::awaitable<Result<bool>> appendAndCheck(layout::ProbeSentence sentence) override;
  void reset(std::vector<layout::ProbeSentence> seed = {}) override;
  void clear() override;

  // The candidate page's height now, and the height it may fill.
  MeasureResult measured() const { return {page_.height(), availableHeight_}; }
  std::vector<int> lineCounts() const { return page_.lineCounts(); }
  const FontLoadReport& fontLoadReport() const { return report_; }

  ~MeasuringProbe() override;

 private:
  friend asio::awaitable<Result<std::unique_ptr<MeasuringProbe>>> buildMeasuringProbe(FontLibrary&, MeasuringProbeOptions);
  MeasuringProbe(PageStyles styles, std::string_view language, double availableHeight, FontLoadReport report);

  PageStyles styles_;
  FontLoadReport report_;
  LineBreaker breaker_;
  PageModel page_;
  double availableHeight_;
  std::chrono::steady_clock::time_point lastYield_;
};

// Builds a probe for one layout run. From the snapshot's font-family list it takes the
// families the font manifest has (each with its regular upright faces, all unicode-range
// subsets); none → fails "no font face rule matched the font-family list: …". Then it
// opens one face file per family (up to retries + 1 attempts each); a family that fails
// every attempt is reported in the "init.load.done" progress record and left out, and the
// build still succeeds. Other files open on first use. When the typography hyphenates it waits for the
// book language's hyphenation dictionary (preloadHyphenation starts it earlier). `library` outlives the probe and is
// used only on the caller's thread while the probe lives.
asio::awaitable<Result<std::unique_ptr<MeasuringProbe>>> buildMeasuringProbe(FontLibrary& library,
                                                                             MeasuringProbeOptions options);

}  // namespace orlavin::measure
