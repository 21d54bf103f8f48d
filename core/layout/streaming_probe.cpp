#include "core/layout/streaming_probe.h"

namespace orlavin::layout {}  // namespace orlavin::layout
