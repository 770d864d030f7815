#pragma once
// What the info pane shows: its labels and values row by row, for the
// device family of the shown spectrum (the live spectrum and files with
// device sections of every family but OrvelD, OrvelD, and files without
// device sections), the peak block of the region under the cursor with the
// nearest library line, and the help ids of the rows. No widgets: the pane
// draws the items; the values come from one snapshot, taken on the UI
// thread.
#include "spectrum/Roi.h"

#include <QLocale>

#include <cstdint>
#include <string>
#include <vector>

class CLib;
class CSpectrum;
class IDeviceState;

// Where an item stands on its row.
enum class InfoColumn {
    Label,        // the label column
    Value,        // the value column
    Half,         // half the value column (the start time)
    ThreeQuarter, // three quarters of it (the acquisition state)
    // The value column, or right of the row's label where that reaches
    // into it: the library line's text is of any length.
    ValueAfterLabel,
};

struct CInfoItem {
    int row = 0;
    InfoColumn column = InfoColumn::Label;
    std::string text;
};

// Everything the rows are made of.
struct CInfoSource {
    // The shown spectrum.
    bool file = false;         // a file spectrum (not slot 0 of the list)
    bool expression = false;   // made from other spectra, by no device
    int deviceClass = 0;
    std::string tag;
    int channels = 0;
    int threshold = 0;
    int preset = 0;
    bool liveTimeMode = false;
    std::string startTime;
    double accumulationTime = 0.0;
    double liveTime = 0.0;
    double realTime = 0.0;
    double totalCounts = 0.0;
    int serialNumber = 0;
    std::string deviceText[24];
    // The selected region of interest, with its centroid and width as
    // energies.
    bool hasSelectedRoi = false;
    CRoiEntry roi;
    double centroidEnergy = 0.0;
    double fwhmEnergy = 0.0;

    // The connected device.
    std::string mcaSource;
    int mcsMode = 0;
    int deltaMode = 0;
    double slowThreshold = 0.0; // percent of full scale
    int fastThreshold = 0;
    double fastThresholdRead = -1.0; // as the device gave it; below 0: not read back
    double peakingTime = 0.0;   // microseconds
    std::string gainText;
    double gainDelta = 0.0;
    // The presets beside the counts: the device's for the live spectrum,
    // a file's own for a file with device sections (empty when it holds
    // none).
    std::string presetTypes;
    std::string presetValues;
    double fastCount = 0.0;
    double slowCount = 0.0;
    double deviceAccumulationTime = 0.0;
    std::string deadTimeText;
    std::string tecTempText;
    std::string hvText;
    double hvSetting = 0.0;
    int firmwareVersion = 0;
    int deviceSerial = 0;
    double gpCount = 0.0;
    int optionCode = 0;
    int hvNotInhibited = 0;
    int inhibitPolarityHigh = 0;
    double tecVoltage = 0.0;
    int boardConfig = 0;
    int ascSampleReady = 0;
    int acqStatus = 0;
    // The device has not answered for a while (the acquisition session's
    // watchdog).
    bool notResponding = false;

    // Settings and the program.
    int deviceType = 0;
    int presetMode = 0;
    int acquireMode = 0;
    int spChanPosition = 0;
    int centroidMethod = 0;
    int fwhmMethod = 0;
    int fwhmSmooths = 0;
    bool showGpCounter = false;
    double librarySens = 0.0;
    std::string rememberedDeviceName;
    bool designatorIni = false;
    const CLib* library = nullptr;

    bool operator==(const CInfoSource&) const = default;
    // Whether the rows built from this and from other are sure to be the
    // same: the line library is held by address, and its lines may have
    // changed under it.
    bool SameRowsAs(const CInfoSource& other) const
    {
        return *this == other && !(hasSelectedRoi && library);
    }
};

// The texts of the numbers and of the device line the rows were built with
// lately. At an acquisition update the counts, times and rates change; the
// other numbers and the device line are what they were the time before, and
// are not formatted again. A number's text depends on its value and the
// operator's locale only: the texts are forgotten when the locale changes.
class CInfoTexts {
public:
    // Called at the start of each build: the texts neither of the last two
    // builds asked for are forgotten.
    void Begin();
    // As the rows format them (FormatDoubleLocale with those decimals,
    // FormatIntLocale, snprintf with a format of one double).
    std::string Dbl(double value, int decimals);
    std::string Int(int value);
    std::string Printf(const char* format, double value);
    std::string DeviceLine(const CInfoSource& src);

private:
    struct Entry {
        const char* kind; // the printf format, or a kind of number text
        int decimals;
        std::uint64_t bits;
        unsigned used;    // the build that last asked for it
        std::string text;
    };
    std::string* Find(const char* kind, int decimals, double value);
    std::string& Add(const char* kind, int decimals, double value, std::string text);
    std::vector<Entry> m_entries;
    unsigned m_build = 0;
    QLocale m_locale;
    // The device line's inputs and its text.
    bool m_hasLine = false;
    int m_lineType = 0, m_lineFirmware = 0, m_lineSerial = 0;
    std::string m_lineName, m_line;
};

class CInfoRows {
public:
    static constexpr int kHelpRows = 34;

    // The snapshot of the hub's active spectrum and profile, and of what
    // the device reported.
    static CInfoSource Gather(const IDeviceState& device);
    // The family code the rows follow: -1 for a file without device class
    // (the third table), else the spectrum's class or the profile's device
    // type.
    static int Family(const CInfoSource& src);
    // Every label and value, in drawing order; with texts, the numbers
    // formatted for an earlier build are taken from there.
    static std::vector<CInfoItem> Build(const CInfoSource& src, CInfoTexts* texts = nullptr);

    // The texts of single values, for the tests and the rows.
    static std::string ModeText(const CInfoSource& src);
    static std::string DeviceLine(const CInfoSource& src);
    static std::string AcquisitionStateText(int status, bool notResponding = false);
    // The nearest library line to the centroid within FWHM x library_sens
    // (energies), or -1.
    static int MatchLibraryLine(const CLib& lib, double centroid, double window);

    // The help id of a row (from the pane's top margin and line height) for
    // the profile's device type; -1 outside rows 0..33.
    static int HelpId(int row, int deviceType);

    // Every label that stands beside a value in the value column, however
    // the rows are built (trailing blanks left off): the value column lies
    // right of the widest of them in the pane's font.
    static const std::vector<std::string>& ValueLabels();
};
