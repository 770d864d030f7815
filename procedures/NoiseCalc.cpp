/*
 * Gathers 8-bit scope traces into a fixed block of float samples, turns each full block into one
 * noise value, and keeps the running average over blocks. The public fields are its whole state:
 * the caller sets sampleMode, fwhm, fano and calibration before AddTrace and reads mean, stdDev
 * and average for display. FormatNoise renders a value, and the clock methods give wrapping
 * millisecond times for timing a pass.
 */
#include "procedures/NoiseCalc.h"

#include "procedures/ProcedureText.h"

#include <chrono>
#include <cmath>

CNoiseCalc::CNoiseCalc()
    : samples(kBlockSamples, 0.0f),
      m_clock([] {
          return std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
              .count();
      })
{
}

void CNoiseCalc::Reset()
{
    fillIndex = 0;
    sum = 0;
    blocks = 0;
    packets = badTraces = goodTraces = polls = passes = 0;
    start = 0;
    elapsed = 0;
    // The figures shown belong to the samples just dropped.
    mean = stdDev = average = 0;
}

int CNoiseCalc::SampleFactor(int mode)
{
    switch (mode) {
    case 1: return 8;
    case 2: return 2;
    default: return 0;
    }
}

double CNoiseCalc::EffectiveFano(double value)
{
    return value < 1 ? kDefaultFano : value;
}

bool CNoiseCalc::AddTrace(const std::uint8_t* trace)
{
    // scale returns to the FWHM factor on every trace; only a block completed with fwhm clear
    // drops it to 1 for that block.
    scale = kFwhmFactor;
    const int factor = SampleFactor(sampleMode);
    if (factor == 0)
        return false;
    // A fill position out of range restarts at 0, so the copy never writes past the 32768-sample
    // block; the last valid start is 30720.
    if (fillIndex < 0 || fillIndex > kBlockSamples - kTraceSamples)
        fillIndex = 0;
    for (int j = 0; j < kTraceSamples; ++j)
        samples[static_cast<std::size_t>(fillIndex + j)] = static_cast<float>(trace[j] * factor);
    fillIndex += kTraceSamples;
    if (fillIndex < kBlockSamples)
        return true;

    double total = 0;
    for (float s : samples)
        total += s;
    mean = total / kBlockSamples;
    double squares = 0;
    for (float s : samples)
        squares += (s - mean) * (s - mean);
    // This is the population standard deviation, divided by N rather than N-1.
    stdDev = std::sqrt(squares / kBlockSamples);
    if (!fwhm)
        scale = 1.0;
    double value = stdDev * scale * Factor();
    if (fano) {
        fanoValue = EffectiveFano(fanoValue);
        // The Fano value is added in quadrature: a Fano value of 119 and a value of 50 give
        // sqrt(119²+50²) ≈ 129.08. The corrected fanoValue is also written back to the field.
        value = std::sqrt(fanoValue * fanoValue + value * value);
    }
    sum += value;
    blocks += 1;
    average = sum / blocks;
    fillIndex = 0;
    return true;
}

std::string CNoiseCalc::FormatNoise(double value, bool inEnergy, int count) const
{
    std::string text;
    if (inEnergy) {
        const double kev = value / 1000.0;
        // 2500 eV gives "2.500" and 150000 eV gives "150.0".
        const int decimals = kev < 10 ? 3 : kev < 100 ? 2 : kev < 1000 ? 1 : 0;
        text = FixedText(kev, decimals);
    } else {
        // The Fano term is an energy: without a calibration it cannot be
        // added to a noise in channels.
        if (calibration <= 0 && fano)
            return kNoCalibrationText;
        text = FixedText(ToChannels(value), 3);
    }
    return text + " [" + std::to_string(count) + "]";
}

std::string CNoiseCalc::FormatValue(double value)
{
    return FixedText(value, 3);
}

double CNoiseCalc::Factor() const
{
    return calibration > 0 ? calibration : 1.0;
}

double CNoiseCalc::ToChannels(double value) const
{
    // A value of 400 with calibration 20 at 4096 channels gives 400 / 20 × 0.5 = 10.
    return value / Factor() * (channels / 8192.0);
}

std::int64_t CNoiseCalc::GetTimeMs() const
{
    const std::int64_t wall = m_clock();
    const std::int64_t seconds = wall / 1000;
    // Seconds wrap every 2^20 (1048576 s, about 12.1 days), so results run from 0 to kWrapMs - 1.
    return (seconds % (std::int64_t(1) << 20)) * 1000 + wall % 1000;
}

std::int64_t CNoiseCalc::ElapsedMs(std::int64_t from, std::int64_t now)
{
    const std::int64_t difference = now - from;
    // A negative difference means the clock wrapped between the two times; only one wrap is
    // accounted for.
    return difference < 0 ? difference + kWrapMs : difference;
}

std::int64_t CNoiseCalc::GetElapsedMs(std::int64_t from) const
{
    return ElapsedMs(from, GetTimeMs());
}
