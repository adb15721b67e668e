// The validators that the fields and forms of the screen library name. The kit calls a field
// validator with the field's text (kit_call::text; the form in kit_call::frm) when the operator
// leaves the field, and a form validator with the form when it is accepted. Each returns 1 to
// accept and 0 to refuse; a refusing validator (all but val_yes_no) first shows why in a
// message box, and the kit keeps the cursor on the field or form.
#pragma once

#include <string_view>

#include "platform/kit/kit_types.h"

namespace qv::ui {

// 1 when the text holds a character other than a blank, else 0.
int skip_blanks(std::string_view text);

// The id validators' test: the first five characters without trailing blanks (a store id of
// one or two digits filled to three) are empty or on file in the table; otherwise "<Store|
// Filelist|Activity> <id> is not on file" is shown and the result is 0.
int check_id_exists(std::string_view text, int table);

// Field validators.
int val_baud_rate(kit::kit_call& c);    // 300 times a power of 2 up to 38400, 57600 or 115200
int val_data_bits(kit::kit_call& c);    // 7 or 8
int val_stop_bits(kit::kit_call& c);    // 1 or 2
int val_parity(kit::kit_call& c);       // N, O or E
int val_yes_no(kit::kit_call& c);       // blank, Y or N; refuses without a message
int val_device_id(kit::kit_call& c);    // one word, no leading or inner blanks
int val_pathname(kit::kit_call& c);     // empty, or no < > | ? * and no inner blanks
int val_store_fname(kit::kit_call& c);  // "<same>", or as val_pathname
int val_time_str(kit::kit_call& c);     // blank, "ASAP..." or HH:MM
int val_timeout(kit::kit_call& c);      // 1 to 32767, read whole (70000 is not 4464)
int val_retries(kit::kit_call& c);      // 0 or more
int val_store_id(kit::kit_call& c);     // empty or on file: stores
int val_file_list(kit::kit_call& c);    // file lists
int val_act_id(kit::kit_call& c);       // activities
int val_name_field(kit::kit_call& c);   // not blank on a record editor showing its record

// Form validators of "stores", "file_list" and "act_list": a modem store needs its data phone
// (the line is direct when the connection flag is yes), a file list one file, an activity one
// event. They apply only while the form shows the record of its buffer.
int val_store_form(kit::kit_call& c);
int val_file_form(kit::kit_call& c);
int val_act_form(kit::kit_call& c);

}  // namespace qv::ui
