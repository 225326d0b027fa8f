#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvale {

// The unit of a DEM's elevations (--elevation-unit, or the unit a raster declares). The model
// works in metres: elevations in feet are converted before the model sees them, the cells and
// the station's elevation alike. The US survey foot (1200/3937 m), in which US DEMs give NAVD88
// heights, is two millionths longer than the foot (0.3048 m) and is converted as itself.
enum class ElevationUnit { Metre, Foot, UsSurveyFoot };

// The option's value: "m" or "ft".
std::optional<ElevationUnit> ParseElevationUnit(std::string_view text);

// The unit a raster band declares (GDAL's unit type), without regard to case or blanks around
// it: "m", "metre", "meter", "metres", "meters" are metres; "ft", "foot", "feet",
// "international foot" are feet; "US survey foot", "foot_us", "ft-us" and the other spellings
// GDAL and the formats it reads give are US survey feet. None for anything else (an empty unit
// type included), which leaves the unit to the option.
std::optional<ElevationUnit> RasterUnitType(std::string_view unitType);

// Feet to metres: (feet x 3048) / 10000, two double operations. The foot is exactly 0.3048 m,
// a factor a double cannot hold; multiplying by the whole 3048 first is exact for any value of
// up to 41 significant bits (every single-precision value, every elevation of a few decimals
// as a grid holds it), and the one division then gives the double nearest to the exact
// product. 1250 ft is 381 m exactly, 625 ft 190.5 m.
inline double FeetToMetres(double feet) {
    return (feet * 3048.0) / 10000.0;
}

// US survey feet to metres: (feet x 1200) / 3937, exact in the same way as FeetToMetres (1200
// takes 11 bits). 3937 US survey feet are 1200 m exactly.
inline double UsSurveyFeetToMetres(double feet) {
    return (feet * 1200.0) / 3937.0;
}

// A cell's elevation in metres. The caller tests for no-data first: a no-data cell keeps its
// value, unconverted, whatever the unit.
inline double CellElevationInMetres(double elevation, ElevationUnit unit) {
    switch (unit) {
        case ElevationUnit::Foot:
            return FeetToMetres(elevation);
        case ElevationUnit::UsSurveyFoot:
            return UsSurveyFeetToMetres(elevation);
        case ElevationUnit::Metre:
            break;
    }
    return elevation;
}

// The station's elevation in metres, from the text of --anchor-elevation (or a station file's
// elevation field): in feet the text is read to double, converted in double, and only the
// metres are rounded to single, once, as the model holds the station's elevation; in metres it
// is read as it always has been (ParseAnchorElevation). None for text that is not a number or
// whose metres lie beyond single precision.
std::optional<float> ParseAnchorElevationIn(std::string_view text, ElevationUnit unit);

// A DEM whose highest cell (in metres, after any conversion) lies above this may be in feet:
// no land on earth is higher.
inline constexpr double kHighestLikelyMetres = 9000.0;

inline bool MayBeInFeet(double highestMetres) {
    return highestMetres > kHighestLikelyMetres;
}

// The unit's name in a sentence: "metres", "feet", "US survey feet".
std::string_view UnitName(ElevationUnit unit);

// The one-line warning for such a DEM; the run still succeeds.
std::string FeetWarning(std::string_view demName, double highestMetres);

}  // namespace zorvale
