#pragma once
// Bridge commands of reading aloud: speech.supported, speech.speak and speech.cancel.

#include <memory>

#include "core/app/command_context.h"
#include "core/speech/speech_service.h"

namespace orlavin {

void registerSpeechCommands(CommandContext& ctx, std::shared_ptr<speech::SpeechService> speech);

}  // namespace orlavin
