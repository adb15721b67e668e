/*
 * Turns a stored screen object from a library into a live form, menu or window of the kit. A read
 * takes the library's lock, finds the entry, loads and checks its records, then hands them to a
 * builder that makes the object first, its strings and extras next and its items last, in record
 * order. The first failing kit call stops the build; the half-made object is freed and the error
 * goes to kit_error. Menus add a recursive step that reads the sub-menus their items name and
 * links them in. The public readers at the end then bind functions, record buffers and choice
 * files to the finished object.
 */
#include "screenkit/library_objects.h"

#include <algorithm>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include "platform/kit/kit_error.h"
#include "platform/kit/kit_screen.h"
#include "platform/kit/kit_window.h"
#include "screenkit/object_checks.h"

namespace qv::screenkit {

namespace {

// An empty keyword stays empty rather than becoming a lone "*", so callers can still treat it as
// "no help". With from_file set, "KEYS" becomes "*KEYS".
std::string star(const Str& keyword, bool from_file) {
  const std::string k = keyword.text();
  return from_file && !k.empty() ? "*" + k : k;
}

// A text or box placed on a parent, for the labels of grouped fields.
struct Placed {
  // Points at an item already created on the parent; common() passes it to the kit as a field's
  // label.
  kit::item* it;
  bool is_text;
  // The group number from the item's head, or -1 when the item is not grouped.
  int group;
};

// Builds one object from one set of records. It keeps references to the records and the attribute
// table, so both must outlive it. After build() returns false, the caller reads status() and then
// calls discard(); the destructor frees nothing.
class Builder {
 public:
  Builder(const ObjectRecords& rec, ObjectKind kind, const AttributeTable& attrs)
      : rec_(rec), kind_(kind), attrs_(attrs) {}

  int status() const { return status_; }
  kit::form* form() const { return form_; }
  kit::window* window() const { return window_; }

  // Steps 3 to 11 of a read: the object and its items.
  bool build() {
    const ObjectFrame& fr = rec_.frame;
    const ObjectHead& h = rec_.head;
    // Frame edges are inclusive, hence the + 1: top 2 and bottom 5 give 4 rows.
    const int rows = fr.bottom - fr.top + 1;
    const int cols = fr.right - fr.left + 1;
    const bool virt = (h.options & obj_opt_virtual) != 0;
    std::uint16_t lose_first, lose_second = 0x04E0;
    if (kind_ == ObjectKind::window) {
      window_ = kit::win_define(fr.top, fr.left, rows, cols, fr.attr, kit::border_style(fr.border));
      if (!made(window_)) return false;
      lose_first = 0x065F;
      // Margins are applied just to a window without items; when the head counts any, they are
      // skipped.
      if (h.item_count == 0 &&
          !ok(kit::win_set_margins(window_, h.margin_top, h.margin_bottom, h.margin_left, h.margin_right)))
        return false;
    } else {
      form_ = kit::form_create(kind_ == ObjectKind::menu ? kit::form_kind::menu : kit::form_kind::data, fr.top,
                               fr.left, rows, cols, fr.attr, kit::border_style(fr.border),
                               virt ? fr.virtual_rows : 0, virt ? fr.virtual_cols : 0);
      if (!made(form_)) return false;
      // For a form or menu, window_ is the form's own window. The window calls below therefore
      // serve all three kinds, while form_ being null is what marks a plain window.
      window_ = kit::form_window(form_);
      lose_first = 0x0010;
    }
    std::uint16_t first = 0, second = 0;
    if (!ok(kit::win_options(window_, first, second))) return false;
    // Clears the bits the record decides, keeps the kit's other defaults, then adds the record's
    // bits: the low half of window_options goes to the first word, the high half to the second. A
    // stored 0x00200400 adds 0x0400 to first and 0x0020 to second.
    first = static_cast<std::uint16_t>((first & ~lose_first) | (h.window_options & 0xFFFF));
    second = static_cast<std::uint16_t>((second & ~lose_second) | ((h.window_options >> 16) & 0xFFFF));
    if (h.options & obj_opt_window_2000) first |= 0x2000;
    // A plain window gets 0x4000 from the option alone; a form or menu must also be virtual.
    if ((h.options & obj_opt_window_4000) && (kind_ == ObjectKind::window || virt)) first |= 0x4000;
    if (!ok(kit::win_set_options(window_, first, second))) return false;

    if (virt) {
      if (kind_ == ObjectKind::window) {
        kit::screen_buffer* b = kit::screen_buffer_new(fr.virtual_rows, fr.virtual_cols, fr.attr);
        if (!made(b)) return false;
        if (!kit::win_attach_buffer(window_, b)) {
          // The buffer was not attached, so it has to be freed here: discard() knows just the form
          // and the window.
          kit::screen_buffer_free(b);
          return fail();
        }
        if (!ok(kit::win_set_viewport(window_, h.view_rows, h.view_cols))) return false;
      } else if (!ok(kit::form_set_viewport(form_, h.view_rows, h.view_cols))) {
        return false;
      }
    }
    if (!ok(kit::win_clear(window_))) return false;
    if (!ok(kit::win_set_attr_table(window_, attrs_))) return false;
    // A form has an inner window besides its outer one, and each needs the library's attribute
    // table.
    if (form_ && !ok(kit::win_set_attr_table(kit::form_inner_window(form_), attrs_))) return false;

    if (!object_strings()) return false;
    for (const auto& x : rec_.extras)
      if (!extra(x)) return false;
    std::vector<Placed> placed;
    for (const auto& it : rec_.items)
      if (!item(it, placed)) return false;
    // A run of option buttons is linked when something ends it. If the last item belongs to a run,
    // nothing else would do so, and its buttons would stay separate.
    if (!close_group()) return false;
    if (form_) {
      // The flags are read back and 0x8000 is added, so those set in object_strings() survive.
      // This and the buffer allocation come after the items because the form must have all its
      // fields by then.
      if (!ok(kit::form_set_flags(form_, kit::form_flags(form_) | 0x8000u))) return false;
      if (!ok(kit::form_alloc_buffers(form_))) return false;
    }
    return true;
  }

  // Frees what was built; the caller's failure path.
  void discard() {
    // Frees one or the other, not both: with a form, window_ is merely the form's own window.
    // Clearing both pointers makes a second call harmless.
    if (form_)
      kit::form_free(form_);
    else if (window_)
      kit::win_remove(window_);
    form_ = nullptr;
    window_ = nullptr;
  }

 private:
  bool fail() {
    // Keeps the first failure, so later ones can't hide the cause. It reads kit_error, and so must
    // run before another kit call changes it. Running out of memory is told apart; all else
    // becomes st_build.
    if (status_ == st_ok) status_ = kit::kit_error == kit::ke_memory ? st_memory : st_build;
    return false;
  }
  // Kit calls that return an int report success as nonzero. Together with made() this records the
  // status as a side effect, which is why callers can simply return false.
  bool ok(int result) { return result != 0 || fail(); }
  template <class T>
  bool made(T* p) {
    return p != nullptr || fail();
  }
  bool title(kit::window* w, const Str& text, int attr, int place) {
    // An empty title counts as success and leaves the window's title untouched.
    return text.empty() || ok(kit::win_set_title(w, text.text(), static_cast<std::uint8_t>(attr), place));
  }

  bool object_strings() {
    const ObjectHead& h = rec_.head;
    const ObjectFrame& fr = rec_.frame;
    if (form_) {
      if (!h.name.empty() && !ok(kit::form_set_name(form_, h.name.text()))) return false;
      if (!h.help.empty() && !ok(kit::form_set_help(form_, star(h.help, h.options & obj_opt_help_from_file))))
        return false;
      std::uint32_t flags = static_cast<std::uint32_t>(h.form_flags);
      // Bit 0x40 overrides bit 1: stored flags 0x41 are set as 0x40.
      if (flags & 0x40) flags &= ~1u;
      if (!ok(kit::form_set_flags(form_, flags))) return false;
      const bool menu = kind_ == ObjectKind::menu;
      // Each kind uses one of the two values; the other is passed as 0.
      if (!ok(kit::form_set_values(form_, menu ? h.menu_value : 0, menu ? 0 : h.form_value))) return false;
      // Slot 3 is left out of this loop because a menu does not take it; data forms get it below.
      for (int slot : {0, 1, 2, 4, 5}) {
        const Str& fn = h.fn[static_cast<std::size_t>(slot)];
        if (!fn.empty() && !ok(kit::form_set_function_name(form_, slot, fn.text()))) return false;
      }
      if (!menu) {
        if (!h.fn[3].empty() && !ok(kit::form_set_function_name(form_, 3, h.fn[3].text()))) return false;
        // One name is enough to set the links; the missing one is then passed as an empty string.
        if ((!h.prev_form.empty() || !h.next_form.empty()) &&
            !ok(kit::form_set_links(form_, h.prev_form.text(), h.next_form.text())))
          return false;
      }
    } else {
      // A window's names 4 and 5 are its slots 1 and 0.
      if (!h.fn[4].empty() && !ok(kit::win_set_function_name(window_, 1, h.fn[4].text()))) return false;
      if (!h.fn[5].empty() && !ok(kit::win_set_function_name(window_, 0, h.fn[5].text()))) return false;
    }
    if (!ok(kit::win_set_border_attr(window_, fr.border_attr))) return false;
    return title(window_, h.title, fr.title_attr, fr.title_place);
  }

  bool extra(const ObjectExtra& x) {
    if (auto* s = std::get_if<Shadow>(&x)) {
      // Bit 0x10 says this half of the shadow is present; without it the half is skipped. The low
      // two bits pick the part: flags1 of 0x11 gives part 3, 0x10 gives part 2. The second half
      // works alike with parts 1 and 0. A stored length of 0 is handed over as -1.
      if ((s->flags1 & 0x10) &&
          !ok(kit::win_set_shadow_part(window_, s->char1, s->attr1, (s->flags1 & 3) ? 3 : 2, s->offset1,
                                       s->length1 ? s->length1 : -1, s->value1)))
        return false;
      if ((s->flags2 & 0x10) &&
          !ok(kit::win_set_shadow_part(window_, s->char2, s->attr2, (s->flags2 & 3) ? 1 : 0, s->offset2,
                                       s->length2 ? s->length2 : -1, s->value2)))
        return false;
      return true;
    }
    if (auto* w = std::get_if<WindowStyle>(&x)) return ok(kit::win_set_style(window_, w->style, w->show, w->hide));
    if (auto* in = std::get_if<InnerWindow>(&x)) {
      // A plain window has no inner window, and a form uses this record just when its option says
      // so. Otherwise the record is passed over without failing the build.
      if (!form_ || !(rec_.head.options & obj_opt_inner_window)) return true;
      kit::window* iw = kit::form_inner_window(form_);
      // A negative row counts from the bottom of the screen: on 25 rows, -1 becomes row 24.
      const int row = in->row < 0 ? kit::screen_rows() + in->row : in->row;
      if (!ok(kit::win_place(iw, row, in->col, in->rows, in->cols, in->attr, kit::border_style(in->border))))
        return false;
      if (!ok(kit::win_set_border_attr(iw, in->border_attr))) return false;
      return title(iw, in->title, in->title_attr, in->title_place);
    }
    return true;  // -17 and -7 are read and not used
  }

  // Ends a run of option buttons of one group: they become one group.
  bool close_group() {
    bool good = true;
    // A run of one button has the same first and last item and needs no link. The pointers are
    // cleared even if linking fails, so the run can't be linked twice.
    if (run_first_ && run_last_ != run_first_) good = ok(kit::item_link_group(run_first_, run_last_));
    run_first_ = run_last_ = nullptr;
    return good;
  }

  // The head's group number counts just when the grouped flag is set; -1 stands for no group.
  static int group_of(const ItemHead& h) { return (h.flags & item_flag_grouped) ? h.group : -1; }

  bool item(const ItemRecords& it, std::vector<Placed>& placed, kit::item* region = nullptr) {
    const ItemHead& h = it.head;
    const int rows = h.bottom - h.top + 1;
    const int cols = h.right - h.left + 1;
    // The parent is the innermost container: the region when called from make_region(), else the
    // form, else the plain window. The two casts are needed because the parents have different
    // types.
    const kit::item_parent parent = region ? kit::item_parent(region)
                                    : form_ ? kit::item_parent(form_)
                                            : kit::item_parent(window_);
    switch (h.kind) {
      case item_text_kind: {
        kit::item* t = kit::item_create_text(parent, h.top, h.left, it.text.text.text(), h.attr);
        if (!made(t) || !ok(kit::item_set_group(t, group_of(h)))) return false;
        // Remembered so that a grouped field later in the records can take this text as its label.
        placed.push_back({t, true, group_of(h)});
        return true;
      }
      case item_line: {
        const bool vertical = (h.flags & item_flag_vertical) != 0;
        // The code is 4 for a horizontal and 6 for a vertical line; the plus-8 flag makes them 12
        // and 14. The length is taken from the rows or the columns to match.
        int code = vertical ? 6 : 4;
        if (h.flags & item_flag_line_plus8) code += 8;
        return made(kit::item_create_line(parent, h.top, h.left, vertical ? rows : cols, code, h.attr,
                                          kit::border_style(h.border)));
      }
      case item_box: {
        kit::item* b = kit::item_create_box(parent, h.top, h.left, rows, cols, h.attr, kit::border_style(h.border));
        if (!made(b) || !ok(kit::item_set_group(b, group_of(h)))) return false;
        placed.push_back({b, false, group_of(h)});
        return true;
      }
      case item_region:
        return make_region(it, placed);
      case item_textarea: {
        // Text areas need a form and can't sit inside a region, so such records fail the build
        // instead of being dropped.
        if (!form_ || region) return fail();
        if (!close_group()) return false;
        kit::item* t = kit::item_create_textarea(form_, h.top, h.left, rows, cols, it.field.text_lines,
                                                 it.field.line_width);
        return made(t) && common(it, t, placed, false);
      }
      case item_field:
        return make_field(it, placed, region);
      default:
        return true;  // a bare head: nothing to build, but it counted
    }
  }

  bool make_region(const ItemRecords& it, std::vector<Placed>& placed) {
    // Regions are limited to data forms; in a menu or a plain window the build fails.
    if (!form_ || kind_ == ObjectKind::menu) return fail();
    if (!close_group()) return false;
    const ItemHead& h = it.head;
    const Region& r = it.region;
    // The border is a separate box drawn from the head's rectangle, while the region itself takes
    // its position and size from its own record. The box is made first and belongs to no group.
    if (h.border != 0) {
      kit::item* b = kit::item_create_box(form_, h.top, h.left, h.bottom - h.top + 1, h.right - h.left + 1, h.attr,
                                          kit::border_style(h.border));
      if (!made(b) || !ok(kit::item_set_group(b, -1))) return false;
      placed.push_back({b, false, -1});
    }
    kit::item* reg = kit::item_create_region(form_, r.top, r.left, r.rows_shown, r.cols_shown, r.attr, nullptr,
                                             r.row_count);
    if (!made(reg)) return false;
    if (!r.name.empty() && !ok(kit::item_set_name(reg, r.name.text()))) return false;
    if (!r.help.empty() && !ok(kit::item_set_help(reg, star(r.help, r.options & region_opt_help_from_file))))
      return false;
    const Str* fns[] = {&r.fn0, &r.fn1, &r.fn2, &r.fn3, &r.fn4};
    for (int slot = 0; slot < 5; ++slot)
      if (!fns[slot]->empty() && !ok(kit::item_set_function_name(reg, slot, fns[slot]->text()))) return false;
    if (!ok(kit::region_set_layout(reg, r.options & region_opt_no_place, r.extra))) return false;
    // Children get a list of their own, so a field in the region finds its label among the
    // region's texts and boxes, not among those of the form around it.
    std::vector<Placed> cells;
    // Must be set before the children are built: make_field() subtracts it from their columns.
    region_left_ = r.left;
    for (const auto& child : it.nested)
      if (!item(child, cells, reg)) return false;
    return true;
  }

  bool make_field(const ItemRecords& it, std::vector<Placed>& placed, kit::item* region) {
    const ItemHead& h = it.head;
    const Field& f = it.field;
    const std::string picture = it.picture.text.text();
    kit::item* fld = nullptr;
    // Decides the whole path below: menu items skip lengths, formats and option runs, and take
    // their action in the menu branch.
    const bool menu = kind_ == ObjectKind::menu && !region;
    if (menu) {
      fld = kit::item_create_menu_item(form_, h.top, h.left, picture);
      if (!made(fld)) return false;
      // Either no-submenu option turns loading off. read_menu() asks the item for this setting
      // later, and leaves alone the targets of items that have it off.
      const bool load = (f.options & (field_opt_no_submenu_1 | field_opt_no_submenu_2)) == 0;
      if (!ok(kit::item_set_load_target(fld, load))) return false;
    } else if (region) {
      // The field's stored column is turned into one relative to the region: with the region at
      // column 10, a field stored at 14 is created at 4. The row is passed on as stored.
      fld = kit::item_create_field(region, h.top, h.left - region_left_, picture, f.type);
      if (!made(fld) || !length(fld, f.length)) return false;
    } else {
      if (!form_) return fail();  // fields belong on forms, not on plain windows
      if (f.type == kit::ft_action) {
        // An action item ends a run of option buttons just as any other non-option field does.
        if (!close_group()) return false;
        fld = kit::item_create_action_item(form_, h.top, h.left, picture);
        // A default action; the check after this branch replaces it when the record names one.
        if (!made(fld) || !ok(kit::item_set_action(fld, "FORMCALL"))) return false;
      } else {
        fld = kit::item_create_field(form_, h.top, h.left, picture, f.type);
        if (!made(fld) || !length(fld, f.length)) return false;
        if (!option_run(fld, f)) return false;
      }
    }
    if (!menu && f.type == kit::ft_action && !f.action.empty() && !ok(kit::item_set_action(fld, f.action.text())))
      return false;
    if ((f.type == kit::ft_text || f.type == kit::ft_option) && !ok(kit::item_set_chars(fld, f.char1, f.char2)))
      return false;
    if (!menu && keeps_format(f.type) && !f.format.empty() && !ok(kit::item_set_format(fld, f.format.text()))) return false;
    if (menu) {
      if (!ok(kit::item_set_menu_bytes(fld, f.menu1, f.menu2))) return false;
      if (!f.target.empty() && !ok(kit::item_set_target_name(fld, f.target.text()))) return false;
      if (!f.action.empty() && !ok(kit::item_set_action(fld, f.action.text()))) return false;
      // The first CHECKMARK item gives the form character 251 as its check mark. A form whose
      // check character is already nonzero keeps it, so later items change nothing.
      if (f.action.text() == "CHECKMARK" && kit::form_check_char(form_) == 0 &&
          !ok(kit::form_set_check_char(form_, 251)))
        return false;
    }
    // Comes last because common() needs the finished item to attach names, labels and lists to.
    return common(it, fld, placed, menu);
  }

  // A stored length of 0 leaves the field as long as its picture's input positions.
  bool length(kit::item* fld, int n) { return n == 0 || ok(kit::field_set_length(fld, n)); }

  // Type-14 fields of one group in a row, with nothing but texts, lines and boxes between
  // them, make one group.
  bool option_run(kit::item* fld, const Field& f) {
    if (f.type != kit::ft_option) return close_group();
    // Extends the current run while the group stays the same. For buttons A and B of group 2
    // followed by C of group 5, A starts a run, B becomes its last item, and C links A to B before
    // starting its own run.
    if (run_first_ && f.group == run_group_) {
      run_last_ = fld;
      return true;
    }
    if (!close_group()) return false;
    run_first_ = run_last_ = fld;
    run_group_ = f.group;
    return true;
  }

  // lib_item_common: what fields, text areas and menu items share, and the sub-records.
  bool common(const ItemRecords& it, kit::item* fld, std::vector<Placed>& placed, bool menu) {
    const Field& f = it.field;
    if (!ok(kit::item_set_flags(fld, static_cast<std::uint32_t>(f.flags)))) return false;
    if (!ok(kit::item_set_attrs(fld, f.attr1, f.attr2, f.attr3))) return false;
    if (!f.name.empty() && !ok(kit::item_set_name(fld, f.name.text()))) return false;
    if (!f.help.empty() && !ok(kit::item_set_help(fld, star(f.help, f.options & field_opt_help_from_file))))
      return false;
    if (!f.note.empty() && !ok(kit::item_set_note(fld, f.note.text()))) return false;
    // Menu items have two function names, the other kinds three.
    for (int slot = 0; slot < (menu ? 2 : 3); ++slot) {
      const Str& fn = f.fn[static_cast<std::size_t>(slot)];
      if (!fn.empty() && !ok(kit::item_set_function_name(fld, slot, fn.text()))) return false;
    }
    if ((it.head.flags & item_flag_grouped) && !menu) {
      const int g = it.head.group;
      // A text of the field's group is preferred as label, and a box is taken when there is no
      // text. Just items placed before the field are in the list, so a label must come earlier in
      // the records; without a match the field has none.
      auto label = std::find_if(placed.begin(), placed.end(), [&](const Placed& p) { return p.is_text && p.group == g; });
      if (label == placed.end())
        label = std::find_if(placed.begin(), placed.end(), [&](const Placed& p) { return !p.is_text && p.group == g; });
      if (label != placed.end() && !ok(kit::item_set_label(fld, label->it))) return false;
    }
    const std::string picture = it.picture.text.text();
    for (const auto& sub : it.subs) {
      if (auto* l = std::get_if<ChoiceList>(&sub)) {
        // The list's keyword gets its "*" unconditionally, whereas the help keyword further down
        // gets one when its option is set.
        kit::choice_list* list = kit::choice_list_create(fld, l->row, l->col, l->rows, l->cols,
                                                         kit::border_style(l->border), "*" + l->keyword.text());
        if (!made(list)) return false;
        kit::window* lw = kit::choice_list_window(list);
        if (!made(lw) || !ok(kit::win_set_attr_table(lw, attrs_)) || !ok(kit::win_set_border_attr(lw, l->border_attr)) ||
            !title(lw, l->title, l->title_attr, l->title_place) || !ok(kit::win_set_attr(lw, l->attr)))
          return false;
        if (l->options & list_opt_window_4000) {
          std::uint16_t first = 0, second = 0;
          // Reads the list window's options first so that adding 0x4000 leaves the others as they
          // were.
          if (!ok(kit::win_options(lw, first, second)) ||
              !ok(kit::win_set_options(lw, static_cast<std::uint16_t>(first | 0x4000), second)))
            return false;
        }
        if (!ok(kit::choice_list_set(list, static_cast<int>(picture.size()),
                                     star(l->help, l->options & list_opt_help_from_file), l->value, l->count,
                                     l->list_byte)))
          return false;
      } else if (auto* r = std::get_if<Range>(&sub)) {
        const int type = f.type;
        // These types take no range; the record is skipped and the remaining sub-records still
        // run.
        if (type == kit::ft_menu_item || type == kit::ft_option || type == kit::ft_action) continue;
        if (type == kit::ft_text) {
          // For text fields both limits go through the field's picture before they are set; other
          // types hand them over as stored.
          if (!ok(kit::field_set_range(fld, kit::field_strip_picture(picture, r->low.text()),
                                       kit::field_strip_picture(picture, r->high.text()))))
            return false;
        } else if (!ok(kit::field_set_range(fld, r->low.text(), r->high.text()))) {
          return false;
        }
      } else if (auto* e = std::get_if<FieldExtension>(&sub)) {
        // Time fields ignore this sub-record without failing.
        if (f.type != kit::ft_time &&
            !ok(kit::field_set_extension(fld, e->value1, e->value2, e->value3, e->value4, e->text1.text(),
                                         e->text2.text())))
          return false;
      }
    }
    return true;
  }

  const ObjectRecords& rec_;
  ObjectKind kind_;
  const AttributeTable& attrs_;
  kit::form* form_ = nullptr;
  kit::window* window_ = nullptr;
  int status_ = st_ok;
  // Left column of the region being built, meaningful just while its children are made.
  int region_left_ = 0;
  // Both run pointers are null when no run is open, and both are set when one is. run_group_ has a
  // meaning just while they are set.
  kit::item* run_first_ = nullptr;
  kit::item* run_last_ = nullptr;
  int run_group_ = 0;
};

// Holds the library's lock for one read unless the handle held it already.
class LockScope {
 public:
  // Notes whether the lock was free before take() is called. Scopes can thus nest: an inner one
  // finds the lock held and leaves it for the outer one to release.
  explicit LockScope(library& lib) : lib_(lib), took_(!lib.locked()) {}
  ~LockScope() {
    // take() may have failed, so the lock's present state is checked as well. The unlock status is
    // dropped, since a destructor can't return it.
    if (took_ && lib_.locked()) {
      int st = st_ok;
      lib_unlock(lib_, st);
    }
  }
  int take() {
    int st = st_ok;
    return lib_lock(lib_, st) ? st_ok : st;
  }

 private:
  library& lib_;
  bool took_;
};

int fail_with(int status) {
  // Callers of the public functions see a null pointer and look in kit_error, so the library's
  // status is translated into that variable.
  kit::kit_error = static_cast<std::int16_t>(lib_error_code(status));
  return status;
}

// Reads and checks the object's records, then builds it.
kit::form* read_and_build(std::string_view name, ObjectKind kind, library& lib, kit::window** win) {
  // Cleared before anything can fail. For a window the return value is null on success too, so
  // *win is the sole sign of the outcome.
  if (win) *win = nullptr;
  LockScope lock(lib);
  int st = lock.take();
  ObjectRecords rec;
  try {
    if (st == st_ok && lib_dir_find(lib, name, st)) st = read_object(lib.file(), rec);
    // The records are checked in full before the first kit object exists, so a bad record leaves
    // nothing to free.
    if (st == st_ok && (!check_object(rec).empty() || !pools_fit(rec, kind))) st = st_read;
    if (st != st_ok) {
      fail_with(st);
      return nullptr;
    }
    Builder b(rec, kind, lib.entry()->attributes);
    if (!b.build()) {
      const int bst = b.status();
      b.discard();
      // Set after discard(), so that kit_error holds the library's code on return whatever the
      // freeing did to it.
      fail_with(bst);
      return nullptr;
    }
    // The objects use the library's entry: a form until it is freed, a window for the run.
    if (b.form()) {
      std::shared_ptr<OpenLibrary> use = lib.entry();
      // The callback owns a shared reference to the open library, which keeps the entry alive
      // until the form is freed. The lambda is mutable because reset() changes its captured copy.
      kit::form_on_free(b.form(), [use]() mutable { use.reset(); });
    } else {
      lib_pin(lib.entry());
    }
    if (win) *win = b.window();
    return b.form();
  } catch (const std::bad_alloc&) {
    fail_with(st_memory);
    return nullptr;
  }
}

// Reads one menu and, in mode 1, the sub-menus below it, depth first. The chain holds the names of
// the menus still being read, outermost first; each return after the name is added takes it off
// again, so siblings may share a target.
kit::form* read_menu(std::string_view name, int mode, const function_entry* table, library& lib,
                     std::vector<std::string>& chain) {
  kit::form* menu = read_and_build(name, ObjectKind::menu, lib, nullptr);
  if (!menu) return nullptr;
  if (table) lib_bind_functions(table, menu);
  if (mode != 1) return menu;
  chain.emplace_back(name);
  const int n = kit::form_item_count(menu);
  for (int i = 0; i < n; ++i) {
    kit::item* it = kit::form_item_by_index(menu, i);
    const std::string target(kit::item_target_name(it));
    if (target.empty() || !kit::item_load_target(it)) continue;
    // If MAIN leads to FILE and FILE names MAIN, the chain is MAIN, FILE when the second MAIN
    // turns up, and the read stops there. The test precedes the search for existing forms, so a
    // loop is caught either way.
    if (std::any_of(chain.begin(), chain.end(), [&](const std::string& c) { return c == target; })) {
      // A sub-menu that leads back to a menu being read would be read forever.
      kit::form_free(menu);
      chain.pop_back();
      fail_with(st_build);
      return nullptr;
    }
    // A form the kit already knows by that name is linked as it is and gets no new owner.
    kit::form* sub = kit::form_find(target);
    if (!sub) {
      sub = read_menu(target, 1, table, lib, chain);
      if (!sub || !kit::form_set_owner(sub, menu)) {
        // The sub-menu has no owner yet when setting one fails, so it is freed separately from the
        // menu. If it could not be read at all, the inner call has already set kit_error, and that
        // value is left alone.
        if (sub) kit::form_free(sub);
        kit::form_free(menu);
        chain.pop_back();
        if (!sub) return nullptr;
        fail_with(st_build);
        return nullptr;
      }
    }
    kit::item_set_target(it, sub);
  }
  chain.pop_back();
  return menu;
}

}  // namespace

kit::form* _lfmget(std::string_view name, ObjectKind kind, library& lib, kit::window** win) {
  return read_and_build(name, kind, lib, win);
}

kit::form* lib_read_form(std::string_view name, std::span<std::uint8_t> buffer, const function_entry* table,
                         kit::memory_file* choices, library& lib) {
  kit::form* f = _lfmget(name, ObjectKind::form, lib, nullptr);
  if (!f) return nullptr;
  // A null buffer or null choices means there is nothing to bind, which counts as success. A
  // failed record buffer skips the choice files.
  const bool bound = (buffer.data() == nullptr || kit::bind_record_buffer(f, buffer)) &&
                     (choices == nullptr || kit::bind_memfiles(f, choices));
  if (!bound) {
    // kit_error holds the kit's own number (a buffer too small for the form's layout).
    const std::int16_t error = kit::kit_error;
    // Freeing the form may change kit_error, so the number is saved before and put back after.
    kit::form_free(f);
    kit::kit_error = error;
    return nullptr;
  }
  if (table) lib_bind_functions(table, f);
  return f;
}

kit::form* dl_mnget(std::string_view name, int mode, const function_entry* table, library& lib) {
  // Held across the whole menu tree, so the reads of the sub-menus find the lock taken and do not
  // release it between menus.
  LockScope lock(lib);
  if (int st = lock.take(); st != st_ok) {
    fail_with(st);
    return nullptr;
  }
  std::vector<std::string> chain;
  return read_menu(name, mode, table, lib, chain);
}

kit::window* lib_read_window(std::string_view name, const function_entry* table, library& lib) {
  kit::window* w = nullptr;
  // The result is ignored on purpose: it is the form pointer, which is null for windows. Success
  // shows in w.
  _lfmget(name, ObjectKind::window, lib, &w);
  if (w && table) lib_bind_window(table, w);
  return w;
}

}  // namespace qv::screenkit
