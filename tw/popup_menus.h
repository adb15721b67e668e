// The pop-up's menus as the image holds them: each HMENU with its ITEMs and their texts,
// written into the interactive part when the image is built.
#pragma once

#include "common/bytes.h"

namespace qv::tw {

// Writes the menus, their items and texts, and the alarm list box into the image.
void write_popup_data(byte_span image);

}  // namespace qv::tw
