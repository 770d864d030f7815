#pragma once
// The production tools on the plot's keys that need no window of their own:
// the background test of the current spectrum (peak counts and the
// peak-to-background and peak-to-valley ratios of an Fe-55 spectrum, offered
// to the clipboard) and the conversion of the part-number table from CSV to
// INI. UI thread.
#include <string>

class CSpectrum;

class CPlotTestTools {
public:
    static constexpr const char* kBackgroundCaption = "Background Test";
    // Above this the automatic calibration's first energy is taken to be in
    // eV.
    static constexpr double kElectronVoltThreshold = 662.0;
    // Windows at or below this channel are too close to the noise.
    static constexpr int kLowestChannel = 10;

    // The report of the background test on spectrum; autoCalValue is the
    // profile's first automatic-calibration energy, which tells the unit.
    static std::string BackgroundReport(const CSpectrum& spectrum, const std::string& autoCalValue);
    // The report, offered to the clipboard. Nothing without a spectrum.
    static void RunBackgroundTest(const CSpectrum* spectrum, const std::string& autoCalValue);

    // Reads the CSV table and writes target as its INI text, when the table
    // was found at start-up (present). Nothing is reported: an unreadable
    // table gives an INI without sections. false when target could not be
    // written.
    static bool ConvertPartNumberTable(bool present, const std::string& csvPath, const std::string& target);

    // text + "\r\n\r\nCopy to Clipboard?" under caption, Yes/No with No
    // first; Yes copies.
    static void OfferCopyToClipboard(const std::string& caption, const std::string& text);
    // Puts caption + "\r\n\r\n" + text + "\r\n" on the clipboard.
    static void CopyTextToClipboard(const std::string& caption, const std::string& text);
    // "%f" when decimals is negative, else fixed decimals in the operator's
    // locale.
    static std::string FormatNumber(double value, int decimals);
};
