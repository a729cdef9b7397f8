// Where the last run's compile or runtime error happened, read from the runner.
//
// The runner reports the place of its last error (the unit, empty for the main script, and the
// line and column from 1) once it keeps them; until then no place is known and the editor marks
// nothing. This adapter is the one spot that asks.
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

template <typename Runner>
std::optional<ScriptErrorPlace> LastErrorPlaceOf(const Runner& runner) {
    if constexpr (requires { runner.LastErrorLocation(); }) {
        const auto location = runner.LastErrorLocation();
        if (!location) return std::nullopt;
        return ScriptErrorPlace{location->unit, location->line, location->column};
    } else {
        return std::nullopt;
    }
}

}  // namespace kolvane
