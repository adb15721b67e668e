// Making the resident a resident: the control block filled and the memory block cut down
// (install_resident), the interrupt hooks (install_vectors), and the step that ends the
// program staying resident with only its resident part (go_resident).
#pragma once

#include <cstdint>

#include "screenres/resident.h"

namespace qv::ksc {

enum class Installed { now, already };

// Already when a copy answers at INT 65h; then nothing is touched.
Installed install_resident(const Resident& r, std::uint16_t psp);
void install_vectors(const Resident& r);
// Puts back the vectors install_vectors took.
void restore_vectors(const Resident& r);
// Moves the kept data down over the start-up code and ends staying resident. Does not return.
[[noreturn]] void go_resident(const Resident& r, std::uint16_t psp);

// The data that stays resident: up to the request stack's top, in whole paragraphs.
std::uint16_t kept_paragraphs(const Resident& r);

}  // namespace qv::ksc
