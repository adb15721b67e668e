/*
 * Keeps programs under a normalized name and runs one as a nested call inside its caller. A run
 * lays out memory first, then switches registers, PSP and DTA to the child and calls its entry
 * point. Whether that returns or throws ProgramTerminated, end_program settles vectors, handles
 * and memory while the child is still current. After that the destructor of a local guard puts the
 * parent's state back.
 */
#include "platform/pc/program_loader.h"

#include <algorithm>

#include "common/dos_names.h"
#include "platform/pc/dos.h"
#include "platform/pc/dos_errors.h"
#include "platform/pc/dos_files.h"
#include "platform/pc/dos_memory.h"
#include "platform/pc/dos_psp.h"
#include "platform/pc/machine.h"

namespace qv::pc {

namespace {

// Reduces a name to the map key, so add and find must both go through it: "c:\bin\tw.exe" becomes
// "TW". The size test leaves a bare ".EXE" whole, so stripping an extension cannot empty the key.
std::string program_key(std::string_view name) {
  auto slash = name.find_last_of("\\/:");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string up = upper_ascii(name);
  for (std::string_view ext : {".EXE", ".COM"})
    if (up.size() > ext.size() && up.ends_with(ext)) up.resize(up.size() - ext.size());
  return up;
}

// Quotes have no meaning here: "a b" in quotes makes two words. Runs of blanks and a trailing
// blank add no empty word.
std::vector<std::string> split_words(std::string_view tail) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < tail.size() && tail[i] != ' ' && tail[i] != '\t') ++i;
    if (i > start) out.emplace_back(tail.substr(start, i - start));
  }
  return out;
}

}  // namespace

void ProgramLoader::add(Program p) {
  std::string key = program_key(p.name);
  p.name = key;
  programs_[key] = std::move(p);
}

const Program* ProgramLoader::find(std::string_view name) const {
  auto it = programs_.find(program_key(name));
  return it == programs_.end() ? nullptr : &it->second;
}

std::vector<std::string> ProgramLoader::names() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : programs_) out.push_back(k);
  return out;
}

ExecResult ProgramLoader::exec(std::string_view name, std::string_view tail) {
  const Program* prog = find(name);
  if (!prog) return ExecResult{dos_error::file_not_found};
  Dos& dos = m_.dos();
  MemoryArena& arena = dos.memory().arena();
  Memory& mem = m_.memory();
  const std::uint16_t parent = dos.process().current_psp();
  const std::string full_name = "C:\\" + prog->name + ".EXE";

  // Environment: the parent's strings, 0001h, the program's name.
  std::uint16_t parent_env = mem.read16(linear(parent, psp::environment));
  std::string env;
  if (parent_env) {
    std::uint32_t at = linear(parent_env, 0);
    // Copies up to the double zero that ends the strings, or a lone zero when there are none. The
    // 32 KB cap stops the copy if no end turns up.
    for (std::uint32_t i = 0; i < 0x8000; ++i) {
      env.push_back(static_cast<char>(mem.read8(at + i)));
      if (env.size() >= 2 && env[env.size() - 1] == '\0' && env[env.size() - 2] == '\0') break;
      if (env.size() == 1 && env[0] == '\0') break;
    }
  }
  // Pads to two zeros whatever was copied. With no parent environment, TW gets 00 00 01 00, nine
  // name bytes and 00: 14 bytes, hence one paragraph.
  if (env.empty() || env.back() != '\0') env.push_back('\0');
  if (env.size() < 2 || env[env.size() - 2] != '\0') env.push_back('\0');
  env.push_back('\x01');
  env.push_back('\0');
  env += full_name;
  env.push_back('\0');
  // Taken before the program block, which swallows the largest free block whole. Both belong to
  // the parent until the child's segment is known.
  auto env_block = arena.allocate(static_cast<std::uint16_t>((env.size() + 15) / 16), parent);
  if (env_block.error) return ExecResult{env_block.error};

  // The program gets the largest block, as DOS gives it.
  std::uint32_t need_bytes = std::max<std::uint32_t>(prog->memory_bytes,
                                                     static_cast<std::uint32_t>(prog->image.size()) + least_stack);
  std::uint32_t need = psp::paragraphs + (need_bytes + 15) / 16;
  std::uint16_t largest = arena.largest_free();
  if (largest < need) {
    arena.free(env_block.segment);
    return ExecResult{dos_error::insufficient_memory};
  }
  auto block = arena.allocate(largest, parent);
  if (block.error) {
    arena.free(env_block.segment);
    return ExecResult{block.error};
  }
  const std::uint16_t child = block.segment;
  const std::uint16_t code = static_cast<std::uint16_t>(child + psp::paragraphs);
  std::string mcb_name = prog->name.substr(0, 8);
  // Both blocks now belong to the child's own segment, which is how free_owned_by finds them at
  // the end.
  arena.set_owner(child, child);
  arena.set_owner(env_block.segment, child);
  arena.set_name(child, mcb_name);
  arena.set_name(env_block.segment, mcb_name);
  // Must come before the PSP and the image are written, or it would wipe them.
  mem.fill(linear(child, 0), static_cast<std::size_t>(largest) * 16, 0);
  mem.write_block(linear(env_block.segment, 0),
                  std::span(reinterpret_cast<const std::uint8_t*>(env.data()), env.size()));
  dos.process().new_instance(child);
  dos.process().build_psp(child, static_cast<std::uint16_t>(child + largest), parent, env_block.segment, tail);
  dos.files().inherit(parent, child);
  mem.write_block(linear(code, 0), prog->image);

  ProgramStart start;
  start.psp = child;
  start.code_segment = code;
  start.args.push_back(full_name);
  for (auto& w : split_words(tail)) start.args.push_back(std::move(w));

  const Registers parent_regs = m_.regs();
  const FarPtr parent_dta = dos.process().dta();
  // Its destructor runs after the return value is built, thus after end_program, and also when
  // some other exception leaves exec.
  struct Restore {
    Machine& m;
    Dos& dos;
    const Registers& regs;
    std::uint16_t psp;
    FarPtr dta;
    ~Restore() {
      m.regs() = regs;
      dos.process().set_current_psp(psp);
      dos.process().set_dta(dta);
    }
  } restore{m_, dos, parent_regs, parent, parent_dta};

  dos.process().set_current_psp(child);
  dos.process().set_dta(FarPtr{child, psp::tail});
  Registers& r = m_.regs();
  r = Registers{};
  r.cs = code;
  r.ds = r.es = child;
  // The stack top lies need_bytes, made even, past the code segment. If that offset passes FFFEh,
  // SS moves up so that SP lands in FFF0h-FFFEh: with code 2000h and 18000h bytes, top is 38000h,
  // SS 2801h and SP FFF0h.
  std::uint32_t top = static_cast<std::uint32_t>(code) * 16 + ((need_bytes + 1) & ~1u);
  r.ss = static_cast<std::uint16_t>(top > static_cast<std::uint32_t>(code) * 16 + 0xFFFE ? (top - 0xFFF0) >> 4 : code);
  r.sp = static_cast<std::uint16_t>(top - static_cast<std::uint32_t>(r.ss) * 16);

  ProgramTerminated end;
  try {
    int rc = prog->main(m_, start);
    end.exit_code = static_cast<std::uint8_t>(rc);
  } catch (const ProgramTerminated& t) {
    end = t;
  }
  end_program(child, end);
  return ExecResult{0, end.exit_code, end.how, child};
}

void ProgramLoader::end_program(std::uint16_t child, const ProgramTerminated& t) {
  Dos& dos = m_.dos();
  Memory& mem = m_.memory();
  MemoryArena& arena = dos.memory().arena();
  // The saved vectors are read from the PSP before its memory can be freed.
  m_.set_vector(0x22, mem.read_far(linear(child, psp::terminate_address)));
  m_.set_vector(0x23, mem.read_far(linear(child, psp::break_address)));
  m_.set_vector(0x24, mem.read_far(linear(child, psp::critical_address)));
  if (t.how == TerminationType::resident) {
    // A resident program keeps at least 6 paragraphs, even if it asks for 0, and its handles are
    // not closed.
    std::uint16_t keep = std::max<std::uint16_t>(t.keep_paragraphs, 6);
    arena.resize(child, keep);
  } else {
    // The program's handles go first: closing reads its PSP, which the free gives back.
    dos.files().close_all(child);
    arena.free_owned_by(child);
  }
  m_.native_code().sweep();
}

}  // namespace qv::pc
