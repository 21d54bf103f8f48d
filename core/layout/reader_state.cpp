/*
 * Gives each pagination state its lowercase name; a value outside the three enumerators yields an
 * empty string.
 */
#include "core/layout/reader_state.h"

namespace orlavin::layout {

std::string_view paginationStateName(PaginationState state) {
  switch (state) {
    case PaginationState::Idle: return "idle";
    case PaginationState::Building: return "building";
    case PaginationState::Ready: return "ready";
  }
  return "";
}

}  // namespace orlavin::layout
