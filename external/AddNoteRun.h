#pragma once
// The hardware-under-test wizard's run around its pages: the measured
// values it is prefilled with (from the current spectrum when that came
// from a file, else from the connected device), and what a finished wizard
// writes into the current spectrum.
#include <string>

class CAddNoteData;
class CSpectrum;

class CAddNoteRun {
public:
    // Where the stored device texts of a spectrum file keep the values the
    // wizard takes.
    static constexpr int kStoredHighVoltage = 13;
    static constexpr int kStoredTemperature = 14;
    static constexpr int kStoredPeakingTime = 17;

    struct Inputs {
        // The current spectrum.
        bool live = true;          // slot 0 of the spectra list
        int deviceClass = 0;       // of a spectrum file
        std::string storedPeakingTime;
        std::string storedTemperature;
        std::string storedHighVoltage;
        bool roiEvaluated = false; // the selected region has its statistics
        double centroidEnergy = 0.0;
        double fwhmEnergy = 0.0;
        // The profile and the connected device.
        std::string autoCalUnits;
        int deviceType = 0;
        double peakingTime = 0.0;  // microseconds
        std::string tecTempText;
        double hvSetting = 0.0;
        int optionCode = 0;
    };

    // The spectrum's part of the inputs, read under its lock. The profile's
    // and the connected device's part is the program's to fill.
    static void FromSpectrum(const CSpectrum& spectrum, bool live, Inputs& in);

    // Sets the measured values of data: the selected region's centroid and
    // FWHM in energy and the unit, the peaking time, high voltage and
    // temperature with their validity.
    static void Prefill(CAddNoteData& data, const Inputs& in);
    // After Finish: tag, path, description and the three note texts of the
    // spectrum (under its lock; it is not saved here).
    static void ApplyToSpectrum(CSpectrum& spectrum, const CAddNoteData& data);
    // "%.2fuS" below 0.1 µs, "%.1fuS" from there, "0.0" when not set.
    static std::string FormatPeakingTime(double microseconds);
};
