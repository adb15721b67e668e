/*
 * Store mode and the batch run set exit_message before exit_with_status, because nothing after
 * that call is reached.
 */
#include "ui/unattended_runs.h"

#include "engine/activity_run.h"
#include "engine/store_mode.h"
#include "records/db_tables.h"
#include "records/key_rebuild.h"
#include "ui/exit_status.h"

namespace qv::ui {
namespace {

constexpr int database_error_exit = 53;  // -53, "Database error"

}  // namespace

void run_store_mode(const std::string& log_name) {
  exit_message = 1;
  exit_with_status(exit_code_of(engine::store_mode(log_name)));
}

void run_rebuild() { exit_with_status(records::db_rebuild_all() == 0 ? 0 : database_error_exit); }

void run_batch(const std::string& activity_id, bool database_failed) {
  // When start-up has already failed, db_open_all is not called at all. Leaving here, ahead of
  // exit_message, ends the run without the exit line.
  if (database_failed || records::db_open_all() != 0) exit_with_status(database_error_exit);
  const int status = engine::poll_activity(activity_id);
  exit_message = 1;
  exit_with_status(exit_code_of(status));
}

}  // namespace qv::ui
