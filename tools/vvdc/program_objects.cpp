#include "tools/vvdc/program_objects.h"

#include <algorithm>

#include "platform/kit/kit_types.h"
#include "records/form_buffers.h"
#include "screenkit/function_table.h"
#include "ui/bound_names.h"

namespace qv::vvdc {

using screenkit::ObjectKind;

namespace {

// The record buffers, field by field (text fields with their closing NUL); the polling
// records' forms take their sizes from records/form_buffers.h, which lays them out:
constexpr ProgramObject objects[] = {
    {"main_menu", ObjectKind::menu, 0},
    {"key_form_help", ObjectKind::window, 0},
    {"id_key_help", ObjectKind::window, 0},
    {"run_act_key_hel", ObjectKind::window, 0},
    {"dk_key_help_win", ObjectKind::window, 0},
    {"store_key_help", ObjectKind::window, 0},
    {"flist_key_help", ObjectKind::window, 0},
    {"fl_scr_key_help", ObjectKind::window, 0},
    {"act_key_help", ObjectKind::window, 0},
    {"al_scr_key_help", ObjectKind::window, 0},
    {"dialog", ObjectKind::window, 0},
    // activity id 6, name 26
    {"run_activity", ObjectKind::form, records::form_size::run_activity},
    // the answer character
    {"about_to_poll", ObjectKind::form, records::form_size::about_to_poll},
    // new id 6
    {"dup_key", ObjectKind::form, records::form_size::dup_key},
    // 5 dates and times of 7, files sent and received (i16), bytes sent and received (i32),
    // status (i8), status text 26
    {"last_poll_stat", ObjectKind::form, records::form_size::last_poll_stat},
    // activity id 6 and name 21, then the last_poll_stat fields
    {"lp_store", ObjectKind::form, records::form_size::lp_store},
    // the settings record: port 16, connection, baud (i32), data bits, parity, stop bits,
    // log name 26, time-out and retries (i16)
    {"set_up", ObjectKind::form, records::form_size::set_up},
    // activity defaults: log name 26, time-out and retries (i16)
    {"act_defs", ObjectKind::form, records::form_size::act_defs},
    // id 6, name 31, voice 16, modem phone 16, contact 31, port 16, connection, baud (i32),
    // data bits, parity, stop bits
    {"stores", ObjectKind::form, records::form_size::stores},
    // id 6, name 26, 150 rows of hub name 26, store name 26, required flag
    {"file_list", ObjectKind::form, records::form_size::file_list},
    // id 6, name 21, start time 6, log name 26, time-out and retries (i16), 150 rows of three
    // ids of 6
    {"act_list", ObjectKind::form, records::form_size::act_list},
    // activity and store id 6, action 10, text 47, status 57, start 9, length (i32),
    // elapsed 9, bytes (i32), percent (i16)
    {"store_poll_stat", ObjectKind::form, 154},
    // action 10, text 47, status 57, start 9, length (i32), elapsed 9, bytes and percent (i32)
    {"hub_file_stat", ObjectKind::form, 144},
    // retry 9, store id 6, four file counts (i16), bytes sent and received (i32), start and
    // elapsed 9
    {"hub_store_stat", ObjectKind::form, 49},
    // activity id 6, four counts (i16), two byte counts (i32), start and elapsed 9
    {"hub_act_stat", ObjectKind::form, 40},
    // start time and current time, 6 each
    {"wait_to_poll", ObjectKind::form, 12},
    // error number (i16), status text 46, file name 52, step 22
    {"db_error", ObjectKind::form, records::form_size::db_error},
};

// The program's own list (ui/bound_names.h), from which its function_table is made too.
#define QV_BOUND_NAME(name, slot) {#name, Slot::slot},
constexpr BoundName names[] = {QV_BOUND_FUNCTIONS(QV_BOUND_NAME)};
#undef QV_BOUND_NAME

const char* slot_text(Slot s) {
  switch (s) {
    case Slot::form_exit: return "a form's leave function (head fn2)";
    case Slot::form_validator: return "a form's validator (head fn3)";
    case Slot::field_entry: return "a field's entry function (fn0)";
    case Slot::field_exit: return "a field's leave function (fn1)";
    case Slot::field_validator: return "a field's validator (fn2)";
    case Slot::row_exit: return "a region's row-leave function (fn4)";
    case Slot::menu_action: return "a menu item's action";
    default: return "another slot";
  }
}

struct ProgramChecker {
  const LibrarySource& lib;
  Diagnostics& diags;
  const SourceObject* object = nullptr;

  void bound(const screenkit::Str& stored, Slot slot) {
    const std::string name = stored.text();
    if (name.empty()) return;
    const BoundName* found = nullptr;
    for (const auto& b : names)
      if (name == b.name) found = &b;
    const std::string where = "object \"" + object->name + "\": ";
    if (!found) {
      diags.push_back({object->line, where + "function name \"" + name + "\" is not one the program binds"});
    } else if (found->slot != slot) {
      diags.push_back({object->line, where + "\"" + name + "\" belongs in " + slot_text(found->slot) +
                                         ", not in " + slot_text(slot)});
    }
  }

  void item(const screenkit::ItemRecords& it, ObjectKind kind, bool in_region) {
    using namespace screenkit;
    if (it.head.kind == item_region) {
      const Region& r = it.region;
      bound(r.fn0, Slot::other);
      bound(r.fn1, Slot::other);
      bound(r.fn2, Slot::other);
      bound(r.fn3, Slot::other);
      bound(r.fn4, Slot::row_exit);
      for (const auto& child : it.nested) item(child, kind, true);
      return;
    }
    if (!has_field_record(it.head.kind)) return;
    const Field& f = it.field;
    const bool menu_item = kind == ObjectKind::menu && it.head.kind == item_field && !in_region;
    if (menu_item) {
      bound(f.fn[0], Slot::other);
      bound(f.fn[1], Slot::other);
      const std::string action = f.action.text();
      const bool kit_action = screenkit::is_kit_action(action);
      if (!kit_action) bound(f.action, Slot::menu_action);
      if (kit_action && action != "CHECKMARK") {
        const std::string target = f.target.text();
        const bool present = std::any_of(lib.objects.begin(), lib.objects.end(),
                                         [&](const SourceObject& o) { return o.name == target; });
        if (!present)
          diags.push_back({object->line, "object \"" + object->name + "\": menu target \"" + target +
                                             "\" is not in the library"});
      }
      return;
    }
    bound(f.fn[0], Slot::field_entry);
    bound(f.fn[1], Slot::field_exit);
    bound(f.fn[2], Slot::field_validator);
    if (f.type == kit::ft_action) bound(f.action, Slot::other);
  }

  void run() {
    for (const auto& o : lib.objects) {
      object = &o;
      const ProgramObject* p = find_program_object(o.name);
      const ObjectKind kind = p ? p->kind : ObjectKind::form;
      const auto& h = o.records.head;
      if (kind != ObjectKind::window) {
        bound(h.fn[0], Slot::other);
        bound(h.fn[1], Slot::other);
        bound(h.fn[2], Slot::form_exit);
        bound(h.fn[3], Slot::form_validator);
      }
      bound(h.fn[4], Slot::other);
      bound(h.fn[5], Slot::other);
      for (const auto& it : o.records.items) item(it, kind, false);
    }
    for (const auto& p : objects) {
      const bool present = std::any_of(lib.objects.begin(), lib.objects.end(), [&](const SourceObject& o) {
        return o.name == p.name && (o.entry.flags & screenkit::entry_deleted) == 0;
      });
      if (!present) diags.push_back({0, std::string("the program loads \"") + p.name + "\", which is missing"});
    }
  }
};

}  // namespace

std::span<const ProgramObject> program_objects() { return objects; }

const ProgramObject* find_program_object(std::string_view name) {
  for (const auto& p : objects)
    if (name == p.name) return &p;
  return nullptr;
}

std::span<const BoundName> bound_names() { return names; }

void check_program(const LibrarySource& lib, Diagnostics& diags) { ProgramChecker{lib, diags}.run(); }

}  // namespace qv::vvdc
