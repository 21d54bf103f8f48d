/*
 * Builds a page-fit probe and answers, sentence by sentence, whether the candidate page still
 * fits. buildMeasuringProbe parses the snapshot's font shorthand, picks the manifest families it
 * names, and opens one face of each with retries. When the typography hyphenates, it waits for the
 * dictionary without blocking the loop, then derives body, heading and drop-cap PageStyles. The
 * probe owns those styles, a line breaker and a PageModel built on both, which relies on styles_
 * and breaker_ being declared before page_. appendAndCheck grows the model and compares its
 * height; reset and clear rebuild or empty it.
 */
#include "core/measure/measuring_probe.h"

#include <algorithm>
#include <cctype>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/base/json_text.h"
#include "core/log/log_facility.h"

namespace orlavin::measure {
namespace {

using nlohmann::json;

// Longest stretch of measuring before the probe lets the loop run other work.
constexpr auto kYieldEvery = std::chrono::milliseconds(4);
// Interval between checks of hyphenator readiness; between checks the coroutine sleeps on a timer,
// so the executor keeps running other handlers.
constexpr auto kDictionaryPoll = std::chrono::milliseconds(20);


// Lowercases byte by byte, and is used only for the logged "wanted" list; the unsigned char cast
// keeps bytes above 127 from reaching tolower as negative values.
std::string lowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Rebuilds a font-family list for messages: generic keywords stay bare and every other name is
// double-quoted, e.g. {"Bold Only", "Georgia", "serif"} gives "Bold Only", "Georgia", serif.
std::string joinFamilies(const std::vector<std::string>& families) {
  std::string out;
  for (const std::string& f : families) {
    if (!out.empty()) out += ", ";
    const bool generic = f == "serif" || f == "sans-serif" || f == "monospace" || f == "cursive" ||
                         f == "fantasy" || f == "system-ui";
    out += generic ? f : "\"" + f + "\"";
  }
  return out;
}

// The face opened at start-up to prove the family readable: the one drawing Latin "a", else the first.
const ManifestFace* representativeFace(const StackFamily& family) {
  for (const ManifestFace* face : family.faces)
    if (face->covers(U'a')) return face;
  return family.faces.front();
}

// Writes one log line of the form "[measuringProbe] progress <stage> <compact JSON>".
void logProgress(std::string_view stage, const json& data) {
  log::info("[measuringProbe] progress " + std::string(stage) + " " + dumpJson(data));
}

}  // namespace

// lastYield_ starts at construction, so the first yield in appendAndCheck comes at least
// kYieldEvery after the probe is built.
MeasuringProbe::MeasuringProbe(PageStyles styles, std::string_view language, double availableHeight,
                               FontLoadReport report)
    : styles_(std::move(styles)),
      report_(std::move(report)),
      breaker_(language),
      page_(styles_, breaker_),
      availableHeight_(availableHeight),
      lastYield_(std::chrono::steady_clock::now()) {}

MeasuringProbe::~MeasuringProbe() = default;

// The sentence stays on the page even when the result is true (overflow); a caller that rejects it
// must reset the probe with the sentences it keeps. The height is taken before any yield.
asio::awaitable<Result<bool>> MeasuringProbe::appendAndCheck(layout::ProbeSentence sentence) {
  page_.append(sentence.paragraphIdx, sentence.displayText);
  // Equal heights fit.
  const bool overflow = page_.height() > availableHeight_;
  const auto now = std::chrono::steady_clock::now();
  // Posting to the probe's own executor suspends the coroutine until handlers already queued have
  // run; this yield happens at most once per kYieldEvery.
  if (now - lastYield_ >= kYieldEvery) {
    auto executor = co_await asio::this_coro::executor;
    auto op = asio::post(executor, asio::use_awaitable);
    co_await std::move(op);
    // The clock restarts after resuming, so time spent waiting in the queue does not count toward
    // the next yield.
    lastYield_ = std::chrono::steady_clock::now();
  }
  co_return overflow;
}

// Replays the seed sentences in order, with no overflow check and no yield.
void MeasuringProbe::reset(std::vector<layout::ProbeSentence> seed) {
  page_.clear();
  for (const layout::ProbeSentence& s : seed) page_.append(s.paragraphIdx, s.displayText);
}

void MeasuringProbe::clear() { page_.clear(); }

asio::awaitable<Result<std::unique_ptr<MeasuringProbe>>> buildMeasuringProbe(FontLibrary& library,
                                                                             MeasuringProbeOptions options) {
  auto shorthand = parseFontShorthand(options.snapshot.font);
  if (!shorthand) co_return Error::of("[measuringProbe] " + shorthand.error().message);
  auto manifest = library.manifest();
  if (!manifest) co_return Error::of("[measuringProbe] " + manifest.error().message);

  // 1. The wanted families, then the manifest's regular faces of each.
  const std::string listText = joinFamilies(shorthand->families);
  // Only families the manifest has survive, in the order of the shorthand's list.
  std::vector<StackFamily> families = stackFamilies(**manifest, shorthand->families);
  if (families.empty()) {
    co_return Error::of("[measuringProbe] no font face rule matched the font-family list: " + listText);
  }
  {
    json wanted = json::array();
    for (const std::string& f : shorthand->families) wanted.push_back(lowerAscii(f));
    json taken = json::array();
    // Counts faces summed over all matched families, not families.
    std::size_t rules = 0;
    for (const StackFamily& f : families) {
      taken.push_back(f.family);
      rules += f.faces.size();
    }
    log::info("[measuringProbe] font faces selected " +
              dumpJson(json{{"count", rules}, {"fontFamily", listText}, {"wanted", wanted}, {"families", taken}}));
  }

  // 2. Open one face per family, with retries; a family that never opens is left out.
  auto executor = co_await asio::this_coro::executor;
  // Negative retries clamp to zero, so at least one attempt is made; the default of 3 retries
  // gives 4 attempts.
  const int attempts = std::max(0, options.fontLoad.retries) + 1;
  logProgress("init.load.start", json{{"count", families.size()}});
  json failures = json::array();
  FontLoadReport report;
  std::vector<StackFamily> loaded;
  for (StackFamily& family : families) {
    const ManifestFace* face = representativeFace(family);
    std::string lastReason;
    bool ok = false;
    for (int attempt = 0; attempt < attempts && !ok; ++attempt) {
      // Only success matters here; the opened face itself is discarded.
      auto opened = library.load(face->src, shorthand->weight);
      if (opened) {
        ok = true;
        break;
      }
      lastReason = opened.error().message;
      // Backoff grows linearly and never follows the last attempt: with 200 ms and 4 attempts the
      // waits are 200, 400 and 600 ms. A zero backoff skips the timer altogether.
      if (attempt + 1 < attempts && options.fontLoad.backoff.count() > 0) {
        asio::steady_timer timer(executor, options.fontLoad.backoff * (attempt + 1));
        auto wait = timer.async_wait(asio::use_awaitable);
        co_await std::move(wait);
      }
    }
    if (ok) {
      report.loaded.push_back(family.family);
      // Moving the family out leaves that entry of families empty; families is not read again
      // after this loop.
      loaded.push_back(std::move(family));
    } else {
      std::string reason =
          "font face failed after " + std::to_string(attempts) + " attempts: " + family.family + ": " + lastReason;
      failures.push_back(json{{"family", family.family}, {"reason", reason}});
      report.failures.emplace_back(family.family, std::move(reason));
    }
  }
  logProgress("init.load.done",
              json{{"loaded", loaded.size()}, {"failed", failures.size()}, {"failures", failures}});

  // 3. The page's styles.
  const LayoutSnapshot& snap = options.snapshot;
  const double size = shorthand->sizePx;
  // Precedence is the snapshot's line height, then the shorthand's, then kPageLineHeight × font
  // size; a value that is zero or negative counts as unset.
  const double lineHeight = snap.lineHeight > 0 ? snap.lineHeight
                            : shorthand->lineHeightPx > 0 ? shorthand->lineHeightPx
                                                          : kPageLineHeight * size;
  // typography must be non-null.
  const PageTypography& typography = *options.typography;
  const ParagraphTypography& para = typography.paragraph;
  const HeadingTypography& heading = typography.heading;
  const DropCapTypography& dropCap = typography.dropCap;

  PageStyles styles;
  // The stack is built only from families that opened; the stored pointer refers into library,
  // which must outlive the probe.
  styles.body.stack = &library.stack(loaded, shorthand->weight, false);
  styles.body.sizePx = size;
  styles.body.maxWidth = snap.maxWidth;
  styles.body.firstLineIndentPx = para.indentEm * size;
  styles.body.wordSpacingPx = para.wordSpacingPx;
  // Null when the typography does not hyphenate or the library has no hyphenator for the language.
  styles.body.hyphenator = para.hyphenate ? library.hyphenator(options.language) : nullptr;
  if (styles.body.hyphenator != nullptr && !styles.body.hyphenator->ready()) {
    // The dictionary loads on its own thread (seconds for German); the loop stays free.
    log::info("[measuringProbe] waiting for the hyphenation dictionary of \"" + options.language + "\"");
    // Polls until the dictionary is ready.
    while (!styles.body.hyphenator->ready()) {
      asio::steady_timer poll(executor, kDictionaryPoll);
      auto wait = poll.async_wait(asio::use_awaitable);
      co_await std::move(wait);
    }
  }
  styles.bodyLineHeightPx = lineHeight;
  styles.paragraphSpacingPx = paragraphSpacingPx();

  // Headings are drawn in the typography's own family list; of it we measure the families
  // the page ships. When it ships none (a heading face that is not bundled), the page falls
  // back to its own families, which is what we measure then.
  std::vector<StackFamily> headingFamilies = stackFamilies(**manifest, splitFontFamilies(heading.fontFamily));
  if (headingFamilies.empty()) headingFamilies = loaded;
  const double headingSize = heading.sizeFor(size);
  // Small caps are requested from the stack here; PageModel also lowercases the heading text when
  // headingLowerCase is set.
  styles.heading.stack = &library.stack(headingFamilies, heading.fontWeight, heading.smallCaps);
  styles.heading.sizePx = headingSize;
  styles.heading.letterSpacingPx = heading.letterSpacingEm * headingSize;
  styles.heading.maxWidth = snap.maxWidth;
  styles.headingLineHeightPx = heading.lineHeight * headingSize;
  styles.headingLowerCase = heading.smallCaps;
  styles.headingMarginTopPx = heading.marginTopPx;
  styles.headingMarginBottomPx = heading.marginBottomPx;

  styles.dropCaps = dropCap.present;
  styles.dropCap.stack = &library.stack(loaded, dropCap.fontWeight, false);
  styles.dropCap.sizePx = dropCap.fontSizeEm * size;
  // Example: 18 px body, fontSizeEm 3, lineHeight 1 and paddingTopEm 0.1 give 54 × 1.1 = 59.4 px,
  // which PageModel divides by the body line height to count the lines it narrows.
  styles.dropCapHeightPx = dropCap.fontSizeEm * size * (dropCap.lineHeight + dropCap.paddingTopEm);
  styles.dropCapPaddingRightPx = dropCap.paddingRightPx;

  // Uses new rather than make_unique because the constructor is private and reachable only through
  // this friend.
  co_return std::unique_ptr<MeasuringProbe>(new MeasuringProbe(std::move(styles), options.language, snap.availableHeight, std::move(report)));
}

}  // namespace orlavin::measure
