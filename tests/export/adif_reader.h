// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A strict reader of ADIF text files for the tests: the lengths are byte counts, nothing but
// blanks and line ends may stand between fields, and every record must be closed.
#include <cctype>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vt::test {

using AdifRecord = std::map<std::string, std::string>;

struct AdifFile {
    std::string preamble;  // the header's free text
    AdifRecord header;
    std::vector<AdifRecord> records;
};

inline AdifFile read_adif(std::string_view text) {
    AdifFile file;
    size_t pos = 0;
    if (!text.empty() && text[0] != '<') {
        pos = text.find('<');
        if (pos == std::string_view::npos) throw std::runtime_error("no header end");
        file.preamble = std::string(text.substr(0, pos));
    }
    AdifRecord current;
    bool in_header = !file.preamble.empty();
    bool open = false;  // fields read since the last end tag
    while (pos < text.size()) {
        char c = text[pos];
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
            ++pos;
            continue;
        }
        if (c != '<') throw std::runtime_error("stray text at byte " + std::to_string(pos));
        size_t close = text.find('>', pos);
        if (close == std::string_view::npos) throw std::runtime_error("unclosed tag");
        std::string tag(text.substr(pos + 1, close - pos - 1));
        for (auto& ch : tag) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        pos = close + 1;
        if (tag == "EOH" || tag == "EOR") {
            if ((tag == "EOH") != in_header) throw std::runtime_error("misplaced <" + tag + ">");
            (in_header ? file.header : (file.records.push_back(current), file.records.back())) =
                current;
            current.clear();
            in_header = false;
            open = false;
            continue;
        }
        size_t colon = tag.find(':');
        if (colon == std::string::npos) throw std::runtime_error("no length in <" + tag + ">");
        std::string name = tag.substr(0, colon);
        std::string len = tag.substr(colon + 1);
        if (size_t type = len.find(':'); type != std::string::npos) len.resize(type);
        if (len.empty() || len.find_first_not_of("0123456789") != std::string::npos)
            throw std::runtime_error("bad length in <" + tag + ">");
        size_t n = std::stoul(len);
        if (pos + n > text.size()) throw std::runtime_error("field " + name + " runs past the end");
        if (current.count(name)) throw std::runtime_error("field " + name + " twice");
        current[name] = std::string(text.substr(pos, n));
        pos += n;
        open = true;
    }
    if (open || in_header) throw std::runtime_error("unfinished record at the end");
    return file;
}

}  // namespace vt::test
