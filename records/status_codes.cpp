/*
 * Translates raw line and transfer results into the program's own codes, and those codes into
 * display text. A map built at compile time joins a rule for the serial range with a list for the
 * transfer range, and comm_status searches it. Text lookup goes by position, so a raw result needs
 * comm_status first: status_text(-604) gives "Unknown Error", while comm_status(-604) gives -41,
 * which has its own text.
 */
#include "records/status_codes.h"

#include <array>

namespace qv::records {

// status_text indexes by the negated code and does not look at the code column, so a row inserted,
// dropped or moved shifts the texts after it. A new last row also needs st_lowest and the array
// size changed.
const StatusText status_texts[58] = {
    {0, "Successful"},
    {-1, "User abort"},
    {-2, "Time out"},
    {-3, "Unknown Error"},
    {-4, "Invalid port"},
    {-5, "Port already open"},
    {-6, "Invalid buffer size"},
    {-7, "Out of memory"},
    {-8, "Port not open"},
    {-9, "Invalid parameters"},
    {-10, "Buffer empty"},
    {-11, "Buffer full"},
    {-12, "No clear to send"},
    {-13, "No carrier"},
    {-14, "No data set ready"},
    {-15, "No UART present"},
    {-16, "XM status"},
    {-17, "File error"},
    {-18, "XM error"},
    {-19, "Widetrack unavailable"},
    {-20, "IRQ conflict"},
    {-21, "CRC mode"},
    {-22, "Hayes not OK"},
    {-23, "Hayes not responding"},
    {-24, "Function not supported in driver"},
    {-25, "Invalid baud rate"},
    {-26, "Invalid parity"},
    {-27, "Invalid data bits"},
    {-28, "Invalid stop bits"},
    {-29, "Reserved"},
    {-30, "Driver not installed"},
    {-31, "Buffer overflow"},
    {-32, "Connect failed"},
    {-33, "DOS extender error"},
    {-34, "Invalid serial board number"},
    {-35, "Board in use"},
    {-36, "Handshake blocked due to XOFF"},
    {-37, "Too many ports in use"},
    {-38, "Invalid IRQ"},
    {-39, "File open error"},
    {-40, "Can't send NAK"},
    {-41, "Can't send ACK"},
    {-42, "Transfer aborted from remote side"},
    {-43, "File IO error"},
    {-44, "Bad packet size"},
    {-45, "Too many errors"},
    {-46, "Can't transmit buffer"},
    {-47, "Can't send end of transmission"},
    {-48, "Protocol error at remote side"},
    {-49, "Can't transmit character"},
    {-50, "Can't get character"},
    {-51, "Garbage received"},
    {-52, "File not found"},
    {-53, "Database error"},
    {-54, "Activity not found"},
    {-55, "Call failed"},
    {-56, "Store not found"},
    {-57, "File list not found"},
};

namespace {

constexpr std::size_t serial_rows = 38;
constexpr std::size_t transfer_rows = 17;

// Serial kit: -1..-9 shift by two, -10 is the time-out, -11..-15 shift by one, -16 is the
// operator's abort, -17..-38 keep their number.
constexpr status_code serial_status(int code) {
  // The tests run from the top down, so each range needs just its lower bound: -9 becomes -11, -11
  // becomes -12 and -17 stays -17.
  if (code >= -9) return static_cast<status_code>(code - 2);
  if (code == -10) return st_time_out;
  if (code >= -15) return static_cast<status_code>(code - 1);
  if (code == -16) return st_user_abort;
  return static_cast<status_code>(code);
}

// Entry i translates the code -601 - i, so the order matters: entry 0 turns -601 into -7 and entry
// 16 turns -617 into -2.
constexpr std::array<status_code, transfer_rows> transfer_status = {
    -7, -39, -40, -41, -1, -42, -43, -2, -44, -45, -3, -46, -47, -48, -49, -50, -2};

constexpr auto build_map() {
  // Holds 56 rows: the zero row, then 38 serial and 17 transfer rows.
  std::array<CodeMapRow, 1 + serial_rows + transfer_rows> rows{};
  std::size_t n = 0;
  rows[n++] = {0, 0};
  for (int c = -1; c >= -static_cast<int>(serial_rows); --c)
    rows[n++] = {static_cast<std::int16_t>(c), serial_status(c)};
  for (std::size_t i = 0; i < transfer_rows; ++i)
    rows[n++] = {static_cast<std::int16_t>(-601 - static_cast<int>(i)), transfer_status[i]};
  return rows;
}

constexpr auto code_map = build_map();

}  // namespace

std::span<const CodeMapRow> comm_code_map() { return code_map; }

const char* status_text(int code) {
  if (code >= 0) return status_texts[0].text;
  // Keeps the index within 0 to 57: -58 takes row 3 instead of reading past the table.
  if (code < st_lowest) return status_texts[-st_unknown].text;
  return status_texts[-code].text;
}

const char* status_text_ok(int code) { return code >= 0 ? "Ok" : status_text(code); }

status_code comm_status(int code) {
  if (code >= 0) return st_success;
  for (const auto& row : code_map)
    if (row.source == code) return row.status;
  // Reached by codes in the gap from -39 to -600 and by those below -617.
  return st_unknown;
}

}  // namespace qv::records
