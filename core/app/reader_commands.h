#pragma once
// The reading session behind the `reader.*` bridge commands: one open book at a time, its
// pagination and navigation (a ReaderController), the probes its layout runs measure with,
// and the events that keep the interface's reader store in step.
//
// Probes: raw content longer than 210,000 units is measured in the core from the reading
// fonts' own files; shorter books ask the interface to draw the candidate pages into the
// reader's hidden probe area (event `reader.probe`, answered by `reader.probeResult`), a
// page's candidate sentences at once.

#include <memory>

#include "core/api/books_api.h"
#include "core/app/command_context.h"
#include "core/layout/reader_controller.h"
#include "core/measure/font_source.h"

namespace orlavin {

// Candidates the page-render probe sends per request at most: a few pages' worth, so that a
// page costs one round trip. The environment variable ORLAVIN_PAGE_RENDER_BATCH lowers it
// (1 = one request per sentence, the reference the batched answers are compared with).
inline constexpr int kPageRenderBatch = 256;

struct ReaderCommandsOptions {
  // The interface's font files for the measuring probe; without them long books fail to lay
  // out with a clear error rather than with wrong pages.
  std::shared_ptr<const measure::FontSource> fonts;
  int pageRenderBatch = kPageRenderBatch;
};

// Books load through the offline-first books repository, positions are saved through it and
// each pagination run attaches the search service (all three handed over by `ctx`). When the
// application ends, the open book's pending position is saved (a `beforeExit` hook).
void registerReaderCommands(CommandContext& ctx, ReaderCommandsOptions options);

}  // namespace orlavin
