// Result codes of the serial kit. 0 (or a byte, or a count) is success; every failure is a
// negative code from this list. The polling program translates them into its own status set,
// so the numbers are fixed: each is the one its caller's translation table expects.
#pragma once

namespace qv::serial {

inline constexpr int kit_ok = 0;
inline constexpr int kit_error = -1;            // an I/O failure with no better code
inline constexpr int kit_invalid_port = -2;     // index outside COM1..COM4
inline constexpr int kit_already_open = -3;     // another holder has the device
inline constexpr int kit_invalid_buffer = -4;
inline constexpr int kit_out_of_memory = -5;
inline constexpr int kit_not_open = -6;         // an operation on a closed or failed port
inline constexpr int kit_invalid_params = -7;
inline constexpr int kit_no_byte = -8;          // nothing waits in the receive buffer
inline constexpr int kit_tx_full = -9;          // the transmit buffer cannot take it yet
inline constexpr int kit_timeout = -10;
inline constexpr int kit_no_cts = -11;
inline constexpr int kit_no_carrier = -12;
inline constexpr int kit_no_dsr = -13;
inline constexpr int kit_no_uart = -14;         // no such device, or not a terminal device
inline constexpr int kit_bad_baud = -25;
inline constexpr int kit_bad_parity = -26;
inline constexpr int kit_bad_data_bits = -27;
inline constexpr int kit_bad_stop_bits = -28;
inline constexpr int kit_xoff_held = -36;       // transmission held by the peer's XOFF
inline constexpr int kit_too_many_ports = -37;

}  // namespace qv::serial
