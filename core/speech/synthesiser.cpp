#include "core/speech/synthesiser.h"

#include <espeak-ng/speak_lib.h>

#include <cmath>

#include "core/base/json.h"
#include "core/log/log_facility.h"

namespace orlavin::speech {

namespace {

// The sink of the utterance being synthesised on this thread: espeak-ng calls back on the
// thread that called espeak_Synth.
struct Utterance {
  const Synthesiser::Sink* sink = nullptr;
  bool stopped = false;
};
thread_local Utterance* speaking = nullptr;

int onSamples(short* samples, int count, espeak_EVENT*) {
  Utterance* u = speaking;
  if (!u || u->stopped) return 1;
  if (samples && count > 0) {
    if (!(*u->sink)(std::span<const std::int16_t>(samples, static_cast<std::size_t>(count)))) {
      u->stopped = true;
      return 1;
    }
  }
  return 0;
}

// A voice's languages come as (priority byte, text, NUL) pairs up to a zero byte; the first is
// its own tag.
std::string firstTag(const char* languages) {
  if (!languages || !*languages) return {};
  return std::string(languages + 1);
}

}  // namespace

Synthesiser& Synthesiser::get() {
  static Synthesiser* instance = new Synthesiser();  // never destroyed: threads may use it at exit
  return *instance;
}

bool Synthesiser::start() {
  if (started_) return sampleRate_ > 0;
  started_ = true;
  sampleRate_ = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
  if (sampleRate_ <= 0) {
    log::warn("[tts] the speech synthesiser could not start");
    sampleRate_ = 0;
    return false;
  }
  espeak_SetSynthCallback(onSamples);
  if (const espeak_VOICE** list = espeak_ListVoices(nullptr)) {
    for (int i = 0; list[i]; ++i) {
      voices_.push_back({list[i]->name ? list[i]->name : "", list[i]->identifier ? list[i]->identifier : "",
                         firstTag(list[i]->languages)});
    }
  }
  log::info("[tts] synthesiser ready " + nlohmann::json{{"voices", voices_.size()}, {"sampleRate", sampleRate_}}.dump());
  return true;
}

bool Synthesiser::useVoiceFor(std::string_view language) {
  const auto voice = resolveVoice(language, voices_);
  espeak_ERROR chosen = EE_INTERNAL_ERROR;
  if (voice) chosen = espeak_SetVoiceByName(voice->identifier.c_str());
  if (chosen != EE_OK) {
    // No voice of its own: the synthesiser picks one by the language tag ("zh" is read by the
    // Mandarin voice, whose own tag is "cmn"), and refuses a language it has nothing for.
    const std::string tag = speechTag(language);
    espeak_VOICE wanted{};
    wanted.languages = tag.c_str();
    chosen = espeak_SetVoiceByProperties(&wanted);
    if (chosen != EE_OK) return false;
  }
  espeak_SetParameter(espeakRATE, static_cast<int>(std::lround(kNormalWordsPerMinute * kSpeechRate)), 0);
  espeak_SetParameter(espeakPITCH, kNormalPitch, 0);
  return true;
}

Synthesiser::Outcome Synthesiser::synthesise(const std::string& text, const Sink& sink) {
  Utterance u{&sink, false};
  speaking = &u;
  const espeak_ERROR synthesised =
      espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  speaking = nullptr;
  if (u.stopped) return Outcome::Stopped;
  return synthesised == EE_OK ? Outcome::Completed : Outcome::Failed;
}

}  // namespace orlavin::speech
