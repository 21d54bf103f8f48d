/*
 * Synthesises text into a sample buffer under the shared Synthesiser lock, and writes such a
 * buffer as a WAVE file with a 44-byte header.
 */
#include "core/speech/spoken_audio.h"

#include "core/speech/synthesiser.h"

namespace orlavin::speech {

namespace {

// WAVE numbers are little-endian whatever the machine.
void appendLe(std::string& out, std::uint32_t value, int bytes) {
  // Lowest byte first: the value 16 at 4 bytes appends 0x10, 0, 0, 0.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

Result<std::optional<SpokenAudio>> synthesiseToMemory(std::string_view text, std::string_view language) {
  auto& synth = Synthesiser::get();
  auto lock = synth.lock();
  if (!synth.start()) return Error::of(ErrorCode::Unavailable, "the speech synthesiser could not start");
  // A language nobody speaks gives an empty optional, not an error.
  if (synth.voices().empty() || !synth.useVoiceFor(language)) return std::optional<SpokenAudio>();
  SpokenAudio audio;
  audio.sampleRate = synth.sampleRate();
  // The sink accepts every piece, so the whole text is collected.
  const auto outcome = synth.synthesise(std::string(text), [&audio](std::span<const std::int16_t> samples) {
    audio.samples.insert(audio.samples.end(), samples.begin(), samples.end());
    return true;
  });
  if (outcome != Synthesiser::Outcome::Completed) {
    return Error::of(ErrorCode::Internal, "the speech synthesiser failed on the text");
  }
  return std::optional<SpokenAudio>(std::move(audio));
}

std::string wavFile(const SpokenAudio& audio) {
  constexpr std::uint32_t kChannels = 1;
  constexpr std::uint32_t kBitsPerSample = 16;
  const auto rate = static_cast<std::uint32_t>(audio.sampleRate);
  const auto dataBytes = static_cast<std::uint32_t>(audio.samples.size() * sizeof(std::int16_t));
  std::string out;
  out.reserve(44 + dataBytes);
  out += "RIFF";
  // Counts everything after the first 8 bytes: 36 header bytes plus the data, so 1000 samples give
  // 36 + 2000 = 2036.
  appendLe(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  appendLe(out, 16, 4);  // size of the format chunk
  appendLe(out, 1, 2);   // PCM
  appendLe(out, kChannels, 2);
  appendLe(out, rate, 4);
  // At 22050 Hz: 22050 * 1 * 16 / 8 = 44100 bytes a second.
  appendLe(out, rate * kChannels * kBitsPerSample / 8, 4);  // bytes a second
  appendLe(out, kChannels * kBitsPerSample / 8, 2);         // bytes a frame
  appendLe(out, kBitsPerSample, 2);
  out += "data";
  appendLe(out, dataBytes, 4);
  // The unsigned cast keeps the two's-complement bits, so -1 is written as 0xFF, 0xFF.
  for (std::int16_t sample : audio.samples) appendLe(out, static_cast<std::uint16_t>(sample), 2);
  return out;
}

}  // namespace orlavin::speech
