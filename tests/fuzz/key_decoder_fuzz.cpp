// SPDX-License-Identifier: GPL-3.0-or-later
// The key decoder on any bytes a terminal might send. The input: a byte N, then N sequences the
// terminal's description adds (each a length byte and its bytes), then the bytes typed, which
// are fed in pieces whose lengths come from the same bytes.
// Checked: every key is a key the programs know; how the bytes are split into reads does not
// change the keys; an ended ESC delay always gives a key, so nothing stays held for ever.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "keyboard/key_decoder.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using vt::Key;
using vt::KeyDecoder;

bool known(const Key& k) {
    return k.code >= 0 && k.code <= Key::ext + 255;
}

std::string describe(const std::vector<Key>& keys) {
    std::string s;
    for (const Key& k : keys) s += " " + std::to_string(k.code);
    return s;
}

// Decodes `bytes` as reads of the given lengths (one read when empty), draining after each.
std::vector<Key> decode(KeyDecoder d, const std::string& bytes, const std::vector<size_t>& reads) {
    std::vector<Key> keys;
    size_t at = 0, r = 0;
    while (at < bytes.size()) {
        size_t n = reads.empty() ? bytes.size() : reads[r++ % reads.size()];
        d.feed(std::string_view(bytes).substr(at, n));
        at += n;
        while (auto k = d.next()) keys.push_back(*k);
    }
    // The ESC delay runs out: what is held comes out, a key at a time, and then nothing is.
    for (size_t guard = 0; d.partial(); ++guard) {
        auto k = d.next(true);
        if (!k) vt::fuzz::fail("a held sequence gave no key after the ESC delay");
        keys.push_back(*k);
        if (guard > bytes.size()) vt::fuzz::fail("the decoder holds bytes for ever");
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    auto byte = [&]() -> int { return at < size ? data[at++] : 0; };
    KeyDecoder d;
    for (int n = byte() % 8; n > 0 && at < size; --n) {
        size_t len = static_cast<size_t>(byte()) % 8;
        std::string seq(reinterpret_cast<const char*>(data + at), std::min(len, size - at));
        at += seq.size();
        d.add(seq, Key::ext + 1 + byte() % 200);
    }
    const std::string bytes(reinterpret_cast<const char*>(data + at), size - at);
    std::vector<size_t> reads;
    for (unsigned char c : bytes) reads.push_back(c % 5 + 1);

    const auto whole = decode(d, bytes, {});
    for (const Key& k : whole)
        if (!known(k)) vt::fuzz::fail("a key no program knows: " + std::to_string(k.code));
    const auto pieces = decode(d, bytes, reads);
    const auto single = decode(d, bytes, {1});
    if (pieces != whole || single != whole)
        vt::fuzz::fail("the keys depend on how the bytes were read:\n  at once:" + describe(whole) +
                       "\n  in pieces:" + describe(pieces) +
                       "\n  a byte at a time:" + describe(single));
    return 0;
}
