// A program in a real terminal for end-to-end tests: a private tmux server (its own socket,
// no user configuration) with one session of the given size, driven by keys and read back
// by captures of its screen. The server goes with the object.
#pragma once

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace qv::testing {

// What a shell command prints on its standard output.
inline std::string command_output(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  ::pclose(p);
  return out;
}

inline bool tmux_available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

class TmuxSession {
 public:
  // Runs `command` (a shell line, placed in double quotes: escape `$` and `"` in it) in a
  // session of cols x rows cells.
  explicit TmuxSession(const std::string& command, int cols = 80, int rows = 25) {
    static std::atomic<int> serial{0};
    socket_ = "qvtest" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
    command_output(tmux() + " new-session -d -s main -x " + std::to_string(cols) + " -y " +
                   std::to_string(rows) + " \"" + command + "\" 2>&1");
  }
  ~TmuxSession() { command_output(tmux() + " kill-server 2>/dev/null"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  std::string tmux() const { return "tmux -L " + socket_ + " -f /dev/null"; }
  std::string capture() const { return command_output(tmux() + " capture-pane -p -t main 2>/dev/null"); }
  // The screen with its attributes and colours as escape sequences (none where all is plain).
  std::string capture_attributes() const {
    return command_output(tmux() + " capture-pane -p -e -t main 2>/dev/null");
  }
  // One of tmux's values for the pane ("cursor_flag", "alternate_on").
  std::string flag(const std::string& name) const {
    std::string v = command_output(tmux() + " display -p -t main '#{" + name + "}' 2>/dev/null");
    while (!v.empty() && (v.back() == '\n' || v.back() == ' ')) v.pop_back();
    return v;
  }
  // Keys in tmux's send-keys words: 'text' Enter C-c F10 ...
  void keys(const std::string& k) const { command_output(tmux() + " send-keys -t main " + k); }
  void resize(int cols, int rows) const {
    command_output(tmux() + " resize-window -t main -x " + std::to_string(cols) + " -y " +
                   std::to_string(rows));
  }
  // Waits until the screen shows `text`; false after about ten seconds.
  bool wait_for(const std::string& text) const {
    for (int i = 0; i < 200; ++i) {
      if (capture().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string socket_;
};

}  // namespace qv::testing
