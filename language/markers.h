// The markers of a room description, in one table that the player's room entry and the author's
// checker both read. A new marker is one row here, one enumerator, and the cases that -Wswitch
// then names (the room entry's RenderDescription, the checker's switches).
//
// For the checker: DecodeMarker gives a field's marker and argument exactly as the room entry
// takes them; kMarkerRules lists each marker's text, whether it is matched on its first two
// characters or as the whole field, and whether it takes an argument (to tell a marker written
// in lower case, or one that is printed because it is not the whole field).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace lorvex {

enum class Marker {
  Text,  // any other field: printed
  Jump,  // "%P room": pause, then enter the room
  Pause,
  IfCarried,     // "%I item": the next field is dropped while the item is carried
  IfNotCarried,  // "%N item": the next field is dropped while it is not
  Give,          // "%G item"
  End,           // "%H": the description ends
};

enum class MarkerMatch {
  FirstTwo,    // the field's first two characters, case-sensitive
  WholeField,  // the field is exactly the marker
};

struct MarkerRule {
  Marker marker;
  std::string_view text;
  MarkerMatch match;
  bool takesArgument;
};

// A marker's argument runs from this column (counted from 1) to the end of the field; the
// character before it separates, whatever it is.
inline constexpr size_t kMarkerArgumentColumn = 4;

// Tried in this order; a field that matches none is text.
inline constexpr std::array<MarkerRule, 6> kMarkerRules{{
    {Marker::Jump, "%P", MarkerMatch::FirstTwo, true},
    {Marker::Pause, "%S", MarkerMatch::WholeField, false},
    {Marker::IfCarried, "%I", MarkerMatch::FirstTwo, true},
    {Marker::IfNotCarried, "%N", MarkerMatch::FirstTwo, true},
    {Marker::Give, "%G", MarkerMatch::FirstTwo, true},
    {Marker::End, "%H", MarkerMatch::WholeField, false},
}};

// A description field as a marker: which one, and a view into the field of its argument (empty
// for a marker without one, and for text).
struct DecodedMarker {
  Marker marker = Marker::Text;
  std::string_view argument;
};
DecodedMarker DecodeMarker(std::string_view field);

}  // namespace lorvex
