/*
 * Makes the tone files the call tests play, and measures in a recording how strongly a given
 * frequency came through.
 */
#include "e2e/CallAudio.h"

#include "support/AudioSignals.h"
#include "support/SignalMeasures.h"

#include "platform/devices/AudioFormat.h"
#include "platform/devices/WavFile.h"

#include <algorithm>
#include <cstdint>
#include <sys/stat.h>
#include <vector>

namespace e2e {

bool writeTone(const std::string& path, double frequency, int seconds) {
    // The sample count assumes 8 kHz, so it must agree with kCallAudioFormat: 30 seconds give
    // 240000 samples.
    const std::vector<int16_t> samples = testsupport::makeTone(frequency, kToneAmplitude, seconds * 8000);
    WavFile file;
    if (file.Create(path, kCallAudioFormat) != 0) {
        return false;
    }
    file.Append(samples.data(), static_cast<int>(samples.size()));
    return file.Close() == 0;
}

double loudest(const std::string& path, double frequency, std::size_t from) {
    double most = 0;
    for (const int rate : {8000, 16000}) {
        std::vector<int16_t> played;
        // A rate at which the load fails is skipped; if both fail, the result stays 0.
        if (WavFile::Load(path, AudioFormat{rate, 1, rate / 25}, &played) != 0) {
            continue;
        }
        const std::size_t window = static_cast<std::size_t>(rate) * 2 / 5;
        // Windows overlap by three quarters: at 8 kHz, 3200 samples moving on by 800. Fewer than a
        // full window after `from` measures nothing and leaves 0.
        for (std::size_t at = from; at + window <= played.size(); at += window / 4) {
            most =
                std::max(most, testsupport::goertzelAmplitude(played.data() + at, window, frequency, rate));
        }
    }
    return most;
}

off_t fileSize(const std::string& path) {
    struct stat info {};
    // An empty file also gives 0, so callers can't tell it from a missing one.
    return stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

}  // namespace e2e
