/*
 * Turns unit names and the station's elevation text into values the model can use, and words the
 * warning for a DEM that may be in feet. The option's value and a raster's declared unit both end
 * as the same enum, which then selects the conversion in CellElevationInMetres. Nothing here keeps
 * state, and a name that is not recognised gives none rather than a default.
 */
#include "calc/model/elevation_unit.h"

#include <array>
#include <charconv>
#include <cmath>

#include "calc/numbers/answers.h"
#include "calc/numbers/csv_rows.h"
#include "calc/numbers/number_form.h"
#include "calc/numbers/number_parse.h"
#include "calc/numbers/single_precision.h"

namespace zorvale {

// US survey feet cannot be chosen here; only a raster's declared unit gives them.
std::optional<ElevationUnit> ParseElevationUnit(std::string_view text) {
    if (text == "m") return ElevationUnit::Metre;
    if (text == "ft") return ElevationUnit::Foot;
    return std::nullopt;
}

std::optional<ElevationUnit> RasterUnitType(std::string_view unitType) {
    const std::string_view unit = TrimBlanks(unitType);
    for (std::string_view name : {"m", "metre", "meter", "metres", "meters"}) {
        if (SameName(unit, name)) return ElevationUnit::Metre;
    }
    for (std::string_view name : {"ft", "foot", "feet", "international foot", "international feet",
                                  "foot_international", "ft_international"}) {
        if (SameName(unit, name)) return ElevationUnit::Foot;
    }
    // Kept apart from the foot above because the two differ by about 6 mm at 10000 ft.
    for (std::string_view name :
         {"US survey foot", "US survey feet", "US_survey_foot", "survey foot", "foot_us", "feet_us",
          "ft_us", "ft-us", "us-ft", "us_ft", "US ft", "US foot", "US feet", "foot (US survey)"}) {
        if (SameName(unit, name)) return ElevationUnit::UsSurveyFoot;
    }
    return std::nullopt;
}

std::string_view UnitName(ElevationUnit unit) {
    switch (unit) {
        case ElevationUnit::Foot:
            return "feet";
        case ElevationUnit::UsSurveyFoot:
            return "US survey feet";
        case ElevationUnit::Metre:
            break;
    }
    return "metres";
}

std::optional<float> ParseAnchorElevationIn(std::string_view text, ElevationUnit unit) {
    if (unit == ElevationUnit::Metre) return ParseAnchorElevation(text);
    const auto feet = ParseAnchorTemperature(text);  // the same reading: to a finite double
    if (!feet) return std::nullopt;
    const float metres = ToSingle(CellElevationInMetres(*feet, unit));
    // The range is tested on the metres, not the feet: 1e39 ft is 3.048e38 m and still fits a
    // single, while 1e40 ft becomes infinite and gives none.
    if (std::isinf(metres)) return std::nullopt;
    return metres;
}

std::string FeetWarning(std::string_view demName, double highestMetres) {
    // To a tenth of a metre, as a height is said (13743.4 m, not every digit of a conversion
    // from feet), whatever the locale; a whole number without its ".0".
    std::array<char, 64> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), highestMetres,
                                   std::chars_format::fixed, 1);
    std::string highest(text.data(), end.ptr);
    // Done after rounding, so 9999.96 becomes "10000.0" and then "10000".
    if (highest.ends_with(".0")) highest.resize(highest.size() - 2);
    return "warning: " + std::string(demName) + ": the highest cell is " + highest +
           " m, higher than any land on earth; are its elevations in feet? (--elevation-unit ft)";
}

}  // namespace zorvale
