#pragma once
// The reading session behind the `reader.*` bridge commands: one open book at a time, its
// pagination and navigation (a ReaderController), the probes its layout runs measure with,
// and the events that keep the interface's reader store in step.
//
// Probes: raw content longer than 210,000 units is measured in the core from the reading
// fonts' own files; shorter books ask the interface to draw each candidate page into the
// reader's hidden probe area (event `reader.probe`, answered by `reader.probeResult`).

#include <memory>

#include "core/api/books_api.h"
#include "core/app/command_context.h"
#include "core/layout/reader_controller.h"
#include "core/measure/font_source.h"

namespace orlavin {

struct ReaderCommandsOptions {
  // The interface's font files for the measuring probe; without them long books fail to lay
  // out with a clear error rather than with wrong pages.
  std::shared_ptr<const measure::FontSource> fonts;
};

// Books load through the offline-first books repository, positions are saved through it and
// each pagination run attaches the search service (all three handed over by `ctx`). When the
// application ends, the open book's pending position is saved (a `beforeExit` hook).
void registerReaderCommands(CommandContext& ctx, ReaderCommandsOptions options);

}  // namespace orlavin
