// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One key as the programs see it: nothing, a character byte, or an extended key.
// Extended keys carry the PC scan code (F1 = 59 ... F7 = 65) above 255, as the old
// two-byte extended keys did.
namespace vt {

struct Key {
    int code = -1;  // -1 none, 0-255 a character, 256 + scan code an extended key

    static constexpr int none_code = -1;
    static constexpr int ext = 256;
    static constexpr int f1 = ext + 59, f2 = ext + 60, f3 = ext + 61, f4 = ext + 62, f5 = ext + 63,
                         f6 = ext + 64, f7 = ext + 65, f8 = ext + 66, f9 = ext + 67, f10 = ext + 68,
                         f11 = ext + 133, f12 = ext + 134;
    static constexpr int home = ext + 71, up = ext + 72, page_up = ext + 73, left = ext + 75,
                         right = ext + 77, end = ext + 79, down = ext + 80, page_down = ext + 81,
                         insert = ext + 82, del = ext + 83;
    static constexpr int enter = 13, backspace = 8, escape = 27;
    // A key the terminal sent that no screen accepts (a letter outside ASCII, an unknown
    // escape sequence): one key, so it can never turn into several stray characters.
    static constexpr int unknown = ext + 255;

    bool none() const { return code < 0; }
    bool is_char() const { return code >= 0 && code < ext; }
    bool is_extended() const { return code >= ext; }
    // F1 is 1 ... F7 is 7; 0 for any other key.
    int function_number() const { return code >= f1 && code <= f7 ? code - f1 + 1 : 0; }
    static Key function(int n) { return Key{f1 + n - 1}; }
    static Key ch(unsigned char c) { return Key{c}; }
    // A lower-case letter as its capital; any other key as it is.
    Key upper_case() const { return Key{code >= 'a' && code <= 'z' ? code - 32 : code}; }
    bool operator==(const Key&) const = default;
};

// The keyboard of the machine: waits at most `max_wait_ms` for one key.
class Keyboard {
  public:
    virtual ~Keyboard() = default;
    virtual Key poll(int max_wait_ms) = 0;
    // Waits as poll() does, and ends early, with no key, once `fd` is ready for `events` (a
    // printer that takes output again). A keyboard that cannot watch a descriptor just polls.
    virtual Key poll_or_ready(int max_wait_ms, int fd, short events) {
        (void)fd;
        (void)events;
        return poll(max_wait_ms);
    }
    // A key has come in and not been taken yet (type-ahead, a paste); asks without waiting.
    virtual bool key_waiting() { return false; }
};

}  // namespace vt
