#pragma once
// One energy spectrum as the whole program sees it: the channel values, an
// editable header, the energy calibration, the regions of interest, the
// measurement times and presets, the device texts of its file, the display
// points the plot draws, the flags shared with the display update thread,
// and its lock.
//
// All open spectra belong to the spectra list; slot 0 is the live
// acquisition spectrum "live_data". Channel values and display points are
// blocks of the hub's private heap. Every listed spectrum's channel block
// holds the full 16,384 channels, so a channel count may change (the
// acquisition lowers the live spectrum's, a Revert copies another) without a
// new block, and no copy between two spectra can overrun one.
//
// Threads: the UI thread does everything here; the display update thread
// evaluates expressions and builds totals and display points. m_lock guards
// the flags, the channel values, the regions and the derived data; take the
// spectra-list lock first when both are needed. The lock is re-entrant.
#include "platform/FileReplace.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"
#include "spectrum/Calibrate.h"
#include "spectrum/Roi.h"
#include "spectrum/SpectraArray.h"
#include "spectrum/SpectrumHooks.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

class CExpression;
struct CPlotView;

constexpr int SPECTRUM_CHANNELS_MAX = 16384;
constexpr int POINTS_MAX = 2000;

// What one spectrum file may bring, so that no file, however made, holds up
// the window or the memory for long: its regions as a spectrum may hold
// them (ROI_COUNT_MAX, ROI_CHANNELS_MAX), calibration points up to
// SPECTRUM_CALIBRATION_POINTS_MAX (more than the analysis program can send
// in one message) and SPECTRUM_FILE_BYTES_MAX bytes. The largest file the
// program writes (16,384 channel lines, the most regions and calibration
// points, the device sections) stays below 8 MB, leaving the rest to notes.
constexpr int SPECTRUM_CALIBRATION_POINTS_MAX = 262144;
// The most counts one channel of a file holds. The device sends a channel as
// three bytes (at most 16,777,215); sums, expressions and counts put in by
// the analysis program go beyond that, and the program writes every count
// as an unsigned 32-bit number, as its plot and navigation ranges take them.
// Each such count is exact in a double, and 16,384 of them add up to less
// than 2^46, so a total count stays exact as well.
constexpr double SPECTRUM_COUNT_MAX = 4294967295.0;
constexpr std::size_t SPECTRUM_FILE_BYTES_MAX = std::size_t(16) << 20;
constexpr int DEVICE_TEXT_COUNT = 24;
constexpr int PLOT_POSITIONS = 16384;

// The header: what the properties dialog edits. A value type.
class CSpectrumHeader {
public:
    CSpectrumHeader() = default;

    // The header of a new spectrum, styled by the next list slot.
    void SetDefaults();
    // Fresh default names for the next list slot; gain index, width, colour
    // and the print flag stay.
    void ResetNames();
    // The tag is not empty and holds only ASCII letters, digits and '_';
    // otherwise shows "Invalid Tag!" and returns FALSE.
    BOOL IsValidTag() const;
    // The same test without a message.
    static bool IsValidTagText(const std::string& tag);

    int m_nGain = 0;
    std::string m_strPath;
    std::string m_strTag;
    std::string m_strDescription;
    std::string m_strGenNotes; // lines separated by CR LF
    std::string m_strNotes;
    std::string m_strSysNotes;
    std::string m_strExpression;
    int m_nWidth = 0;
    COLORREF m_crColor = 0;
    int m_bExpression = 0;
    int m_bPrintNotes = 0;
};

// The line the plot draws a spectrum with: always the header's width and
// colour as of the last CreatePen.
struct CSpectrumPen {
    int m_nWidth = 0;
    COLORREF m_crColor = 0;
};

// The failure of a spectrum file read: "Load file failure!" and why.
class CSpectrumLoadError : public std::runtime_error {
public:
    explicit CSpectrumLoadError(const std::string& text) : std::runtime_error(text) {}
};

// A spectrum file in memory, being written (storing) or read.
struct CSpectrumArchive {
    bool storing = false;
    std::string bytes;
};

class CSpectrum {
public:
    CSpectrum();
    explicit CSpectrum(const CSpectrumHeader& header);
    // Returns the blocks to the private heap. The spectrum must no longer be
    // in the list.
    virtual ~CSpectrum();
    CSpectrum(const CSpectrum&) = delete;
    CSpectrum& operator=(const CSpectrum&) = delete;

    // ---- the object ----
    // Storing: Store into the archive's bytes. Loading: Load from them, only
    // while m_bLoadEnabled is set.
    virtual void Serialize(CSpectrumArchive& ar);
    void CreatePen();
    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }

    // Revert: copies header, times, presets, calibration and regions
    // (withHeader) and the channel values when both counts agree (withData).
    // A spectrum that was an expression spectrum is detached from its
    // operands and loses its compiled expression: the copy is plain data.
    void CopyFrom(BOOL withHeader, BOOL withData, const CSpectrum& from);
    static int CopyAttributes(CSpectrum* to, const CSpectrum* from);
    static int SetupMcsSpectrum(CSpectrum* to, const CSpectrum* from);
    // Records where the spectrum lives after a read or write of path: only
    // the file name when its folder is the profile's spectra folder exactly,
    // else the full path.
    void SetPathFromFile(const std::string& path);
    // Puts the active spectrum's path and description in the main window's
    // title (this spectrum's when none is active), so that the title names
    // the file File/Save writes; called when this spectrum's changed.
    void UpdateMainTitle() const;
    std::string MainTitle() const;
    // This spectrum is slot 0 of the spectra list.
    bool IsLive() const;
    // This spectrum is the spectra list's active one.
    bool IsActive() const;

    // ---- expression spectra ----
    // Compiles text against the listed spectra that are not expression
    // spectra (slot order, this one excluded) and, on success, makes it this
    // spectrum's expression: the compiled form, the text and the links to
    // the operands it reads (both ways). An empty text shows "Expression
    // must be defined!", one that does not compile "Invalid expression!"
    // with the reason beside it; the spectrum then keeps what it had. Neither sets the expression flag
    // nor evaluates. UI thread.
    BOOL SetExpression(const std::string& text);
    // Under the lock the data becomes invalid and an evaluation due; then
    // RefreshViews.
    void RequestEvaluation();
    // Computes the channel values from the operands: clears the evaluation
    // request, runs the expression over all channels (each operand read
    // under its own lock) and, when that succeeds, makes the data valid,
    // totals it and refreshes the info pane for the active spectrum. A
    // failure leaves the data invalid, without a message. Display update
    // thread, with this spectrum's lock held; the lock order is the list,
    // then the expression spectrum, then its operands.
    void EvaluateExpression();

    // Takes calibration as it is (no fit) and refreshes the windows that
    // show it: the select pane's axis texts, the info pane, the plot.
    void ReplaceCalibration(const CCalibrate& calibration);

    // ---- totals and display points ----
    // Marks the spectrum dirty and wakes the display update thread.
    void RefreshViews();
    int GetLastUsableChannel() const;
    // Total of the usable channels, then the regions' statistics.
    void ComputeTotalCounts();
    // The points for the plot's current view (nothing without a plot), or
    // for the given view and scale (0 linear, 1 logarithmic, else square
    // root).
    void BuildDisplayPoints();
    void BuildDisplayPoints(const CPlotView& view, int scaleType);

    // ---- channels, plot positions and energies ----
    int ChannelToPlot(int channel) const;
    int PlotToChannel(int position) const;
    int PlotXToChannel(double x) const;
    double PlotXToEnergy(double x) const;
    double ChannelToEnergy(double channel) const;
    double ChannelWidthToEnergy(double channel) const;
    int EnergyToChannel(double energy) const;
    int GetFirstVisibleChannel() const;
    int GetLastVisibleChannel() const;

    // ---- region editing ----
    void RedrawRange(int first, int last) const;
    void RedrawRoi(int index) const;
    // The new region's index; -1 when CRoi::Add refuses it (no width, or
    // more than a spectrum may hold).
    int AddRoi(int start, int end);
    void DeleteRoi(int index);
    int ReplaceRoi(int index, int start, int end);
    void SelectRoiAt(double x);
    BOOL SelectNextRoi();
    BOOL SelectPreviousRoi();
    // The regions' statistics on the channel values, under the lock.
    void CalculateRois();

    // ---- clipboard text and line match ----
    // Puts the text of BuildClipboardText on the clipboard: 0 done, -2 no
    // clipboard, -4 the text could not be handed over.
    int CopyAsText();
    std::string BuildClipboardText();
    static void CopyAsTextCell(std::string& text, const std::string& cell, BOOL endOfLine);
    std::string MatchLibraryLine(double width, double energy) const;

    // ---- the spectrum file ----
    // What a file names in place of the spectrum's own tag and description.
    struct CFileLabels {
        std::string tag;
        std::string description;
    };
    // The file's bytes: for the live spectrum, the device's block after the
    // data (none: no device part); labels, when given, name the file.
    void Store(std::string& out, const std::optional<CDeviceFileBlock>& device = std::nullopt,
               const CFileLabels* labels = nullptr);
    // Reads a file into this freshly constructed spectrum; throws
    // CSpectrumLoadError on any format error: "Load file failure!" followed
    // by the reason, with the line where there is one (a line that is not
    // what must come there, a file that ends early, fewer channels than the
    // gain asks for, a count that is no whole number from 0 to
    // SPECTRUM_COUNT_MAX, an invalid tag, which shows no box of its own).
    void Load(std::string_view bytes);
    static void WriteNotesBlock(std::string& out, const std::string& notes, const char* prefix);
    void ParseConfigLine(const std::string& line);
    void ParseStatusLine(const std::string& line);
    void ParseCommandLine(const std::string& line);
    static std::string FormatPositive2(const std::string& text);

    // ---- open and save ----
    // How a file is written.
    struct CFileWrite {
        // By a procedure: a file of its run (see SaveWouldReplaceOtherCounts).
        bool byProcedure = false;
        // Another program's copy: the file names these labels, and the
        // spectrum keeps its own name, title and record of its own file.
        bool copy = false;
        CFileLabels labels;
    };
    // Hears whether the file was written, and why not (what the operator is
    // told).
    using WriteDone = std::function<void(bool written, const std::string& why)>;
    // Writes the spectrum to path, the old file replaced only once the new
    // one is complete. The live spectrum of a current processor is written
    // once the device's configuration and status have been read
    // (SpectrumHooks' readDeviceConfigurationForFile), with them, and done
    // hears of it from the program's message loop; any other spectrum is
    // written at once, and done is told before this returns. Tells the
    // operator nothing itself.
    void WriteFileThen(const std::string& path, const CFileWrite& how, WriteDone done);
    // Saves to the spectrum's own path, or asks for a name first; a file
    // that could not be written is told to the operator. done, when given,
    // hears whether it was written, as WriteFileThen tells. FALSE when
    // nothing is written: no name was chosen, or the write failed at once.
    BOOL SaveAs(BOOL askName, std::function<void(bool written)> done = {});
    // Writes to path without a dialog, for a procedure; the same otherwise.
    BOOL SaveToFile(const std::string& path, std::function<void(bool written)> done = {});
    // The file SaveAs writes without a dialog.
    std::string SavePath() const;
    // Whether SaveAs without a dialog would replace a file that holds other
    // counts than this spectrum's now: any file at SavePath() but the one
    // this spectrum last wrote itself with SaveAs, unchanged since, of the
    // same acquisition (no NewAcquisition since, the same start time). A
    // file a procedure wrote (SaveToFile) is its run's.
    bool SaveWouldReplaceOtherCounts() const;
    // The counts from now on are another acquisition's (they were cleared,
    // or an acquisition was started): a file saved before holds another.
    void NewAcquisition();

    // ---- fields ----
    int m_nChannels = 0;
    int m_nThreshold = 0;
    CSpectrumHeader m_header;
    int m_nColumns = 0;
    int m_nPointCount = 0;
    double* m_pData = nullptr;
    CCalibrate m_calibrate;
    CRoi m_roi;
    POINT* m_pPoints = nullptr;
    // Points the block holds (POINTS_MAX, more after a wider plot).
    int m_nPointCapacity = 0;
    CSpectraArray m_links;
    std::unique_ptr<CExpression> m_pExpression;
    int m_nLiveMode = 0;
    int m_bLoadEnabled = 0;
    int m_bEvaluate = 0;
    int m_bDeviceSections = 0;
    int m_bDataValid = 0;
    int m_bPointsValid = 0;
    int m_bHidden = 0;
    int m_bDirty = 0;
    CSpectrumPen m_pen;
    char m_szStartTime[20] = {};
    double m_dAccumulationTime = 0.0;
    double m_dLiveTime = 0.0;
    double m_dRealTime = 0.0;
    int m_nPresetTime = 0;
    int m_nSerialNumber = 0;
    double m_dTotalCounts = 0.0;
    std::string m_strDeviceText[DEVICE_TEXT_COUNT];
    int m_nDeviceClass = 0;
    // A digest of the channel values as last written to a file (0 before
    // the first save); see HoldsUnsavedCounts.
    std::uint64_t m_nSavedDigest = 0;
    // Raised by NewAcquisition: with the start time it tells the counts of
    // one acquisition from those of the next.
    unsigned m_nAcquisition = 0;
    // The file this spectrum last wrote and what of it: see
    // SaveWouldReplaceOtherCounts.
    struct CWrittenFile {
        platform::FileStamp stamp;
        bool byProcedure = false;
        unsigned acquisition = 0;
        std::string startTime;
    };
    std::optional<CWrittenFile> m_written;
    mutable CCriticalLock m_lock;

private:
    void Reset();
    int Shift() const;
    // A channel block of SPECTRUM_CHANNELS_MAX doubles from the private heap
    // (zeroed), or null after the heap's message.
    static double* AllocChannels();
    // The file written now, with the device's block when given; false with
    // why. Shows nothing and waits for nothing.
    bool WriteFileNow(const std::string& path, const CFileWrite& how, const std::optional<CDeviceFileBlock>& device,
                      std::string& why);
    // Written with the device's block, read first.
    bool NeedsDeviceBlock() const;
    // Told to what waits for this spectrum's file when it goes first.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    void LoadBody(std::string_view bytes);
    void SetStartTime(std::string_view text);

    friend class CSpectraList;
};
