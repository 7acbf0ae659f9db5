/*
 * Measures audio samples and 8-bit pictures so that tests can compare them with numbers. The
 * signal-to-noise measure first finds the lag by cross-correlation and then compares only the
 * overlap at that lag. The functions keep no state between calls.
 */
#include "SignalMeasures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace testsupport {

double goertzelAmplitude(const int16_t* samples, size_t count, double frequency, int sampleRate) {
    if (count == 0) {
        return 0;
    }
    // For 1000 Hz at 8000 samples a second this is 2 cos(pi/4), about 1.414.
    const double coefficient = 2 * std::cos(2 * 3.14159265358979323846 * frequency / sampleRate);
    double s1 = 0;
    double s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // A sine of amplitude A over count samples gives a magnitude of about A * count / 2, hence the
    // factor 2 / count: 3000 over 800 samples gives 1,200,000 and comes back as 3000. Rounding can
    // leave the power slightly below zero, which the square root must not see.
    return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(count);
}

double goertzelAmplitude(const std::vector<int16_t>& samples, double frequency, int sampleRate) {
    return goertzelAmplitude(samples.data(), samples.size(), frequency, sampleRate);
}

int delayByCrossCorrelation(const std::vector<int16_t>& reference, const std::vector<int16_t>& delayed,
                            int maxLag) {
    int best = -1;
    double bestScore = 0;
    for (int lag = 0; lag <= maxLag; ++lag) {
        if (delayed.size() <= static_cast<size_t>(lag)) {
            break;
        }
        // The overlap shrinks as the lag grows, so the score is divided by the energy of both
        // parts to stay comparable between lags.
        const size_t n = std::min(reference.size(), delayed.size() - static_cast<size_t>(lag));
        double cross = 0;
        double energyRef = 0;
        double energyDelayed = 0;
        for (size_t i = 0; i < n; ++i) {
            const double r = reference[i];
            const double d = delayed[i + static_cast<size_t>(lag)];
            cross += r * d;
            energyRef += r * r;
            energyDelayed += d * d;
        }
        if (energyRef <= 0 || energyDelayed <= 0) {
            continue;
        }
        const double score = cross / std::sqrt(energyRef * energyDelayed);
        // The strict comparison, starting from 0, keeps the smallest lag on a tie and never picks
        // one whose correlation is zero or negative.
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

double snrAfterAlignment(const std::vector<int16_t>& reference, const std::vector<int16_t>& received,
                         int maxLag) {
    const int lag = delayByCrossCorrelation(reference, received, maxLag);
    if (lag < 0) {
        return -1000;
    }
    const size_t n = std::min(reference.size(), received.size() - static_cast<size_t>(lag));
    double signal = 0;
    double noise = 0;
    for (size_t i = 0; i < n; ++i) {
        const double r = reference[i];
        const double difference = r - received[i + static_cast<size_t>(lag)];
        signal += r * r;
        noise += difference * difference;
    }
    // Equal overlaps would divide by zero below. The signal is above zero here, since a lag is
    // only found where the reference has energy.
    if (noise == 0) {
        return std::numeric_limits<double>::infinity();
    }
    return 10 * std::log10(signal / noise);
}

double psnr(const uint8_t* a, const uint8_t* b, size_t count) {
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    // No values at all also count as equal, which keeps the division by count valid.
    if (count == 0 || sum == 0) {
        return std::numeric_limits<double>::infinity();
    }
    return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(count)));
}

}  // namespace testsupport
