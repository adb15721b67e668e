// A page on the real terminal that ends the way it is told to, for the terminal tests:
//   terminal_probe exit    writes a report to standard error with the page up, exit(3)
//   terminal_probe abort   the same, then abort()
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/textscreen/terminal.h"

int main(int argc, char** argv) {
  const std::string_view how = argc > 1 ? argv[1] : "";
  auto terminal = qv::ts::Terminal::open();
  if (!terminal) return 2;
  qv::ts::TextPage page;
  page.fill(qv::ts::Cell{' ', 0x1F});
  for (std::size_t i = 0; i < std::strlen("PROBE PAGE"); ++i)
    page.put(0, static_cast<int>(i), qv::ts::Cell{static_cast<std::uint8_t>("PROBE PAGE"[i]), 0x4E});
  terminal->present(page);
  std::fprintf(stderr, "probe: a report written while the page was up\n");
  if (how == "abort") std::abort();
  std::exit(3);
}
