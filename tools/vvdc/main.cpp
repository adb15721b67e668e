// vvdc: the screen library compiler (usage below).
//
// A compile also checks what the program expects of its library: every object it loads, read
// back through the library reader as its kind, each data form's fields taking exactly the
// program's record, every function name one it binds, every item inside its object, and (given
// the keyword files) every keyword the objects name. --fixture leaves the program's checks out,
// for test libraries.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/file_problem.h"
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

constexpr char usage[] =
    "usage: vvdc SOURCE -o LIBRARY [--help-file FILE] [--choice-file FILE] [--fixture]\n"
    "       vvdc --dump LIBRARY\n"
    "  SOURCE -o LIBRARY   compile a library source into a library file, checked against what\n"
    "                      the polling program loads from it\n"
    "  --help-file FILE    also check the help keywords the objects name against FILE\n"
    "  --choice-file FILE  also check the choice-list keywords against FILE\n"
    "  --fixture           a test library: leave out the checks against the polling program\n"
    "                      (its objects, record layouts and functions)\n"
    "  --dump LIBRARY      print a library file back as source text\n";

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
  if (const std::string why = qv::file_problem(source); !why.empty()) {
    std::cerr << source << ": " << why << "\n";
    return 1;
  }
  std::ifstream in(source, std::ios::binary);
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
    f.close();
    if (!f) {
      std::cerr << tmp << ": cannot be written: " << std::strerror(errno) << "\n";
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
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
  qv::CommandLine cl(argc, argv, "vvdc", usage);
  Options opt;
  std::string dump_path;
  while (cl.next()) {
    if (cl.is("--dump"))
      dump_path = cl.value();
    else if (cl.is("-o"))
      opt.out = cl.value();
    else if (cl.is("--help-file"))
      opt.help_file = cl.value();
    else if (cl.is("--choice-file"))
      opt.choice_file = cl.value();
    else if (cl.is("--fixture"))
      opt.fixture = true;
    else if (cl.positional() && opt.source.empty())
      opt.source = cl.arg();
    else
      cl.unknown();
  }
  if (!dump_path.empty()) {
    if (!opt.source.empty() || !opt.out.empty() || opt.fixture || !opt.help_file.empty() || !opt.choice_file.empty())
      cl.fail("--dump takes only the library");
    return dump(dump_path);
  }
  if (opt.source.empty()) cl.fail("no library source named");
  if (opt.out.empty()) cl.fail("no library file named (-o LIBRARY)");
  return compile(opt);
}
