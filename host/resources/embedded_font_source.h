#pragma once
// The reading fonts for the core's measuring probe, read from the interface compiled into
// the executable: the very files the web view draws the pages with.

#include <string>
#include <string_view>

#include "core/measure/font_source.h"
#include "host/resources/resource_table.h"

namespace orlavin::host {

class EmbeddedFontSource final : public measure::FontSource {
 public:
  explicit EmbeddedFontSource(ResourceTable table) : table_(table) {}

  Result<std::string> read(std::string_view assetPath) const override {
    const ResourceEntry* entry = table_.find(assetPath);
    if (!entry) return Error::of("no embedded file " + std::string(assetPath));
    return table_.decompress(*entry);
  }

 private:
  ResourceTable table_;
};

}  // namespace orlavin::host
