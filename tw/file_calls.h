// The file layer of tw: five DOS file calls, each of which clears `tw_error` first and leaves
// the DOS error code there when the call fails; callers test `tw_error`, never the value
// returned. The error texts, and `assume_ext`, which forces a default extension on a name.
// The resident uses its own copy's `tw_error`, the command-line part its image's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pc/machine.h"
#include "tw/tw_data.h"

namespace qv::tw {

// A write that put fewer bytes than asked: the disk is full. DOS itself reports no error
// then, so the file layer gives the call this code.
inline constexpr std::uint16_t disk_full = 0x27;
// Cancel at the critical-error prompt.
inline constexpr std::uint16_t cancelled = 0xFF;
// A time typed in a wrong form.
inline constexpr std::uint16_t bad_time = 0xFFFF;

inline constexpr std::string_view key_ext = ".KEY";
inline constexpr std::string_view macro_ext = ".MAC";

std::uint16_t _fcreate(pc::Machine& m, const TwData& d, pc::FarPtr name);
void _fclose(pc::Machine& m, const TwData& d, std::uint16_t handle);
std::uint16_t _fwrite(pc::Machine& m, const TwData& d, std::uint16_t handle, pc::FarPtr buffer, std::uint16_t length);
std::uint16_t _fopen(pc::Machine& m, const TwData& d, pc::FarPtr name);
std::uint16_t _fread(pc::Machine& m, const TwData& d, std::uint16_t handle, pc::FarPtr buffer, std::uint16_t length);

// Opens the file named in `filename` read-only, or creates it (emptying an existing one),
// and closes it again: a test of the name. False with `tw_error` set.
bool check_file(pc::Machine& m, const TwData& d, bool create);

// The text shown for a `tw_error` value.
std::string_view error_text(std::uint16_t code);

// The name with its extension replaced by (or, without one, extended with) `ext`. A ".."
// is stepped over as a parent-folder reference; any other "." starts the extension, even
// one in a folder name.
std::string assume_ext(std::string_view name, std::string_view ext);
// The same, for a name that must fit a field of `field_size` bytes with its NUL: nullopt
// when it does not.
std::optional<std::string> name_with_ext(std::string_view name, std::string_view ext, std::uint16_t field_size);

}  // namespace qv::tw
