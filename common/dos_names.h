// Names from the DOS world ("QVSTORES.DAT", "qvsetup.cfg") on a case-sensitive file system.
// Files made on either side must be found, so every lookup of such a name goes through here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The entry of `folder` whose name equals `name` without regard to ASCII case. An exact match
// wins over a case-folded one; nullopt when there is none.
std::optional<std::filesystem::path> find_nocase(const std::filesystem::path& folder,
                                                 std::string_view name);

// The path under which `name` is to be opened in `folder`: the existing entry if one matches
// without regard to case, else folder/name as given.
std::filesystem::path resolve_nocase(const std::filesystem::path& folder, std::string_view name);

// How safe_join reads the start of a name. `relative`: the name must be relative; a drive
// letter or a leading "\\" or "/" is refused. `drive`: `base` stands for the drive, so a drive
// letter (any) and leading separators name `base` itself: "C:\\POS\\PRICES.DAT",
// "\\POS\\PRICES.DAT" and "POS\\PRICES.DAT" are all POS\\PRICES.DAT below it.
enum class name_root { relative, drive };

// Resolves a DOS-style name ("DATA\\QVSTORES.DAT", "a/b.txt") below `base`, folding case one
// element at a time. Refuses (nullopt) a name that would leave `base`: (in `relative` mode)
// absolute names and drive letters, ".." elements, names with no element left, and DOS
// device names (CON, NUL, PRN, AUX, COM1-9, LPT1-9, CLOCK$).
std::optional<std::filesystem::path> safe_join(const std::filesystem::path& base,
                                               std::string_view name,
                                               name_root root = name_root::relative);

// True when `stem` (the part before any dot) is a DOS device name.
bool is_dos_device_name(std::string_view stem);

// Whether two texts are equal without regard to ASCII case, as DOS compares names.
bool equal_nocase(std::string_view a, std::string_view b);

// ASCII upper case, as DOS folds names.
std::string upper_ascii(std::string_view s);
char upper_ascii(char c);

}  // namespace qv
