#pragma once
// The vocabulary screens' commands: the per-book summary (vocabulary.summary), one book's
// entries grouped by part of speech (vocabulary.bookPage), deleting an entry
// (vocabulary.delete) and the Anki deck of a book's or a language's words
// (vocabulary.exportAnki). The reader's own vocabulary commands belong to the reading session
// (reader_commands.h).

#include "core/app/command_context.h"

namespace orlavin {

void registerVocabularyCommands(CommandContext& ctx);

}  // namespace orlavin
