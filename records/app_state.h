// The application state: the one block of form buffers, form and window handles and the
// settings copy that the operator interface, the record forms, the settings file and the
// polling engine share for the whole run of the polling program.
//
// Start-up allocates it (allocate_app_state) and frees it at the end of an interactive run;
// the store-mode, rebuild and batch paths end the program without freeing it. Handles are
// null until their object is loaded; an object once loaded stays loaded until exit. Records,
// the engine and the UI reach the block through app(); the form buffers are byte layouts
// (records/form_buffers.h) that the kit reads and writes through the bound form.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/kit/kit_form.h"
#include "platform/kit/kit_window.h"
#include "platform/kit/memory_file.h"
#include "records/form_buffers.h"

namespace qv::records {

template <std::size_t N>
using form_buffer = std::array<std::uint8_t, N>;

struct app_state {
  form_buffer<form_size::stores> stores_buffer{};
  kit::window* key_form_help = nullptr;
  kit::window* store_key_help = nullptr;  // loaded with the stores form
  kit::window* id_key_help = nullptr;
  kit::form* stores_form = nullptr;  // loaded on first use
  form_buffer<form_size::file_list> file_list_buffer{};
  kit::window* flist_key_help = nullptr;
  kit::window* fl_scr_key_help = nullptr;
  kit::form* file_list_form = nullptr;
  form_buffer<form_size::act_list> act_list_buffer{};
  kit::window* act_key_help = nullptr;
  kit::window* al_scr_key_help = nullptr;
  kit::form* act_list_form = nullptr;
  form_buffer<form_size::run_activity> run_activity_buffer{};
  kit::form* run_activity_form = nullptr;
  kit::form* about_to_poll_form = nullptr;
  form_buffer<form_size::about_to_poll> about_to_poll_buffer{};  // the answer, Y or N
  kit::window* run_act_key_hel = nullptr;
  form_buffer<form_size::set_up> settings{};  // the setup_record read from "qvsetup.cfg"
  form_buffer<form_size::set_up> set_up_buffer{};  // the form "set_up": the same layout
  form_buffer<form_size::act_defs> act_defs_buffer{};
  kit::form* set_up_form = nullptr;
  kit::form* act_defs_form = nullptr;
  form_buffer<form_size::dup_key> dup_key_buffer{};  // the new key typed on "dup_key"
  kit::form* dup_key_form = nullptr;
  kit::window* dk_key_help_win = nullptr;
  std::unique_ptr<kit::memory_file> choice_file;  // the choice lists, 50 rows of 80
  form_buffer<form_size::last_poll_stat> last_poll_stat_buffer{};
  form_buffer<form_size::lp_store> lp_store_buffer{};
  kit::form* last_poll_stat_form = nullptr;
  kit::form* lp_store_form = nullptr;
  // Beside the block in the program's design, kept here so that every part reaches them: the
  // main menu and its window, whose image the editors save and restore and which the run
  // dialog hides while an activity runs.
  kit::form* main_menu = nullptr;
  kit::window* menu_window = nullptr;
};

// The form buffer of editor 0 (stores), 1 (file lists) or 2 (activities).
std::span<std::uint8_t> editor_buffer(int editor);
// The loaded form of an editor (null until loaded, or for another number).
kit::form* editor_form(int editor);

// The block in use. Allocate it (or point at one) before any record form, settings or
// last-poll function runs.
app_state& app();
bool have_app_state();

// Allocates the block through the kit (must_alloc: running out of memory ends the program
// with a screen error), zero-filled, and makes it the block in use.
app_state& allocate_app_state(int line, const char* module);
// Frees the allocated block; the choice file goes with it, the kit objects stay the kit's.
void free_app_state();

// Makes a block of the caller's the one in use (null: none), for a program part or test that
// owns its own.
void use_app_state(app_state* state);

}  // namespace qv::records
