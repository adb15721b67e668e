// The file exchange of a session, one file at a time. The sending side offers the file with
// its size, time and checksum in a "fi" message:
//
//   fi <name> <size> ' ' <mode> ' ' "<date text and a newline>" <checksum> ' '
//
// (the size and the mode carry a blank of their own, so two blanks follow each; the date text
// is offer_date_text's; the checksum is file_checksum's as a signed 16-bit number), or sends
// "fnf" with the name when it has no such file. The receiving side answers "no_send" when it
// already has the same file (size, time to the minute, checksum), "bad_path" when it cannot or
// will not take it, or "send", and the file then travels by ZMODEM.
//
// Every name resolves below the session's folder, which stands for the drive ("C:\POS\X",
// "\POS\X" and "POS\X" are one file); a name that would leave it, or a device name, is
// refused and never cut. A received file replaces the old one only when it is whole and its
// size and checksum are those of the offer; the offered time is set on it before.
#pragma once

#include <string_view>

#include "link/session.h"

namespace qv {

// Offers the file `local_path` to the other end under `remote_name`, and sends it when asked.
// 0 when the other end has it already or it is empty; else the transfer's status. -52 after
// "fnf" (no such file, or a refused name); -51 for an answer other than "send" or "no_send"
// ("bad_path" included); or the failure of a message.
status_code offer_file(Session& s, std::string_view local_path, std::string_view remote_name);

// Takes the other end's offer and receives the file when it is not here already. When
// `expected_name` is given the offer must be of that name (ASCII case aside): the hub asked
// for it. 0 or more on success; -52 after "fnf"; -51 for a message that is no offer, an offer
// of another name, or a file that came in unlike its offer; -39 after "bad_path" (a refused
// name, a path longer than receive_name holds, or a file that cannot be created); or the
// failure of a message or the transfer.
status_code accept_file(Session& s, std::string_view expected_name = {});

}  // namespace qv
