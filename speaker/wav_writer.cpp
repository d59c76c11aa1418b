// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "base/fd_io.h"
#include "speaker/audio_speaker.h"

namespace vt {
namespace {

constexpr unsigned header_bytes = 44;

void put32(std::string& s, unsigned v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

std::string header(unsigned data_bytes) {
    std::string h = "RIFF";
    put32(h, 36 + data_bytes);
    h += "WAVEfmt ";
    put32(h, 16);
    put16(h, 1);  // PCM
    put16(h, 1);  // mono
    put32(h, WavWriter::rate);
    put32(h, WavWriter::rate * 2);
    put16(h, 2);
    put16(h, 16);
    h += "data";
    put32(h, data_bytes);
    return h;
}

bool write_at(int fd, const std::string& bytes, off_t at) {
    return write_all(fd, bytes, at) == bytes.size();
}

}  // namespace

WavWriter::WavWriter(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    // Carry on a recording of our own format (the program before this one made it).
    char old[header_bytes];
    struct stat st {};
    std::string empty = header(0);
    if (::fstat(fd_, &st) == 0 && st.st_size >= header_bytes &&
        ::pread(fd_, old, header_bytes, 0) == header_bytes &&
        std::memcmp(old + 8, empty.data() + 8, 32) == 0) {
        data_bytes_ = static_cast<unsigned>(st.st_size - header_bytes) & ~1u;
        return;
    }
    if (::ftruncate(fd_, 0) != 0 || !write_at(fd_, empty, 0)) {
        ::close(fd_);
        fd_ = -1;
    }
}

WavWriter::~WavWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void WavWriter::append(const std::string& samples) {
    if (fd_ < 0 || samples.empty()) return;
    if (!write_at(fd_, samples, header_bytes + data_bytes_)) return;
    data_bytes_ += static_cast<unsigned>(samples.size());
    // The sizes follow every write, so the file is whole at any moment.
    std::string h = header(data_bytes_);
    write_at(fd_, h.substr(4, 4), 4);
    write_at(fd_, h.substr(40, 4), 40);
}

void WavWriter::tone(int hz, double seconds) {
    auto n = static_cast<size_t>(std::lround(seconds * rate));
    std::string s;
    s.reserve(n * 2);
    bool audible = hz > 0 && hz < rate / 2;
    for (size_t i = 0; i < n; ++i) {
        double v =
            audible ? std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate) : 0.0;
        put16(s, static_cast<unsigned>(static_cast<std::int16_t>(std::lround(v * 16000))) & 0xFFFF);
    }
    append(s);
}

void WavWriter::silence(double seconds) {
    auto n = static_cast<size_t>(std::lround(seconds * rate));
    append(std::string(n * 2, '\0'));
}

}  // namespace vt
