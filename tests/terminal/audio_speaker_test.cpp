// SPDX-License-Identifier: GPL-3.0-or-later
#include "speaker/audio_speaker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/fake_machine.h"

namespace vt {
namespace {

// Tests the sound setting and the AudioSpeaker made from it, with a clock moved by hand and a
// counter for the terminal bell. In wav mode a test moves the clock between calls, reads the
// recording back and judges it by its sample count, its sign changes and its runs of zeros. The
// off and device tests need no recording: they count bells, and the device test also catches what
// reaches standard output and standard error.
struct Wav {
    unsigned rate = 0, channels = 0, bits = 0, data_size = 0;
    size_t file_size = 0;
    std::vector<std::int16_t> samples;
};

// Expects the samples right after a 44-byte header, with each field at its fixed offset. A file
// that is too short or begins otherwise gives rate 0 and no samples, so a check of either fails.
Wav read_wav(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string b = ss.str();
    Wav w;
    w.file_size = b.size();
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0) return w;
    auto u16 = [&](size_t at) {
        // Low byte first: 0x80 0x3E is 0x3E80, or 16000. Without the step through uint8_t, a byte
        // from 0x80 up would be sign-extended where char is signed and spoil the higher bits.
        return unsigned(std::uint8_t(b[at])) | unsigned(std::uint8_t(b[at + 1])) << 8;
    };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    w.channels = u16(22);
    w.rate = u32(24);
    w.bits = u16(34);
    w.data_size = u32(40);
    for (size_t i = 44; i + 1 < b.size(); i += 2) w.samples.push_back(std::int16_t(u16(i)));
    return w;
}

// The frequency of the samples [from, to) by their sign changes.
double frequency(const Wav& w, size_t from, size_t to) {
    // A wave changes sign twice in a cycle, so 2000 changes in 16000 samples at 16000 a second are
    // 1000 Hz. Zero samples leave the remembered sign alone, and a crossing that touches zero
    // counts once.
    int changes = 0, sign = 0;
    for (size_t i = from; i < to; ++i) {
        int s = w.samples[i] > 0 ? 1 : w.samples[i] < 0 ? -1 : 0;
        if (s != 0 && sign != 0 && s != sign) ++changes;
        if (s != 0) sign = s;
    }
    return changes / 2.0 / (double(to - from) / w.rate);
}

bool silent(const Wav& w, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (w.samples[i] != 0) return false;
    return true;
}

TEST(SoundSetting, FromTheEnvironmentValue) {
    using K = SoundSetting::Kind;
    struct Case {
        const char* value;
        K kind;
        const char* path;
    };
    // An unknown word, or "wav:" with no path after it, falls back to the device.
    const Case cases[] = {{nullptr, K::device, ""},
                          {"", K::device, ""},
                          {"device", K::device, ""},
                          {"off", K::off, ""},
                          {"wav:/tmp/t.wav", K::wav, "/tmp/t.wav"},
                          {"wav:", K::device, ""},
                          {"loud", K::device, ""}};
    for (auto c : cases) {
        auto s = parse_sound_setting(c.value);
        EXPECT_EQ(s.kind, c.kind) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(s.wav_path, c.path);
    }
}

struct WavRig {
    test::TempDir tmp;
    std::string path = tmp.file("sound.wav");
    double now = 500.0;
    int bells = 0;
    // Both callbacks hold a pointer to this rig, so it must outlive the speaker. Calling make
    // again gives a new speaker on the same file.
    std::unique_ptr<AudioSpeaker> make() {
        return std::make_unique<AudioSpeaker>(
            parse_sound_setting(("wav:" + path).c_str()), [this] { ++bells; },
            [this] { return now; });
    }
};

TEST(AudioSpeaker, WavRecordsTonesTheSilencesBetweenAndTheBeep) {
    WavRig r;
    auto sp = r.make();
    sp->start_tone(1000, 18.2);  // one second
    r.now += 1.0;
    sp->stop();
    r.now += 0.25;
    sp->start_tone(5000, 9.1);  // the key click of the monochrome build, half a second
    r.now += 0.5;
    sp->stop();
    r.now += 600;  // ten minutes of quiet are cut to half a second
    sp->beep();
    Wav w = read_wav(r.path);
    ASSERT_EQ(w.rate, 16000u);
    EXPECT_EQ(w.channels, 1u);
    EXPECT_EQ(w.bits, 16u);
    EXPECT_EQ(w.data_size, w.file_size - 44);  // whole at any moment, without closing
    // 1.0 s of tone, 0.25 of silence, 0.5 of click, 0.5 of shortened quiet and 0.1 of beep are
    // 2.35 s, or 37600 samples. This must stop the test on failure, as the ranges below index the
    // samples unchecked.
    ASSERT_EQ(w.samples.size(), 16000u * 235 / 100);
    EXPECT_NEAR(frequency(w, 0, 16000), 1000, 10);
    EXPECT_TRUE(silent(w, 16000, 20000));
    EXPECT_NEAR(frequency(w, 20000, 28000), 5000, 50);
    EXPECT_TRUE(silent(w, 28000, 36000));
    EXPECT_NEAR(frequency(w, 36000, 37600), 880, 20);
    EXPECT_EQ(r.bells, 1);  // the beep rings the terminal bell too
}

TEST(AudioSpeaker, ToneStoppedEarlyIsRecordedAsLongAsItPlayed) {
    WavRig r;
    auto sp = r.make();
    sp->start_tone(440, 18.2);
    r.now += 0.25;
    sp->stop();
    // 0.25 s at 16000 samples a second, though a whole second was asked for.
    EXPECT_EQ(read_wav(r.path).samples.size(), 4000u);
}

TEST(AudioSpeaker, RecordingCarriesOnInTheNextProgram) {
    WavRig r;
    {
        auto first = r.make();
        first->start_tone(600, 1.82);  // a tenth of a second, still on when the program ends
        r.now += 1;
    }
    auto next = r.make();
    next->start_tone(1500, 1.82);
    r.now += 1;
    next->stop();
    Wav w = read_wav(r.path);
    // 1600 samples from each speaker; the 0.9 s of clock time after each tone ran out is not in
    // the file.
    ASSERT_EQ(w.samples.size(), 3200u);
    EXPECT_NEAR(frequency(w, 0, 1600), 600, 20);
    EXPECT_NEAR(frequency(w, 1600, 3200), 1500, 20);
}

TEST(AudioSpeaker, OffIsSilentEvenForTheBeep) {
    int bells = 0;
    AudioSpeaker sp(parse_sound_setting("off"), [&] { ++bells; });
    sp.start_tone(1000, 1);
    sp.stop();
    sp.beep();
    EXPECT_EQ(bells, 0);
    EXPECT_FALSE(sp.has_device());
}

TEST(AudioSpeaker, DeviceModePrintsNothingWhetherOrNotADeviceOpens) {
    int pipe_fds[2];
    // Non-blocking, so that the read below returns -1 at once when nothing was printed, instead of
    // waiting.
    ASSERT_EQ(::pipe2(pipe_fds, O_NONBLOCK), 0);
    int saved_out = ::dup(1), saved_err = ::dup(2);
    // Text buffered earlier must go to the real output, not into the pipe.
    std::fflush(nullptr);
    ::dup2(pipe_fds[1], 1);
    ::dup2(pipe_fds[1], 2);
    int bells = 0;
    {
        // The speaker is destroyed inside this block, while the pipe is still in place, so output
        // from its closing is caught too.
        AudioSpeaker sp(parse_sound_setting(nullptr), [&] { ++bells; });
        sp.start_tone(3000, 0.2);
        sp.stop();
        sp.beep();
    }
    // Pushes out what is still buffered before the real output comes back, or it would miss the
    // pipe.
    std::fflush(nullptr);
    ::dup2(saved_out, 1);
    ::dup2(saved_err, 2);
    ::close(saved_out);
    ::close(saved_err);
    char buf[256];
    ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    EXPECT_LE(n, 0) << std::string(buf, n > 0 ? size_t(n) : 0);
    EXPECT_EQ(bells, 1);
}

}  // namespace
}  // namespace vt
