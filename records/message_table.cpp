/*
 * Holds the fixed texts that other code picks by MessageId: a text's position is its id's number,
 * so msg_not_on_file, 6, finds the seventh entry.
 */
#include "records/message_table.h"

namespace qv::records {

// Keep the order in step with MessageId: a text inserted in the middle shifts those after it. Some
// entries are fragments, which check_event_row joins into "Store # 007 not on file".
const char* const message_table[34] = {
    "Delete record",
    "Delete current line",
    "Record on file, Replace",
    "Save Changes",
    "Loose Changes",
    "Do you wish to quit Quorvane",
    "not on file",
    "Send list",
    "Receive list",
    "ASAP",
    "Store",
    "Filelist",
    "Activity",
    "name cannot be blank",
    "Never polled",
    "Event must have a send or receive filelist",
    "Invalid baud rate",
    "Data bits must be either 7 or 8",
    "Invalid device ID",
    "Parity must be:  N)one O)dd or E)ven",
    "Invalid filename",
    "Stop bits must be:  1  or  2",
    "Time must be either ASAP or of the form HH:MM",
    "Modem connection requires data phone number",
    "Timeout value cannot be negative",
    "Timeout value cannot be zero",
    "Retries cannot be negative",
    "Time value missing :",
    "Event must have a store ID",
    "Record must be saved before duplicating",
    "Activity must have one event",
    "Filelist must have one filename",
    "Store defaults cannot be loaded from ID field",
    "Timeout value cannot be over 32767",
};

}  // namespace qv::records
