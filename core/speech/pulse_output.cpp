/*
 * Plays speech through a PulseAudio simple-API stream that is opened on the first play and
 * reopened after the sample rate changes or a write fails. PulseOutput keeps that one stream and
 * its rate; play writes with blocking calls, finish drains and flush discards what the server
 * still holds, and both do nothing while no stream is open.
 */
#include <pulse/error.h>
#include <pulse/simple.h>

#include <string>

#include "core/speech/audio_output.h"

namespace orlavin::speech {

namespace {

// About a tenth of a second in the server's buffer: a stop is heard at once, and writes pace
// themselves with what is heard.
constexpr double kBufferSeconds = 0.1;

class PulseOutput final : public AudioOutput {
 public:
  ~PulseOutput() override { close(); }

  Result<void> play(std::span<const std::int16_t> samples, int sampleRate) override {
    // A stream is opened for one rate, so a different rate closes it and the code below opens a
    // new one.
    if (stream_ && rate_ != sampleRate) close();
    if (!stream_) {
      pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(sampleRate), 1};
      pa_buffer_attr buffer{};
      buffer.maxlength = static_cast<std::uint32_t>(-1);
      // Target length in bytes: at 22 050 Hz, 2 205 samples of 2 bytes make 4 410 bytes; each
      // field set to (uint32)-1 leaves its value to the server.
      buffer.tlength = static_cast<std::uint32_t>(sampleRate * kBufferSeconds) * sizeof(std::int16_t);
      buffer.prebuf = static_cast<std::uint32_t>(-1);
      buffer.minreq = static_cast<std::uint32_t>(-1);
      buffer.fragsize = static_cast<std::uint32_t>(-1);
      int error = 0;
      stream_ = pa_simple_new(nullptr, "Orlavin", PA_STREAM_PLAYBACK, nullptr, "speech", &format, nullptr, &buffer, &error);
      if (!stream_) return Error::of(ErrorCode::Unavailable, std::string("no sound output: ") + pa_strerror(error));
      rate_ = sampleRate;
    }
    int error = 0;
    if (pa_simple_write(stream_, samples.data(), samples.size_bytes(), &error) < 0) {
      // Closing after a failed write makes the next play open a fresh connection.
      close();
      return Error::of(ErrorCode::Unavailable, std::string("sound output failed: ") + pa_strerror(error));
    }
    return success();
  }

  void finish() override {
    if (stream_) pa_simple_drain(stream_, nullptr);
  }

  void flush() override {
    if (stream_) pa_simple_flush(stream_, nullptr);
  }

 private:
  // Clears the pointer after freeing, so calling close again, or from the destructor, does
  // nothing.
  void close() {
    if (stream_) pa_simple_free(stream_);
    stream_ = nullptr;
  }

  pa_simple* stream_ = nullptr;
  int rate_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> makeDesktopAudioOutput() { return std::make_unique<PulseOutput>(); }

}  // namespace orlavin::speech
