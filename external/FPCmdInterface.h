#pragma once
// The interface of the fundamental-parameters analysis program "Qalix": it
// finds the main window by its class "OvikWindow" and sends numbered
// queries (WM_FP_QUERY: query number, option) that are answered with
// replies {code, text}, and numbered commands (WM_COPYDATA: command number,
// zero-terminated text) that put data into the program. The analysis
// program works on spectrum groups: group 1 is spectra-list slot 1, group 2
// (the "DOTS" group it computes) slot 2; slot 0 is the live spectrum.
//
// Replies go back to the program that asked, on its own connection, and
// have arrived when its send returns; the main window's handlers for the two
// messages call OnFpQuery and OnCopyData. While either runs, nothing is told
// in a message box that only offers OK (a script may run with nobody at the
// screen, and the box would hold it until someone came): a failing command
// replies with what would have been told, and what a query or a command
// that did its work told goes to the status bar. Questions still go to the
// operator. Also the launcher of the analysis program. UI thread only.
#include "external/ProcessUtil.h"
#include "platform/Messages.h"

#include <memory>
#include <string>
#include <vector>

class CLib;
class CSProfile;
class CSpectraList;
class CSpectrum;

// What the interface needs of the main window and the application.
class IFpHost {
public:
    virtual ~IFpHost();
    // A reply to the analysis program, {code, text and its zero byte}; by
    // default back on the connection of the message being handled (dropped
    // when its sender takes no replies).
    virtual void SendFpReply(DWORD code, const std::string& text);
    // Status pane 0 (nothing when there is no status bar).
    virtual void SetStatusText(const std::string& text) = 0;
    // The connection pane refreshed and the connect controls showing the
    // disconnected state.
    virtual void ShowDisconnected() = 0;
    // A device is connected now.
    virtual bool IsConnected() const = 0;
    // The main window restored when minimised and brought to the top.
    virtual void BringMainWindowToTop() = 0;
    // WM_OPEN_SPECTRUM_FILE sent to the main window: the file opened as a
    // new spectrum, as the operator's own open does. A file it does not
    // open leaves the spectra list as it was, and says why as it does to
    // the operator.
    virtual void OpenSpectrumFile(const std::string& path) = 0;
    // WM_REFRESH_SPECTRA_LIST posted to the main window.
    virtual void PostRefreshSpectraList() = 0;
    // The application's record of the analysis program (commands 9 to 11).
    virtual void SetFpDllVersion(const std::string& version) = 0;
    virtual void SetFpCapabilities(int word, const std::string& text) = 0;
    virtual void SetFpOption(WORD option) = 0;
};

// The spectra, the line library and the settings the interface works on.
struct CFpModel {
    CSpectraList& list;
    CLib& lib;
    CSProfile& profile;
};

class CFPCmdInterface : public CProcessUtil {
public:
    // Commands (dwData of WM_COPYDATA).
    static constexpr ULONG_PTR CMD_OVIK_PUT_DOTS_DATA = 1;
    static constexpr ULONG_PTR CMD_OVIK_PUT_SPECTRUM_DATA = 2;
    static constexpr ULONG_PTR CMD_OVIK_RESERVED_3 = 3;
    static constexpr ULONG_PTR CMD_OVIK_RESERVED_4 = 4;
    static constexpr ULONG_PTR CMD_OVIK_RESERVED_5 = 5;
    static constexpr ULONG_PTR CMD_OVIK_SET_FP_DLL_VERSION = 9;
    static constexpr ULONG_PTR CMD_OVIK_SET_FP_CAPABILITIES = 10;
    static constexpr ULONG_PTR CMD_OVIK_SET_FP_OPTION = 11;
    static constexpr ULONG_PTR CMD_OVIK_SHOW_STATUS_TEXT = 13;
    static constexpr ULONG_PTR CMD_OVIK_SET_DOTS_TAG = 19;
    static constexpr ULONG_PTR CMD_OVIK_SET_SPECTRUM_TAG = 29;
    static constexpr ULONG_PTR CMD_OVIK_SAVE_SPECTRUM = 30;
    static constexpr ULONG_PTR CMD_OVIK_LOAD_SPECTRUM = 31;
    static constexpr ULONG_PTR CMD_OVIK_PUT_CALIB_ENTRIES = 32;

    // Queries (wParam of WM_FP_QUERY).
    static constexpr int QRY_OVIK_GET_DOTS_DATA = 1;
    static constexpr int QRY_OVIK_GET_SPECTRUM_DATA = 2;
    static constexpr int QRY_OVIK_GET_PRESET_TIME = 3;
    static constexpr int QRY_OVIK_GET_TIME_MODE = 4;
    static constexpr int QRY_OVIK_GET_FILE_NAME = 5;
    static constexpr int QRY_OVIK_GET_FIXED_10 = 12;
    static constexpr int QRY_OVIK_CLEAR_GROUP = 14;
    static constexpr int QRY_OVIK_GET_LIVE_TIME = 15;
    static constexpr int QRY_OVIK_GET_REAL_TIME = 16;
    static constexpr int QRY_OVIK_GET_CHANNEL_COUNT = 17;
    static constexpr int QRY_OVIK_GET_CALIBRATION = 18;
    static constexpr int QRY_OVIK_IS_GROUP_AVAILABLE = 20;
    static constexpr int QRY_OVIK_GET_ROI_COUNT = 21;
    static constexpr int QRY_OVIK_IS_CALIBRATED = 22;
    static constexpr int QRY_OVIK_GET_ROI_REPORT = 23;
    static constexpr int QRY_OVIK_GET_LIBRARY_PATH = 24;
    static constexpr int QRY_OVIK_LIBRARY_HAS_COMMENTS = 25;
    static constexpr int QRY_OVIK_IS_LIBRARY_LOADED = 26;
    static constexpr int QRY_OVIK_GET_FIXED_2 = 27;
    static constexpr int QRY_OVIK_SHOW_NOT_CONNECTED = 28;
    static constexpr int QRY_OVIK_RESET_MODES = 33;

    // Reply codes besides the query number.
    static constexpr DWORD kReplyUnserved = 0;
    static constexpr DWORD kReplyError = 100;
    // At most this many channels go either way.
    static constexpr int kMaxChannels = 4096;
    static constexpr std::size_t kMaxTagLength = 12;
    static constexpr std::size_t kMaxPathLength = 255;

    static constexpr const char* kProgram = "Qalix.Exe";
    // The analysis program's window, for finding and raising it.
    static constexpr const char* kWindowTitle = "Qalix";

    CFPCmdInterface(CFpModel model, IFpHost& host);
    ~CFPCmdInterface() override;

    // The main window's handlers: WM_FP_QUERY (its result is 0) and
    // WM_COPYDATA (TRUE for a command it knows, FALSE otherwise and for an
    // empty block; a failing command replies kReplyError with its reason).
    LRESULT OnFpQuery(WPARAM query, LPARAM option);
    LRESULT OnCopyData(const COPYDATASTRUCT* data);

    // The commands' work; results 0 or a negative error number with
    // m_strLastError set.
    int PutSpectrumData(int mode, const std::vector<std::string>& args);
    void SetOptions(int command, const std::vector<std::string>& args);
    void SetGroupTag(int group, const std::string& text);
    int LoadSpectrum(const std::string& text);
    // The checks are made at once (a refusal is its result); the live
    // spectrum is then written once the device's configuration has been
    // read (0: under way), and the command's end (its reply, the file
    // opened) follows then. Through the message endpoint, the sender has
    // the command's result only after that end. A file written is the
    // save's success even when it cannot be opened after it (the status
    // bar says why).
    int SaveSpectrum(const std::vector<std::string>& args);
    int PutCalibrationEntries(const std::string& text);

    void ClearGroupSpectrum(int group);
    int IsGroupAvailable(int group) const;
    // Closes every spectrum after group 1; 0, or -1 when one refuses.
    int CloseExtraGroups();

    // The active spectrum's ROIs as "count:" then per ROI its fields
    // joined by "," and ended by ";".
    std::string GetRoiReport();
    std::string FindNearestLine(double width, double energy) const;
    // A library text "line-symbol" as "symbol[number]-line" (a one-letter
    // symbol gets a blank after it); "" when it is not of that form.
    static std::string FormatLineLabel(const std::string& text);
    // 1 ("H") to 103 ("Lr"), any case, blanks around ignored; else -1.
    static int ElementSymbolToNumber(const std::string& text);
    // The module names of a capability word: "FP", "KVD", "Gauss".
    static std::string CapabilityText(int word);

    // Asks, starts the analysis program, and asks for its location when it
    // is not found; TRUE when it was started.
    BOOL LaunchAnalysisProgram();
    void BringMainWindowToTop() { m_host.BringMainWindowToTop(); }

private:
    LRESULT AnswerQuery(WPARAM query, LPARAM option);
    // The command's work; result receives its result (below 0: failed).
    LRESULT RunCommand(ULONG_PTR number, const std::string& text, int& result);
    // Opens path through the host; whether the list holds it now.
    bool OpenFile(const std::string& path);
    // What the running command's steps told instead of showing it, joined
    // and taken; otherwise when they told nothing.
    std::string TakeTold(const std::string& otherwise);
    void Reply(DWORD code, const std::string& text);
    // The end of a command: a failure replied with its reason and what its
    // steps told, or what they told in the status bar.
    void Conclude(int result, const std::vector<std::string>& told);
    void AnswerGroupQuery(long long query, LPARAM option, CSpectrum& g);
    void QueryConnection(LPARAM option);
    int Fail(int result, const std::string& text);
    // The profile's folder with its trailing '/' (added to the stored value
    // itself when missing).
    std::string SpectraFolder();
    // Whether the path holds a '/' after its first character.
    static bool HasFolder(const std::string& path);
    CSpectrum* Slot(int index) const;
    // Sets n channels of s from args (C integer conversion, negative
    // values as 0), no more than s has.
    static void WriteChannels(CSpectrum& s, const std::vector<std::string>& args, int n);
    int MakeDotsGroup(CSpectrum& group1, const std::vector<std::string>& args, int n);

    CFpModel m_model;
    IFpHost& m_host;
    // The texts told while a query or command runs (null between them).
    std::vector<std::string>* m_pTold = nullptr;
    // A save's end that comes after this interface has gone finds nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
