// Positions and numbers as the command line and the target files write them: right ascension as
// H:M:S or decimal hours, declination as [+|-]D:M:S or decimal degrees, each part within the
// range of the filters dialog's field for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarnak {

// A plain decimal number (digits, at most one ".", an optional leading minus), filling the whole
// text, within [low, high]. `what` names the value in the error message, e.g. "--ra1 (hours)".
std::optional<double> ParseNumber(std::string_view text, double low, double high,
                                  std::string_view what, std::string& error);

// Right ascension in decimal hours, from H:M:S (0-24 h, 0-59 m, 0-59.99 s; h + m/60 + s/3600)
// or decimal hours (0 to 24).
std::optional<double> ParseRightAscension(std::string_view text, std::string_view what,
                                          std::string& error);

// Declination in decimal degrees, from [+|-]D:M:S (0-90 deg, 0-59', 0-59.99"; |d| + m/60 +
// s/3600, negated after a minus) or decimal degrees (-90 to 90, an optional leading plus).
std::optional<double> ParseDeclination(std::string_view text, std::string_view what,
                                       std::string& error);

// A magnitude of the band, -2 to 99.9 (the faintest a record holds).
std::optional<double> ParseMagnitude(std::string_view text, std::string_view what,
                                     std::string& error);

}  // namespace zarnak
