#pragma once

#include <optional>
#include <string_view>

namespace zorvale {

// Which model turns elevations into temperatures (--model): the banded model, in which the band
// holding a cell (or the rate carried from the last band cell) sets one rate for the whole
// height between station and cell, or the layered model (layered_model.h).
enum class ModelKind { Banded, Layered };

inline std::optional<ModelKind> ParseModelKind(std::string_view text) {
    if (text == "banded") return ModelKind::Banded;
    if (text == "layered") return ModelKind::Layered;
    return std::nullopt;
}

inline std::string_view ModelKindName(ModelKind kind) {
    return kind == ModelKind::Layered ? "layered" : "banded";
}

}  // namespace zorvale
