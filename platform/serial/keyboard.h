// The keyboard test and read that the serial kit offers beside its ports. Keys come from
// whatever the program registers as its key source (the screen kit's keyboard); with none
// registered, as in a run without a terminal, no key ever waits and nothing blocks.
#pragma once

namespace qv::serial {

// A source of key codes: the character, or 256 plus the scan code for an extended key.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual bool key_waiting() = 0;  // never blocks
  virtual int read_key() = 0;      // called only after key_waiting said yes
};

// Registers the key source (null: none). The source must outlive its registration.
void set_key_source(KeySource* source);

// 1 when a key waits, else 0.
int KeyWaiting();
// The next key; 0 when none waits (it never waits for one).
int ReadKey();

}  // namespace qv::serial
