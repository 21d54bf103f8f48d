/*
 * Tests voice choice, the speech service and synthesis into memory against the installed espeak-ng
 * voices. Rig pairs an io_context with a SpeechService whose output is a MemoryOutput, which
 * records what it was given into a shared Heard log. spawn starts an awaitable on the loop, and
 * runUntil drives the loop one handler at a time until a condition holds. MemoryOutput can sleep
 * per chunk so that a cancel lands in the middle of an utterance, or fail every play. The WAVE
 * test reads header fields back at fixed byte offsets with le.
 */
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <mutex>
#include <thread>

#include "core/speech/speech_service.h"
#include "core/speech/spoken_audio.h"

namespace orlavin::speech {
namespace {

// What reached the sound output, utterance by utterance.
struct Heard {
  // Guards events and also samples and sampleRate, which MemoryOutput::play updates under it
  // directly.
  std::mutex mutex;
  std::vector<std::string> events;  // "samples", "finish", "flush", in order (runs of samples merged)
  std::size_t samples = 0;
  int sampleRate = 0;

  void add(const std::string& event) {
    std::lock_guard lock(mutex);
    // Merging runs makes the log show an utterance's shape: two whole utterances give samples,
    // finish, samples, finish however many pieces each had.
    if (event == "samples" && !events.empty() && events.back() == "samples") return;
    events.push_back(event);
  }
  // Returns a copy so callers compare it without holding the lock while the speech thread adds
  // more.
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex);
    return events;
  }
};

class MemoryOutput final : public AudioOutput {
 public:
  MemoryOutput(std::shared_ptr<Heard> heard, std::chrono::milliseconds perChunk, bool failing)
      : heard_(std::move(heard)), perChunk_(perChunk), failing_(failing) {}
  Result<void> play(std::span<const std::int16_t> samples, int sampleRate) override {
    // Fails before recording anything, so a failing output leaves Heard empty.
    if (failing_) return Error::of(ErrorCode::Unavailable, "no sound output: Connection refused");
    {
      std::lock_guard lock(heard_->mutex);
      heard_->samples += samples.size();
      heard_->sampleRate = sampleRate;
    }
    heard_->add("samples");
    std::this_thread::sleep_for(perChunk_);  // a device plays in real time
    return success();
  }
  void finish() override { heard_->add("finish"); }
  void flush() override { heard_->add("flush"); }

 private:
  std::shared_ptr<Heard> heard_;
  std::chrono::milliseconds perChunk_;
  bool failing_;
};

// heard is declared before service, so the factory captures a pointer that already exists; service
// is destroyed first, joining the speech thread while loop and heard still exist.
struct Rig {
  asio::io_context loop;
  std::shared_ptr<Heard> heard = std::make_shared<Heard>();
  SpeechService service;

  explicit Rig(std::chrono::milliseconds perChunk = std::chrono::milliseconds(0), bool failing = false)
      : service(loop.get_executor(), [heard = heard, perChunk, failing] {
          return std::make_unique<MemoryOutput>(heard, perChunk, failing);
        }) {}

  template <class T>
  std::shared_ptr<std::optional<T>> spawn(asio::awaitable<T> task) {
    // The result lands in a shared optional that outlives the detached coroutine; empty means not
    // finished yet.
    auto out = std::make_shared<std::optional<T>>();
    asio::co_spawn(loop, [out, task = std::move(task)]() mutable -> asio::awaitable<void> {
      out->emplace(co_await std::move(task));
    }, asio::detached);
    return out;
  }
  template <class Pred>
  void runUntil(Pred done) {
    // An io_context that ran out of work stays stopped until restarted, and earlier runs of the
    // same Rig leave it that way.
    loop.restart();
    while (!done()) {
      // run_one_for returns 0 when no handler ran within 20 seconds, which is reported as a hang
      // instead of waiting forever.
      if (loop.run_one_for(std::chrono::seconds(20)) == 0) throw std::runtime_error("nothing happened for 20 s");
    }
  }
  template <class T>
  T run(asio::awaitable<T> task) {
    auto out = spawn(std::move(task));
    runUntil([&] { return out->has_value(); });
    return std::move(**out);
  }
};

TEST(SpeechVoice, TagsAndTheVoiceChosenForALanguage) {
  const std::vector<Voice> installed = {
      {"German", "gmw/de", "de"},
      {"English (Caribbean)", "gmw/en-029", "en-029"},
      {"English (America)", "gmw/en-US", "en-us"},
      {"French (Belgium)", "roa/fr-BE", "fr-be"},
      {"French (France)", "roa/fr", "fr-fr"},
  };
  struct Case {
    std::string language, tag;
    std::optional<std::string> voice;
  };
  // Cases: de becomes de-DE and matches gmw/de's tag case aside; ja finds no tag or prefix match;
  // an empty language gives no voice because its prefix is empty.
  for (const auto& c : std::vector<Case>{
           {"de", "de-DE", "gmw/de"},
           {"en", "en-US", "gmw/en-US"},  // its own tag before the first English voice
           {"fr", "fr", "roa/fr-BE"},     // the first voice whose tag begins with "fr"
           {"ja", "ja", std::nullopt},
           {"", "", std::nullopt},
       }) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(speechTag(c.language), c.tag);
    const auto voice = resolveVoice(c.language, installed);
    EXPECT_EQ(voice ? std::optional(voice->identifier) : std::nullopt, c.voice);
  }
  // Case differs on both sides: the prefix fr matches FR-CA once both are lowered.
  EXPECT_EQ(resolveVoice("fr", {{"Custom", "x/FR-ca", "FR-CA"}})->identifier, "x/FR-ca");
}

// Depends on the voices installed with espeak-ng on the machine running it.
TEST(SpeechService, TheInstalledVoicesSpeakFrenchAndGerman) {
  Rig rig;
  ASSERT_TRUE(rig.run(rig.service.supported()));
  const auto voices = rig.run(rig.service.voices());
  const auto french = resolveVoice("fr", voices);
  ASSERT_TRUE(french);
  EXPECT_TRUE(french->tag.starts_with("fr"));
  for (const auto& v : voices) {
    if (v.tag.starts_with("fr")) {
      EXPECT_EQ(v.identifier, french->identifier) << "the first French voice is chosen";
      break;
    }
  }
  EXPECT_TRUE(resolveVoice("de", voices));
}

TEST(SpeechService, SpeaksIntoTheOutputAndWaitsForItToBeHeard) {
  Rig rig;
  const auto spoken = rig.run(rig.service.speak("Bonjour tout le monde.", "fr"));
  ASSERT_TRUE(spoken.ok()) << spoken.error().message;
  // One run of samples then finish: an utterance that runs to its end is not flushed.
  EXPECT_EQ(rig.heard->seen(), (std::vector<std::string>{"samples", "finish"}));
  // About a second and a half of speech at the synthesiser's rate.
  EXPECT_GT(rig.heard->samples, static_cast<std::size_t>(rig.heard->sampleRate / 2));
}

TEST(SpeechService, UtterancesQueueAndACancelStopsThemAll) {
  Rig queued;
  auto first = queued.spawn(queued.service.speak("Eins.", "de"));
  auto second = queued.spawn(queued.service.speak("Zwei.", "de"));
  queued.runUntil([&] { return first->has_value() && second->has_value(); });
  EXPECT_TRUE((*first)->ok() && (*second)->ok());
  // The second utterance's samples come after the first one's finish, so the two did not overlap.
  EXPECT_EQ(queued.heard->seen(), (std::vector<std::string>{"samples", "finish", "samples", "finish"}));

  // At 20 ms a chunk the long sentence is still speaking when the cancel arrives.
  Rig stopped(std::chrono::milliseconds(20));
  auto speaking = stopped.spawn(stopped.service.speak("Ein langer Satz, der eine ganze Weile dauert.", "de"));
  auto waiting = stopped.spawn(stopped.service.speak("Noch einer.", "de"));
  stopped.loop.restart();
  // poll runs the ready handlers, so both speak calls record their ticket and post their jobs
  // before the cancel.
  stopped.loop.poll();  // both utterances are asked for
  while (stopped.heard->seen().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Issued only after the first samples were heard, so the first utterance is mid-speech.
  stopped.service.cancel();
  stopped.runUntil([&] { return speaking->has_value() && waiting->has_value(); });
  EXPECT_TRUE((*speaking)->ok() && (*waiting)->ok()) << "a cancelled utterance ends as heard";
  // Only the first utterance reached the output, ending with flush instead of finish; the queued
  // one was dropped before any samples.
  EXPECT_EQ(stopped.heard->seen(), (std::vector<std::string>{"samples", "flush"}));

  // Speech asked for after the cancel is heard again.
  EXPECT_TRUE(stopped.run(stopped.service.speak("Drei.", "de")).ok());
  // This speak recorded the counter after the cancel, so its ticket matches and it runs to finish.
  EXPECT_EQ(stopped.heard->seen().back(), "finish");
}

TEST(SpeechService, AnOutputThatCannotPlayFailsTheUtterance) {
  Rig rig(std::chrono::milliseconds(0), true);
  const auto spoken = rig.run(rig.service.speak("Hallo.", "de"));
  ASSERT_FALSE(spoken.ok());
  EXPECT_EQ(spoken.error().code, ErrorCode::Unavailable);
  // A play failure belongs to that utterance; the synthesiser's state is unaffected.
  EXPECT_TRUE(rig.run(rig.service.supported())) << "the synthesiser itself still works";
}

// Little-endian numbers of a WAVE header.
std::uint32_t le(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  // Reads from the highest byte down, shifting each earlier one left: bytes 0x10 then 0x27 at
  // width 2 give 0x2710, which is 10000.
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

TEST(SpokenAudio, AWordSpokenIntoMemoryMakesAWaveFileAndALanguageWithoutVoiceMakesNone) {
  auto spoken = synthesiseToMemory("Haus", "de");
  ASSERT_TRUE(spoken.ok()) << spoken.error().message;
  ASSERT_TRUE(spoken->has_value());
  const SpokenAudio& audio = **spoken;
  EXPECT_GT(audio.samples.size(), static_cast<std::size_t>(audio.sampleRate / 10)) << "a tenth of a second at least";

  const std::string wav = wavFile(audio);
  // 44 header bytes plus two bytes for each 16-bit sample.
  ASSERT_EQ(wav.size(), 44 + audio.samples.size() * 2);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // The RIFF size counts everything after the tag and the size field themselves, the first 8
  // bytes.
  EXPECT_EQ(le(wav, 4, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le(wav, 20, 2), 1u) << "PCM";
  EXPECT_EQ(le(wav, 22, 2), 1u) << "one channel";
  EXPECT_EQ(le(wav, 24, 4), static_cast<std::uint32_t>(audio.sampleRate));
  // Bytes a second for mono 16-bit audio: the rate times 2.
  EXPECT_EQ(le(wav, 28, 4), static_cast<std::uint32_t>(audio.sampleRate) * 2);
  EXPECT_EQ(le(wav, 34, 2), 16u);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(le(wav, 40, 4), audio.samples.size() * 2);
  // The cast back to int16_t restores the sign of the first sample.
  EXPECT_EQ(static_cast<std::int16_t>(le(wav, 44, 2)), audio.samples[0]);

  // Chinese has no voice of that tag; the synthesiser's Mandarin voice reads it.
  auto chinese = synthesiseToMemory("猫", "zh");
  ASSERT_TRUE(chinese.ok());
  // zh has no installed voice by tag, so useVoiceFor falls back to the synthesiser's choice by
  // speech tag.
  EXPECT_TRUE(chinese->has_value());
  // Yoruba has no voice at all: no audio, and no failure.
  auto yoruba = synthesiseToMemory("ológbò", "yo");
  ASSERT_TRUE(yoruba.ok()) << yoruba.error().message;
  // No voice is a successful result holding nothing, not an error.
  EXPECT_FALSE(yoruba->has_value());
}

TEST(SpokenAudio, SynthesisIntoMemoryTakesTurnsWithTheServiceSpeaking) {
  // The service speaks German while French is synthesised into memory on another thread: the
  // one synthesiser serves both, one utterance at a time.
  Rig rig(std::chrono::milliseconds(2));
  auto speaking = rig.spawn(rig.service.speak("Guten Morgen, wie geht es dir heute?", "de"));
  std::optional<Result<std::optional<SpokenAudio>>> french;
  // synthesiseToMemory takes the same synthesiser lock, so it waits for or delays the service's
  // utterance; both must still complete.
  std::thread other([&] { french.emplace(synthesiseToMemory("Bonjour", "fr")); });
  rig.runUntil([&] { return speaking->has_value(); });
  other.join();
  EXPECT_TRUE((*speaking)->ok());
  ASSERT_TRUE(french && french->ok() && (*french)->has_value());
  // Memory synthesis never reaches the service's output: still one run of samples and one finish.
  EXPECT_EQ(rig.heard->seen(), (std::vector<std::string>{"samples", "finish"}));
}

}  // namespace
}  // namespace orlavin::speech
