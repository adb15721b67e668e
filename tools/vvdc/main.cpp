// vvdc: the screen library compiler.
//
//   vvdc SOURCE -o LIBRARY [--help-file F] [--choice-file F] [--fixture]
//                              compile a library source into a library file
//   vvdc --dump LIBRARY        print a library file as source text
//
// A compile also checks what the program expects of its library: every object it loads, read
// back through the library reader as its kind, each data form's fields taking exactly the
// program's record, every function name one it binds, every item inside its object, and (given
// the keyword files) every keyword the objects name. --fixture leaves the program's checks out,
// for test libraries.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/vvdc/keyword_check.h"
#include "tools/vvdc/layout_check.h"
#include "tools/vvdc/library_image.h"
#include "tools/vvdc/library_text.h"
#include "tools/vvdc/load_check.h"
#include "tools/vvdc/program_objects.h"

namespace {

using namespace qv::vvdc;

int report(const std::string& file, const Diagnostics& diags) {
  for (const auto& d : diags) {
    if (d.line > 0)
      std::cerr << file << ":" << d.line << ": " << d.text << "\n";
    else
      std::cerr << file << ": " << d.text << "\n";
  }
  return 1;
}

int usage() {
  std::cerr << "usage: vvdc SOURCE -o LIBRARY [--help-file FILE] [--choice-file FILE] [--fixture]\n"
               "       vvdc --dump LIBRARY\n";
  return 2;
}

int dump(const std::string& path) {
  LibrarySource lib;
  Diagnostics diags;
  if (!read_image(path, lib, diags)) return report(path, diags);
  std::cout << print_library_text(lib);
  return 0;
}

struct Options {
  std::string source, out, help_file, choice_file;
  bool fixture = false;
};

int compile(const Options& opt) {
  const std::string& source = opt.source;
  const std::string& out = opt.out;
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    std::cerr << source << ": cannot be read\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  LibrarySource lib;
  Diagnostics diags;
  if (!parse_library_text(text.str(), lib, diags)) return report(source, diags);
  std::vector<std::uint8_t> bytes;
  compile_image(lib, bytes, diags);
  if (!opt.fixture) {
    check_program(lib, diags);
    check_layout(lib, diags);
  }
  check_keywords(lib, opt.help_file, opt.choice_file, diags);
  if (!diags.empty()) return report(source, diags);

  // Written beside the target and renamed over it, so a failed build leaves no half library.
  const std::string tmp = out + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
      std::cerr << tmp << ": cannot be written\n";
      return 1;
    }
  }
  std::error_code ec;
  if (!opt.fixture) {
    check_loads(tmp, diags);
    if (!diags.empty()) {
      std::filesystem::remove(tmp, ec);
      return report(source, diags);
    }
  }
  std::filesystem::rename(tmp, out, ec);
  if (ec) {
    std::cerr << out << ": " << ec.message() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--dump") return dump(args[1]);
  Options opt;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool has_value = i + 1 < args.size();
    if (args[i] == "-o" && has_value)
      opt.out = args[++i];
    else if (args[i] == "--help-file" && has_value)
      opt.help_file = args[++i];
    else if (args[i] == "--choice-file" && has_value)
      opt.choice_file = args[++i];
    else if (args[i] == "--fixture")
      opt.fixture = true;
    else if (opt.source.empty() && !args[i].empty() && args[i][0] != '-')
      opt.source = args[i];
    else
      return usage();
  }
  if (opt.source.empty() || opt.out.empty()) return usage();
  return compile(opt);
}
