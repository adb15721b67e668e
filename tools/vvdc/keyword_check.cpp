#include "tools/vvdc/keyword_check.h"

#include <set>
#include <variant>

#include "platform/kit/kit_error.h"
#include "platform/kit/memory_file.h"
#include "screenkit/keyword_files.h"

namespace qv::vvdc {

using namespace qv::screenkit;

namespace {

struct Keywords {
  // The defaults are there from the start, so they are looked up even when no object names them.
  std::set<std::string> help{"*DATA HELP", "*SCROLL HELP", "*MENU HELP"};
  std::set<std::string> choices;

  // A help keyword counts only when its option bit says the help comes from the file and the
  // keyword is not empty. The star is put in front here, as the lookup takes the keyword with it:
  // ABC is kept as "*ABC".
  void help_if(const Str& keyword, bool from_file) {
    if (from_file && !keyword.empty()) help.insert("*" + keyword.text());
  }
  void item(const ItemRecords& it) {
    if (it.head.kind == item_region) {
      help_if(it.region.help, (it.region.options & region_opt_help_from_file) != 0);
      // A region carries its own help and also cells, which are items themselves, so the walk goes
      // down into them. It returns before the field part, which a region does not use here.
      for (const auto& cell : it.nested) item(cell);
      return;
    }
    if (!has_field_record(it.head.kind)) return;
    help_if(it.field.help, (it.field.options & field_opt_help_from_file) != 0);
    // The subs mix several record types; those that are not choice lists hold no keyword for this
    // check.
    for (const auto& sub : it.subs)
      if (auto* l = std::get_if<ChoiceList>(&sub)) {
        choices.insert("*" + l->keyword.text());
        help_if(l->help, (l->options & list_opt_help_from_file) != 0);
      }
  }
};

void check_file(const std::string& path, const std::set<std::string>& keywords, std::uint16_t rows,
                std::uint16_t width, bool need_rows, Diagnostics& diags) {
  // A file that cannot be loaded gives one message and ends its check, instead of one for each
  // keyword.
  auto mf = kit::memfile_define(rows, width);
  if (!mf || !kit::mf_rd(path, *mf)) {
    diags.push_back({0, path + ": cannot be read (kit error " + std::to_string(kit::kit_error) + ")"});
    return;
  }
  for (const auto& k : keywords) {
    // The row count is asked only once the keyword was found, as it is that block's count.
    // kit_error is read straight after the failed call, before the next lookup can change it.
    if (!kit::mf_kwdset(k.c_str(), *mf))
      diags.push_back({0, path + ": no block for the keyword \"" + k + "\" (kit error " +
                              std::to_string(kit::kit_error) + ")"});
    else if (need_rows && mf->block_rows() == 0)
      diags.push_back({0, path + ": the block \"" + k + "\" has no rows"});
  }
}

}  // namespace

void check_keywords(const LibrarySource& lib, const std::string& help_path, const std::string& choice_path,
                    Diagnostics& diags) {
  Keywords k;
  for (const auto& o : lib.objects) {
    k.help_if(o.records.head.help, (o.records.head.options & obj_opt_help_from_file) != 0);
    for (const auto& it : o.records.items) k.item(it);
  }
  // The sizes the program reads the two files with.
  if (!help_path.empty()) check_file(help_path, k.help, help_rows, help_width, false, diags);
  // Choice blocks must also have rows, hence the true; a help block may be empty.
  if (!choice_path.empty()) check_file(choice_path, k.choices, choice_rows, choice_width, true, diags);
}

}  // namespace qv::vvdc
