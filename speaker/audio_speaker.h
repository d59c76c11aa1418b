// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The speaker of the real machine, as the operator chose in VT_SOUND:
//   device (the default)  the default sound device, when one opens; silent otherwise
//   off                   silent
//   wav:PATH              a WAV file (16 kHz, mono, 16-bit) that records every tone with the
//                         silences between them, for checking frequencies and durations
// Tones only start here; the caller waits out their duration. The standard beep is the
// terminal bell; a WAV file records it as 880 Hz for 0.1 s. Nothing is ever printed.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "speaker/speaker.h"

namespace vt {

struct SoundSetting {
    enum class Kind { device, off, wav };
    Kind kind = Kind::device;
    std::string wav_path;
};
// An unset, empty or unknown value means the device.
SoundSetting parse_sound_setting(const char* value);

// A WAV file of 16-bit mono samples that stays a complete file after every write, so that it
// can be read while the program runs or after it has handed over to another. An existing file
// of the same format is added to.
class WavWriter {
  public:
    static constexpr int rate = 16000;
    explicit WavWriter(const std::string& path);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    bool ok() const { return fd_ >= 0; }
    void tone(int hz, double seconds);
    void silence(double seconds);

  private:
    void append(const std::string& samples);
    int fd_ = -1;
    unsigned data_bytes_ = 0;
};

class AudioSpeaker : public Speaker {
  public:
    using Bell = std::function<void()>;
    using Now = std::function<double()>;  // steady seconds
    AudioSpeaker(const SoundSetting& setting, Bell bell, Now now = {});
    ~AudioSpeaker() override;
    void start_tone(int hz, double ticks) override;
    void stop() override;
    void beep() override;
    // A sound device was opened (device mode).
    bool has_device() const;

  private:
    struct Device;
    void record_gap();
    void finish_recorded_tone();
    SoundSetting::Kind kind_;
    Bell bell_;
    Now now_;
    std::unique_ptr<Device> device_;
    std::unique_ptr<WavWriter> wav_;
    // The tone being recorded: written when it stops, as long as it really played.
    int tone_hz_ = 0;
    double tone_seconds_ = 0, tone_start_ = 0;
    bool tone_on_ = false;
    double last_end_ = -1;  // when the last recorded sound ended; -1 before the first
};

}  // namespace vt
