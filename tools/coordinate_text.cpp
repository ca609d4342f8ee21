#include "tools/coordinate_text.h"

#include <charconv>
#include <vector>

#include "catalog/query_window.h"
#include "catalog/zone_files.h"

namespace zarnak {

namespace {

std::string Shown(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

// One part of a sexagesimal value or a magnitude, within the range of the filters dialog's
// field for it. The fields of corner 1 give the ranges of h, m, s and of degrees, arcminutes,
// arcseconds, and the maximum magnitude's field that of a magnitude.
constexpr FilterField kHours = FilterField::Ra1Hours, kMinutes = FilterField::Ra1Minutes,
                      kSeconds = FilterField::Ra1Seconds, kDegrees = FilterField::Dec1Degrees,
                      kArcminutes = FilterField::Dec1Arcminutes,
                      kArcseconds = FilterField::Dec1Arcseconds,
                      kMagnitude = FilterField::MaximumMagnitude;

std::optional<double> Part(std::string_view text, FilterField field, std::string_view what,
                           std::string& error) {
  const FieldRule& rule = RuleOf(field);
  return ParseNumber(text, rule.lowest, rule.highest, what, error);
}

std::vector<std::string_view> SplitColons(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string_view::npos) return parts;
    start = colon + 1;
  }
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

std::optional<double> ParseNumber(std::string_view text, double low, double high,
                                  std::string_view what, std::string& error) {
  // The whole text must be the number: no blank or tab before or after it, nothing else.
  const bool whole = !text.empty() && text.front() != ' ' && text.front() != '\t' &&
                     NumericPartLength(text) == text.size();
  if (!whole) {
    error = std::string(what) + ": " + Quoted(text) + " is not a number";
    return std::nullopt;
  }
  const double value = ReadField(text);
  if (value < low || value > high) {
    error = std::string(what) + ": " + std::string(text) + " is outside " + Shown(low) + " to " +
            Shown(high);
    return std::nullopt;
  }
  return value == 0 ? 0.0 : value;  // "-0" is 0
}

std::optional<double> ParseRightAscension(std::string_view text, std::string_view what,
                                          std::string& error) {
  const std::string option(what);
  const std::vector<std::string_view> parts = SplitColons(text);
  if (parts.size() == 1) return ParseNumber(text, 0, 24, option + " (hours)", error);
  if (parts.size() != 3) {
    error = option + ": " + Quoted(text) + " is neither H:M:S nor decimal hours";
    return std::nullopt;
  }
  const auto h = Part(parts[0], kHours, option + " hours", error);
  const auto m = h ? Part(parts[1], kMinutes, option + " minutes", error) : std::nullopt;
  const auto s = m ? Part(parts[2], kSeconds, option + " seconds", error) : std::nullopt;
  if (!s) return std::nullopt;
  return CornerHours(*h, *m, *s);
}

std::optional<double> ParseDeclination(std::string_view text, std::string_view what,
                                       std::string& error) {
  const std::string option(what);
  const std::vector<std::string_view> parts = SplitColons(text);
  // One sign at most: "+5" is 5, "+-5" is not a number.
  std::string_view first = parts[0];
  const bool plus = !first.empty() && first.front() == '+';
  if (plus) first.remove_prefix(1);
  const bool south = !first.empty() && first.front() == '-';
  if (plus && south) {
    error = option + ": " + Quoted(text) + " is not a number";
    return std::nullopt;
  }
  if (parts.size() == 1) return ParseNumber(first, -90, 90, option + " (degrees)", error);
  if (parts.size() != 3) {
    error = option + ": " + Quoted(text) + " is neither [+|-]D:M:S nor decimal degrees";
    return std::nullopt;
  }
  if (south) first.remove_prefix(1);
  const auto d = Part(first, kDegrees, option + " degrees", error);
  const auto m = d ? Part(parts[1], kArcminutes, option + " arcminutes", error) : std::nullopt;
  const auto s = m ? Part(parts[2], kArcseconds, option + " arcseconds", error) : std::nullopt;
  if (!s) return std::nullopt;
  return CornerDegrees(*d, *m, *s, south);
}

std::optional<double> ParseMagnitude(std::string_view text, std::string_view what,
                                     std::string& error) {
  // From the brightest the filters dialog takes to the faintest a record holds: a band may
  // reach into the unreliable magnitudes above 25.0.
  return ParseNumber(text, RuleOf(kMagnitude).lowest, kFaintestMagnitude, what, error);
}

}  // namespace zarnak
