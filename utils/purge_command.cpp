// purge: deletes every file named on the command line, as the PC's PURGE does, on the host.
//
//   purge [--] FILE...
//
// A name that cannot be deleted is reported on standard error with the system's reason and
// the others are still deleted; the exit code is 0 whatever happened, as scripts written
// for the PC's PURGE expect. Only files are deleted, never folders.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* usage = "usage: purge [--] FILE...\n";

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  if (first < argc) {
    std::string_view a = argv[first];
    if (a == "--help") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (a == "--") {
      ++first;
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "purge: unknown option %s (put -- before a name that starts with -)\n%s", argv[first],
                   usage);
      return 2;
    }
  }
  for (int i = first; i < argc; ++i)
    if (::unlink(argv[i]) != 0) std::fprintf(stderr, "purge: %s: %s\n", argv[i], std::strerror(errno));
  return 0;
}
