#pragma once
// The bridge records the command groups answer with and publish, made from the domain's own
// records. Every field crossing the bridge is one the catalogue declares: the generated
// records are the only way out, so the interface and the core cannot disagree on a name.

#include <string>
#include <vector>

#include "core/api/books_api.h"
#include "core/api/catalog_api.h"
#include "core/base/result.h"
#include "bridge/commands.gen.h"
#include "core/layout/reader_state.h"
#include "core/text/paragraphs.h"
#include "core/text/toc_types.h"

namespace orlavin::records {

// The changed fields of one reader.changed event (text as UTF-8, offsets in UTF-16 units; a
// field that changed to nothing is given as null). A page always comes with its paragraphs.
bridge::ReaderChanges readerChanges(const layout::ReaderState& state, layout::ReaderFields changed);

// Paragraphs as the page renderer takes them (the page-render probe and the page shown).
std::vector<bridge::ClassifiedParagraph> classifiedParagraphs(const std::vector<text::ClassifiedParagraph>& paragraphs);

// A book's details without its text.
bridge::BookDetails bookDetails(const api::Book& book);

std::vector<bridge::StoredTocEntry> storedToc(const std::vector<text::BookTocEntry>& toc);

bridge::ShelfPage shelfPage(const api::ShelfPage& page);
bridge::CatalogPage catalogPage(const api::CatalogPage& page);
api::CatalogBook catalogBook(const bridge::CatalogBook& book);

// Reading preferences are stored as the interface saved them, by any earlier version too. A
// value of the wrong kind is read as absent (size, fonts) or as null (texture, colours), as
// if the field had never been set; the interface applies its own ranges on top.
bridge::ReadingPrefs readingPrefs(const nlohmann::json& stored);

// The given fields of a metadata edit; a null author or ISBN clears it (the cloud clears a
// field sent empty).
api::MetadataUpdate metadataUpdate(std::string bookId, const bridge::MetadataChanges& changes);

}  // namespace orlavin::records
