// Colours. A cell holds a colour code, an index into the palette, not an attribute; the
// palette (256 entries, FFh free) is made of 11 colour-class records of 23 entries, class k
// owning codes 23k to 23k+22. A lookup names a class and a slot, the first entry of a run
// in the class record. The remap tables, read from the colour remap file, replace chosen
// attributes per class and slot: 9 rows of 20 bytes for classes 0-8 (for classes 0-7:
// bytes 0-1 slot 0, 2-3 slot 4, 4-5 slot 5, 6-7 slot 6, 8-9 slot 8, 10-19 slot 12; for
// class 8 a run starts at the byte numbered like its slot), FFh empty.
//
// The remap file ("DEFAULTS.COL" unless /CF= names another) holds the from table (180
// bytes) and then the to table (180 bytes); only its first 360 bytes are read.
#pragma once

#include <cstdint>
#include <string_view>

#include "screenres/resident.h"

namespace qv::ksc {

inline constexpr int class_entries = 23;
inline constexpr std::uint8_t free_entry = 0xFF;
inline constexpr std::string_view default_colour_file = "DEFAULTS.COL";

// The attribute of a valid five-digit colour text (0-254), or -1.
int colour_attribute(std::string_view colour_text);

std::uint8_t palette_entry(const Resident& r, int colour_class, int entry);
void set_palette_entry(const Resident& r, int colour_class, int entry, std::uint8_t attribute);

// The colour code for a five-digit colour text (a decimal attribute 0-254, anything else
// the class's entry for the slot) in a class and slot.
std::uint8_t colour_lookup(const Resident& r, std::string_view colour_text, int colour_class, int slot);
std::uint8_t colour_adjust(const Resident& r, std::uint8_t a, int colour_class, int slot);
std::uint8_t colour_register(const Resident& r, std::uint8_t a, int colour_class, int slot);
std::uint8_t mono_code(std::uint8_t a, int colour_class, int slot);

// Rebuilds a class from its defaults with the background of the colour text; 1 when the
// class is shared by a window on the screen and stays as it is.
int reset_class(const Resident& r, int colour_class, std::string_view colour_text);
void set_fixed_colours(const Resident& r);
void reset_all_classes(const Resident& r);

// Reads the remap tables from the colour file named in the data. False when a file other
// than "DEFAULTS.COL" could not be read in full (a missing or short default is ignored).
bool read_remap_file(const Resident& r);

}  // namespace qv::ksc
