// Checks of a library object's records that the kit cannot make for itself: every attribute
// number within the library's attribute table, and every frame, inner window and choice list
// on the 25 x 80 screen. The reader refuses an object that fails them (kit error 12), and the
// compiler refuses to write one.
#pragma once

#include <string>

#include "screenkit/object_records.h"

namespace qv::screenkit {

inline constexpr int screen_rows = 25;
inline constexpr int screen_cols = 80;

// Empty when the object passes; otherwise what is wrong, for the compiler's message.
std::string check_object(const ObjectRecords& object);

}  // namespace qv::screenkit
