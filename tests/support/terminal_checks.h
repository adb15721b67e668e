// Checks that a full-screen program gave the terminal back: run it through shell_around(),
// then expect_shell_back() once the marker after it has been printed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/tmux_session.h"

namespace qv::testing {

// What the shell prints before the program, and the marker it prints when all is done.
inline constexpr char shell_before[] = "SHELL-SCREEN-BEFORE";
inline constexpr char shell_done[] = "TTY-END";

// A shell line for a TmuxSession: prints shell_before, runs `program` (a shell command), then
// prints its exit code ("EXIT=n"), the terminal's line mode and echo, and shell_done. An
// interrupt ends only the program, not the shell.
inline std::string shell_around(const std::string& program) {
  return std::string("trap : INT; echo ") + shell_before + "; " + program +
         "; echo EXIT=\\$?; stty -a | tr -s ' ;\\n' '  ' | grep -o -e ' -*icanon' -e ' -*echo ' | tr -d '\\n'; "
         "echo ' " + shell_done + "'; sleep 30";
}

// The shell's own screen is back: the normal screen with what the shell printed before the
// program, none of the program's page (`page_text` is a text only the page shows), every
// cell in the terminal's default attributes and colours, the cursor shown, line mode and echo.
inline void expect_shell_back(const TmuxSession& s, const std::string& page_text) {
  const std::string screen = s.capture();
  EXPECT_EQ(s.flag("alternate_on"), "0");
  EXPECT_EQ(s.flag("cursor_flag"), "1");
  EXPECT_NE(screen.find(shell_before), std::string::npos) << screen;
  EXPECT_EQ(screen.find(page_text), std::string::npos) << screen;
  const std::string attributes = s.capture_attributes();
  EXPECT_EQ(attributes.find("\x1b["), std::string::npos) << attributes;
  EXPECT_NE(screen.find(" icanon"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("-icanon"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" echo"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("-echo"), std::string::npos) << screen;
}

}  // namespace qv::testing
