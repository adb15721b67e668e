#include "platform/serial/keyboard.h"

namespace qv::serial {
namespace {

// The registered source; the program registers one at start-up when it has a keyboard.
KeySource*& key_source() {
  static KeySource* source = nullptr;
  return source;
}

}  // namespace

void set_key_source(KeySource* source) { key_source() = source; }

int KeyWaiting() {
  KeySource* s = key_source();
  return s != nullptr && s->key_waiting() ? 1 : 0;
}

int ReadKey() {
  KeySource* s = key_source();
  if (s == nullptr || !s->key_waiting()) return 0;
  return s->read_key();
}

}  // namespace qv::serial
