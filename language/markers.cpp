/*
 * Finds the first marker rule that fits a description field and splits off its argument as a view
 * into that field.
 */
#include "language/markers.h"

namespace lorvex {

namespace {
bool Matches(const MarkerRule& rule, std::string_view field) {
  switch (rule.match) {
    case MarkerMatch::FirstTwo:
      return field.substr(0, 2) == rule.text;
    case MarkerMatch::WholeField:
      return field == rule.text;
  }
  return false;
}
}  // namespace

DecodedMarker DecodeMarker(std::string_view field) {
  for (const MarkerRule& rule : kMarkerRules) {
    if (!Matches(rule, field)) continue;
    // In "%P hall" the argument starts at offset 3, "hall"; "%P" alone leaves it empty.
    const bool hasArgument = rule.takesArgument && field.size() >= kMarkerArgumentColumn;
    return {rule.marker,
            hasArgument ? field.substr(kMarkerArgumentColumn - 1) : std::string_view()};
  }
  return {};
}

}  // namespace lorvex
