// The names of the filters dialog's fourteen fields in its table of controls, which its line
// edits carry as object names. Plain C++, so the field rules' tests can hold each rule against
// its field without a window.
#pragma once

#include <array>

#include "catalog/query_window.h"

namespace zarnak {

// In the order of FilterField.
inline constexpr std::array<const char*, kFieldCount> kFieldControls{
    "Text1", "Text2", "Text3",  "Text4",  "Text5",  "Text6",  "Text7",
    "Text8", "Text9", "Text10", "Text11", "Text12", "Text13", "Text14",
};

constexpr const char* ControlOf(FilterField field) {
  return kFieldControls[IndexOf(field)];
}

}  // namespace zarnak
