#pragma once
// The statistics of the noise test: oscilloscope traces are gathered into
// blocks of 16 (32768 samples); each block's standard deviation, scaled to
// FWHM or RMS and by the calibration (eV per channel at 8192 channels),
// optionally with a Fano term, is one noise value; the running average of
// the blocks is the result.
#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CNoiseCalc {
public:
    static constexpr int kTraceSamples = 2048;
    static constexpr int kBlockTraces = 16;
    static constexpr int kBlockSamples = kTraceSamples * kBlockTraces;
    static constexpr double kFwhmFactor = 2.35482;
    static constexpr double kDefaultFano = 119.0;
    // The time-of-day clock's seconds are taken modulo 2^20.
    static constexpr std::int64_t kWrapMs = 1048576000;
    static constexpr const char* kNoCalibrationText = "no calibration";

    // Milliseconds since 1970 (UTC); the system clock unless replaced.
    using WallClock = std::function<std::int64_t()>;

    CNoiseCalc();
    virtual ~CNoiseCalc() = default;

    void SetWallClock(WallClock clock) { m_clock = std::move(clock); }

    // Counters, fill position, sums and times back to 0; the samples stay.
    void Reset();
    // Stores a trace of 2048 samples, scaled for the sample mode; a full
    // block adds one noise value. A sample mode that has no factor stores
    // nothing and returns false, so no value is ever made of old samples.
    bool AddTrace(const std::uint8_t* trace);
    // The sample factor of a scope-gain index: 8 for index 1 (gain 4), 2 for
    // index 2 (gain 16); 0 (nothing stored) for any other.
    static int SampleFactor(int sampleMode);
    // A Fano value below 1 is the default.
    static double EffectiveFano(double fano);

    // The result text: in energy units (value / 1000 with 3, 2, 1 or 0
    // decimals by size) or in channels ("%0.3f"), then " [blocks]". Without
    // a calibration factor a value with the Fano term (an energy) cannot be
    // given in channels: "no calibration".
    std::string FormatNoise(double value, bool energy, int count) const;
    static std::string FormatValue(double value);
    // value / calibration x (channels / 8192).
    double ToChannels(double value) const;
    // What a block's standard deviation is multiplied by: the calibration,
    // or 1 without one (the value is then in channels of 8192, and only a
    // value in channels can be made of it).
    double Factor() const;

    // (seconds of the time of day mod 2^20) x 1000 + milliseconds.
    std::int64_t GetTimeMs() const;
    // now - start, plus 2^20 s when the clock wrapped in between.
    std::int64_t GetElapsedMs(std::int64_t start) const;
    static std::int64_t ElapsedMs(std::int64_t start, std::int64_t now);

    BYTE showTraces = 0;
    int fillIndex = 0;
    std::vector<float> samples;
    double sum = 0;
    int blocks = 0;
    int blocksPerPass = 1;      // N: 1, or 8 in continuous mode
    int packets = 0;
    int badTraces = 0;
    int goodTraces = 0;
    int polls = 0;
    int passes = 0;
    int sampleMode = 2;
    BYTE fano = 0;
    BYTE energy = 0;
    double calibration = 0;     // eV per channel at 8192 channels
    double fanoValue = kDefaultFano;
    std::string unit = "keV";
    BYTE fwhm = 1;
    double scale = kFwhmFactor;
    double mean = 0;
    double stdDev = 0;
    double average = 0;
    double channels = 0;
    std::int64_t start = 0;
    std::int64_t elapsed = 0;
    BYTE continuous = 0;
    BYTE running = 0;

private:
    WallClock m_clock;
};
