// Window borders: a plain border from the window's border-character table, or a titled one
// from its title record, whose top edge carries the title between fill characters. A title
// character equal to the top fill character is drawn `stretch` times.
#pragma once

#include <cstdint>
#include <string>

#include "screenres/request.h"
#include "screenres/window_record.h"

namespace qv::ksc {

// Window k's border table and title record set to their defaults (═ ║ ╔ ╗ ╚ ╝, stretch 1).
std::uint16_t reset_border_table(const Resident& r, int k);
std::uint16_t reset_title_record(const Resident& r, int k);
// The 80-character title buffer of window k's title record.
std::string title_text(const Resident& r, std::uint16_t title_record_at);
void set_title_text(const Resident& r, std::uint16_t title_record_at, const std::string& text);

// Cuts the title so that one corner, one fill and one blank stay on each side.
void fit_title(const Resident& r, const Window& w);

void draw_plain_border(const Resident& r, const Window& w, const Request& q);
// 0, 33 without a title record, 34 when the title does not fit the top edge.
int draw_titled_border(const Resident& r, const Window& w, const Request& q);

}  // namespace qv::ksc
