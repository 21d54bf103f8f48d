/*
 * Binds the three reading-aloud bridge commands to one speech service, which each handler keeps
 * alive through its captured shared pointer. speech.supported and speech.speak await the service's
 * asynchronous results and pass any error on unchanged, while speech.cancel runs synchronously and
 * answers null.
 */
#include "core/app/speech_commands.h"

#include "bridge/commands.gen.h"

namespace orlavin {

void registerSpeechCommands(CommandContext& ctx, std::shared_ptr<speech::SpeechService> speech) {
  using namespace bridge;
  ctx.dispatcher.on<cmd::SpeechSupported>([speech](cmd::SpeechSupported::Args) -> asio::awaitable<Result<bool>> {
    auto ask = speech->supported();
    co_return co_await std::move(ask);
  });
  ctx.dispatcher.on<cmd::SpeechSpeak>([speech](cmd::SpeechSpeak::Args a) -> asio::awaitable<Result<std::nullptr_t>> {
    auto speaking = speech->speak(std::move(a.text), std::move(a.language));
    Result<void> spoken = co_await std::move(speaking);
    if (!spoken) co_return spoken.takeError();
    co_return nullptr;
  });
  ctx.dispatcher.onSync<cmd::SpeechCancel>([speech](cmd::SpeechCancel::Args) -> Result<std::nullptr_t> {
    speech->cancel();
    return nullptr;
  });
}

}  // namespace orlavin
