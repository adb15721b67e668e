// The record database demo: creates the four tables in a temporary folder, adds a few
// records, lists each table in key order, and removes the folder again (--keep leaves it).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/command_line.h"
#include "common/temp_folder.h"
#include "records/db_tables.h"

namespace fs = std::filesystem;
using namespace qv::records;

namespace {

constexpr char usage[] =
    "usage: qv_dbdemo [--keep]\n"
    "  Creates the polling program's four tables in a new folder under the temporary folder\n"
    "  ($TMPDIR, else /tmp), adds a few records, lists each table in key order, and removes\n"
    "  the folder again.\n"
    "  --keep  leave the folder and its tables in place\n";

// A last-poll date ("MMDDYY" read as a number) and time ("HHMMSS") as a person reads them.
std::string date_and_time(std::int32_t mmddyy, std::string hhmmss) {
  // For example 122126 gives month 12, day 1221 % 100 = 21 and year 26. Years below 80 count as
  // 20yy and the rest as 19yy, so 26 prints as 2026 and 85 as 1985.
  const int month = mmddyy / 10000, day = mmddyy / 100 % 100, yy = mmddyy % 100;
  // Padding to six characters keeps the offsets 2 and 4 below inside the string: "0200" becomes
  // "020000", and an empty time prints as 00:00:00.
  hhmmss.resize(6, '0');
  char out[40];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %.2s:%.2s:%.2s", yy < 80 ? 2000 + yy : 1900 + yy, month, day,
                hhmmss.c_str(), hhmmss.c_str() + 2, hhmmss.c_str() + 4);
  return out;
}

// Adds whatever is in the table's record area, so the caller must encode its record there first.
// Returns 0 or 1, so that run() can combine the results into an exit code.
int add(int table) {
  if (qv::db::io_status st = qv::db::add_rec(db_files[static_cast<std::size_t>(table)].slot, table_record(table))) {
    std::fprintf(stderr, "qv_dbdemo: adding to %s failed: %s\n", db_files[static_cast<std::size_t>(table)].base_name,
                 qv::db::status_name(st));
    return 1;
  }
  return 0;
}

// Walks the table through the same record area that add() takes its data from, so each record is
// shown before the next read replaces it. The first nonzero status ends the walk.
template <class Show>
void list(int table, Show show) {
  const db_file& f = db_files[static_cast<std::size_t>(table)];
  std::printf("%s (%s, %s):\n", f.base_name, db_data_name(table).c_str(), db_index_name(table).c_str());
  auto rec = table_record(table);
  for (auto st = qv::db::first_rec(f.slot, rec); st == 0; st = qv::db::next_rec(f.slot, rec)) show(rec);
}

// A failed add is remembered in `failed` but stops nothing: the remaining adds and all four
// listings still run, and the return value becomes the exit code.
int run() {
  int failed = 0;
  // The ids are deliberately out of order, so a listing in key order starts with 00120 although
  // 00310 was added first.
  const char* stores[][4] = {{"00310", "Harbour Street", "COM2", "D"},
                             {"00120", "Market Square", "COM1", "N"},
                             {"00205", "Mill Lane", "COM1", "N"}};
  for (auto& s : stores) {
    store_record r;
    set_text(r.id, s[0]);
    set_text(r.name, s[1]);
    set_text(r.port, s[2]);
    // The connect code is one character. The listing below prints 'N' as a modem and anything else
    // as direct.
    r.connect = s[3][0];
    r.baud_rate = 9600;
    r.data_bits = 8;
    r.parity = 'N';
    r.stop_bits = 1;
    set_text(r.serial, std::string("SN") + s[0]);
    r.encode(table_record(QVSTORES));
    failed |= add(QVSTORES);
  }
  file_list_record l;
  set_text(l.id, "PRICE");
  set_text(l.name, "Price files to the stores");
  set_text(l.sr[0].first_name, "PRICES.DAT");
  set_text(l.sr[0].second_name, "PRICES.DAT");
  l.sr[0].required = 'Y';
  l.encode(table_record(QVFLISTS));
  failed |= add(QVFLISTS);
  activity_record a;
  set_text(a.id, "NIGHT");
  set_text(a.name, "Nightly price run");
  set_text(a.beg_time, "02:00");
  set_text(a.log_name, "NIGHT.LOG");
  a.timeout = 30;
  a.retries = 2;
  // The stores go in by array order, not key order, so this activity lists 00310 00120 00205. Each
  // is sent "PRICE", the id of the file list added above.
  for (int i = 0; i < 3; ++i) {
    set_text(a.sr[static_cast<std::size_t>(i)].store_id, stores[i][0]);
    set_text(a.sr[static_cast<std::size_t>(i)].send_id, "PRICE");
  }
  a.encode(table_record(QVACTIVS));
  failed |= add(QVACTIVS);
  last_poll_record p;
  // The key is the activity id followed directly by the store id, "NIGHT" and "00120", which fills
  // the ten columns of the listing.
  set_text(p.ids, "NIGHT00120");
  // With the start time below, this prints as 2026-12-21 02:00:01.
  p.lp.start_date = 122126;
  set_text(p.lp.start_time, "020001");
  set_text(p.lp.activity_id, "NIGHT");
  p.lp.files_sent = 1;
  p.lp.bytes_sent = 48213;
  p.encode(table_record(QVLASTPL));
  failed |= add(QVLASTPL);

  list(QVSTORES, [](auto rec) {
    auto s = store_record::decode(rec);
    std::printf("  %-5s  %-20s %-5s %s %ld baud  serial %s\n", text_of(s.id).c_str(), text_of(s.name).c_str(),
                text_of(s.port).c_str(), s.connect == 'N' ? "modem " : "direct", static_cast<long>(s.baud_rate),
                text_of(s.serial).c_str());
  });
  list(QVFLISTS, [](auto rec) {
    auto f = file_list_record::decode(rec);
    std::printf("  %-5s  %s: %s\n", text_of(f.id).c_str(), text_of(f.name).c_str(), text_of(f.sr[0].first_name).c_str());
  });
  list(QVACTIVS, [](auto rec) {
    auto v = activity_record::decode(rec);
    std::printf("  %-5s  %s at %s, %d retries, stores %s %s %s\n", text_of(v.id).c_str(), text_of(v.name).c_str(),
                text_of(v.beg_time).c_str(), v.retries, text_of(v.sr[0].store_id).c_str(),
                text_of(v.sr[1].store_id).c_str(), text_of(v.sr[2].store_id).c_str());
  });
  list(QVLASTPL, [](auto rec) {
    auto v = last_poll_record::decode(rec);
    std::printf("  %-10s  started %s, %d file(s) sent, %ld bytes\n", text_of(v.ids).c_str(),
                date_and_time(v.lp.start_date, text_of(v.lp.start_time)).c_str(), v.lp.files_sent,
                static_cast<long>(v.lp.bytes_sent));
  });
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  qv::CommandLine cl(argc, argv, "qv_dbdemo", usage);
  bool keep = false;
  while (cl.next()) {
    if (cl.is("--keep")) keep = true;
    else cl.unknown();
  }
  const auto tmp = qv::temp_folder("qv_dbdemo");
  if (!tmp) return 1;
  // The process id keeps two demos running at the same time out of each other's folder.
  const fs::path dir = *tmp / ("qv_dbdemo_" + std::to_string(::getpid()));
  std::error_code ec;
  // A folder left by an earlier process with the same id has to go first: create_directories
  // returns false for one that already exists, which would end the demo here.
  fs::remove_all(dir, ec);
  if (!fs::create_directories(dir, ec)) {
    std::fprintf(stderr, "qv_dbdemo: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  set_db_folder(dir);
  // Stays 1 unless the tables open and run() gives its own result.
  int rc = 1;
  // The folder must be set before this, and the tables are opened only when db_init returned 0.
  if (db_init() == 0 && db_open_all() == 0) {
    std::printf("Tables created in %s\n\n", dir.c_str());
    rc = run();
  } else {
    std::fprintf(stderr, "qv_dbdemo: the tables could not be created in %s\n", dir.c_str());
  }
  // Runs whether or not the tables opened, and before the folder is deleted or reported as kept.
  db_shutdown();
  if (keep) {
    std::printf("\nThe tables are left in %s\n", dir.c_str());
  } else if (fs::remove_all(dir, ec); ec) {
    std::fprintf(stderr, "qv_dbdemo: cannot remove %s: %s\n", dir.c_str(), ec.message().c_str());
    rc = 1;
  } else {
    std::printf("\n%s and its tables are removed (--keep leaves them)\n", dir.c_str());
  }
  return rc;
}
