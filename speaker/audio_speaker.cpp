// SPDX-License-Identifier: GPL-3.0-or-later
#include "speaker/audio_speaker.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/timebase.h"

namespace vt {

SoundSetting parse_sound_setting(const char* value) {
    SoundSetting s;
    std::string_view v = value ? value : "";
    if (v == "off") {
        s.kind = SoundSetting::Kind::off;
    } else if (v.substr(0, 4) == "wav:" && v.size() > 4) {
        s.kind = SoundSetting::Kind::wav;
        s.wav_path = std::string(v.substr(4));
    }
    return s;
}

// The default sound device through the ALSA library, loaded at run time so that neither the
// build nor a machine without sound needs it. The whole tone goes into the device's buffer at
// once and plays on its own; the library's messages go to a handler that drops them, so they
// can never smear the screen.
struct AudioSpeaker::Device {
    static constexpr unsigned rate = 48000;
    static constexpr unsigned latency_us = 1'000'000;  // the longest tone that plays whole
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);

    void* pcm = nullptr;
    int (*open)(void**, const char*, int, int) = nullptr;
    int (*set_params)(void*, int, int, unsigned, unsigned, int, unsigned) = nullptr;
    long (*writei)(void*, const void*, unsigned long) = nullptr;
    int (*drop)(void*) = nullptr;
    int (*prepare)(void*) = nullptr;
    int (*start)(void*) = nullptr;
    int (*close)(void*) = nullptr;
    int (*set_error_handler)(ErrorHandler) = nullptr;

    static void quiet(const char*, int, const char*, int, const char*, ...) {}

    template <class F>
    static bool load(void* lib, const char* name, F& f) {
        f = reinterpret_cast<F>(::dlsym(lib, name));
        return f != nullptr;
    }

    Device() {
        // Kept loaded for the rest of the run: unloading it can run its exit handlers twice.
        void* lib = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        bool all = load(lib, "snd_lib_error_set_handler", set_error_handler) &&
                   load(lib, "snd_pcm_open", open) && load(lib, "snd_pcm_set_params", set_params) &&
                   load(lib, "snd_pcm_writei", writei) && load(lib, "snd_pcm_drop", drop) &&
                   load(lib, "snd_pcm_prepare", prepare) && load(lib, "snd_pcm_start", start) &&
                   load(lib, "snd_pcm_close", close);
        if (!all) return;
        set_error_handler(&quiet);
        constexpr int playback = 0, nonblock = 1, s16_le = 2, rw_interleaved = 3;
        if (open(&pcm, "default", playback, nonblock) < 0) {
            pcm = nullptr;
            return;
        }
        if (set_params(pcm, s16_le, rw_interleaved, 1, rate, 1, latency_us) < 0) {
            close(pcm);
            pcm = nullptr;
        }
    }
    ~Device() {
        if (pcm) {
            drop(pcm);
            close(pcm);
        }
    }

    void play(int hz, double seconds) {
        if (!pcm) return;
        auto frames = static_cast<size_t>(std::min(seconds, latency_us / 1e6) * rate);
        std::vector<std::int16_t> samples(frames, 0);
        // A square wave, as the PC speaker made it; silence outside the audible range.
        if (hz >= 20 && hz < static_cast<int>(rate / 2)) {
            for (size_t i = 0; i < frames; ++i) {
                double phase = std::fmod(static_cast<double>(i) * hz / rate, 1.0);
                samples[i] = phase < 0.5 ? 6000 : -6000;
            }
        }
        drop(pcm);
        prepare(pcm);
        if (!samples.empty()) writei(pcm, samples.data(), samples.size());
        start(pcm);  // fewer frames than the start threshold would otherwise wait
    }
    void stop() {
        if (pcm) drop(pcm);
    }
};

AudioSpeaker::AudioSpeaker(const SoundSetting& setting, Bell bell, Now now)
    : kind_(setting.kind), bell_(std::move(bell)), now_(std::move(now)) {
    if (!now_) {
        now_ = [] {
            return std::chrono::duration<double>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
    if (kind_ == SoundSetting::Kind::device) device_ = std::make_unique<Device>();
    if (kind_ == SoundSetting::Kind::wav) {
        wav_ = std::make_unique<WavWriter>(setting.wav_path);
        if (!wav_->ok()) wav_.reset();
    }
}

AudioSpeaker::~AudioSpeaker() {
    finish_recorded_tone();
}

bool AudioSpeaker::has_device() const {
    return device_ && device_->pcm;
}

void AudioSpeaker::record_gap() {
    // Long pauses are cut to half a second: enough to tell tones apart, and the file stays small.
    if (last_end_ >= 0) wav_->silence(std::clamp(now_() - last_end_, 0.0, 0.5));
}

void AudioSpeaker::finish_recorded_tone() {
    if (!tone_on_) return;
    tone_on_ = false;
    double played = std::clamp(now_() - tone_start_, 0.0, tone_seconds_);
    wav_->tone(tone_hz_, played);
    last_end_ = tone_start_ + played;
}

void AudioSpeaker::start_tone(int hz, double ticks) {
    double seconds = ticks * seconds_per_tick;
    if (seconds <= 0) return;
    if (device_) device_->play(hz, seconds);
    if (wav_) {
        finish_recorded_tone();
        record_gap();
        tone_on_ = true;
        tone_hz_ = hz;
        tone_seconds_ = seconds;
        tone_start_ = now_();
    }
}

void AudioSpeaker::stop() {
    if (device_) device_->stop();
    if (wav_) finish_recorded_tone();
}

void AudioSpeaker::beep() {
    if (kind_ == SoundSetting::Kind::off) return;
    if (bell_) bell_();
    if (wav_) {
        finish_recorded_tone();
        record_gap();
        double start = now_();
        wav_->tone(880, 0.1);
        last_end_ = start + 0.1;
    }
}

}  // namespace vt
