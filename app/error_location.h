// Where the last run's compile or runtime error happened, read from the runner in the form the
// editor's mark takes.
#pragma once

#include <optional>
#include <string>

#include "runner/kolvane_runner.h"

namespace kolvane {

struct ScriptErrorPlace {
    std::u16string unit;  // empty: the main script
    int line = 0;         // from 1
    int column = 0;       // from 1, in UTF-16 code units
};

// The place of the error that ended [runner]'s run; nothing when it ended without one or the
// place is unknown. Call after the end notification has been sent.
inline std::optional<ScriptErrorPlace> LastErrorPlaceOf(const TKolvane& runner) {
    const std::optional<TKolvane::ErrorLocation> location = runner.LastErrorLocation();
    if (!location || location->line <= 0) return std::nullopt;
    return ScriptErrorPlace{location->unit, location->line, location->column};
}

}  // namespace kolvane
