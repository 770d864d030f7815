#include "external/FPCmdInterface.h"

#include "core/AppMessages.h"
#include "core/Format.h"
#include "core/SProfile.h"
#include "core/StrPath.h"
#include "core/StringUtil.h"
#include "platform/LocalEndpoint.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "spectrum/Lib.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"
#include "spectrum/SpectrumOpen.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kNoSpectrumForS1 = "Spectrum Group Mgmt Error - No spectrum define for the S1 group.";

const char* const kElements[] = {
    "h",  "he", "li", "be", "b",  "c",  "n",  "o",  "f",  "ne", "na", "mg", "al", "si", "p",  "s",  "cl", "ar",
    "k",  "ca", "sc", "ti", "v",  "cr", "mn", "fe", "co", "ni", "cu", "zn", "ga", "ge", "as", "se", "br", "kr",
    "rb", "sr", "y",  "zr", "nb", "mo", "tc", "ru", "rh", "pd", "ag", "cd", "in", "sn", "sb", "te", "i",  "xe",
    "cs", "ba", "la", "ce", "pr", "nd", "pm", "sm", "eu", "gd", "tb", "dy", "ho", "er", "tm", "yb", "lu", "hf",
    "ta", "w",  "re", "os", "ir", "pt", "au", "hg", "tl", "pb", "bi", "po", "at", "rn", "fr", "ra", "ac", "th",
    "pa", "u",  "np", "pu", "am", "cm", "bk", "cf", "es", "fm", "md", "no", "lr"};

// The arguments of a save: split as every argument list, at ',' and ';',
// but a name and a description keep their blanks ("From script" stays two
// words, a folder "My Spectra" stays itself); only the blanks around an
// argument go, and the tag, which can hold none, loses them all.
void ParseSaveArguments(const std::string& text, std::vector<std::string>& list)
{
    list.clear();
    if (text.find_first_not_of(' ') == std::string::npos)
        return;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find_first_of(",;", start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t first = piece.find_first_not_of(' ');
        piece = first == std::string::npos ? std::string() : piece.substr(first, piece.find_last_not_of(' ') - first + 1);
        if (list.size() == 1)
            piece.erase(std::remove(piece.begin(), piece.end(), ' '), piece.end());
        list.push_back(std::move(piece));
        if (end == std::string::npos)
            return;
        start = end + 1;
    }
}

// atoi without its undefined overflow: the value saturates at the int
// range, and a text that is no number gives 0.
int ToInt(const std::string& text)
{
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// A count as the integer the analysis program reads: truncated, and within
// the 64-bit range whatever the double holds.
std::string CountText(double value)
{
    if (!std::isfinite(value))
        return value > 0 ? std::to_string(LLONG_MAX) : value < 0 ? std::to_string(LLONG_MIN) : "0";
    if (value >= 9.2e18)
        return std::to_string(LLONG_MAX);
    if (value <= -9.2e18)
        return std::to_string(LLONG_MIN);
    return std::to_string(static_cast<long long>(value));
}

std::string Auto(double value)
{
    char buf[64];
    return FormatDouble(buf, sizeof buf, value, nullptr, -1);
}

std::string Fixed(double value, int decimals)
{
    char buf[64];
    return FormatDouble(buf, sizeof buf, value, nullptr, decimals);
}

std::string StatusName(int status)
{
    switch (status) {
    case ROI_STATUS_BAD:
        return "BAD";
    case ROI_STATUS_MARGINAL:
        return "MARGINAL";
    case ROI_STATUS_GOOD:
        return "GOOD";
    default:
        return "INVALID";
    }
}

bool EndsWithNoCase(const std::string& text, const char* suffix)
{
    const std::string s = suffix;
    if (text.size() < s.size())
        return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - s.size() + i])) != s[i])
            return false;
    return true;
}

// Remembers the active slot and makes it active again when done.
class ActiveSlot {
public:
    explicit ActiveSlot(CSpectraList& list) : m_list(list), m_index(list.m_nActive) {}
    ~ActiveSlot() { m_list.SetActive(m_index); }
    ActiveSlot(const ActiveSlot&) = delete;
    ActiveSlot& operator=(const ActiveSlot&) = delete;

private:
    CSpectraList& m_list;
    int m_index;
};

void Call(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

// A query or command of another program, while it runs: a message box that
// only offers OK is kept in told instead of shown, and told is the one the
// interface's slot names. Questions and dialogs go to the operator's
// prompter, which is in place again afterwards.
class ScriptRun final : public platform::Prompter {
public:
    explicit ScriptRun(std::vector<std::string>*& slot)
        : m_slot(slot), m_outer(slot), m_operator(platform::GetPrompter())
    {
        m_slot = &told;
        platform::SetPrompter(this);
    }
    ~ScriptRun() override
    {
        platform::SetPrompter(&m_operator);
        m_slot = m_outer;
    }
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    int MessageBox(const std::string& text, const std::string& caption, UINT style) override
    {
        if ((style & MB_TYPEMASK) != MB_OK)
            return m_operator.MessageBox(text, caption, style);
        told.push_back(text);
        return IDOK;
    }
    bool FileDialog(const platform::FileDialogRequest& request, std::vector<std::string>& paths) override
    {
        return m_operator.FileDialog(request, paths);
    }
    bool FolderDialog(const std::string& title, std::string& folder) override
    {
        return m_operator.FolderDialog(title, folder);
    }
    bool ColorDialog(COLORREF& color) override { return m_operator.ColorDialog(color); }
    bool FontDialog(LOGFONT& font) override { return m_operator.FontDialog(font); }
    bool PrintDialog(QPrinter& printer, bool setupOnly) override { return m_operator.PrintDialog(printer, setupOnly); }

    std::vector<std::string> told;

private:
    std::vector<std::string>*& m_slot;
    std::vector<std::string>* m_outer;
    platform::Prompter& m_operator;
};

std::string Joined(const std::vector<std::string>& texts)
{
    std::string text;
    for (const std::string& t : texts)
        text += (text.empty() ? "" : " ") + t;
    return text;
}

} // namespace

// ---------------------------------------------------------------------------

IFpHost::~IFpHost() = default;

void IFpHost::SendFpReply(DWORD code, const std::string& text)
{
    platform::ReplyToSender(WM_COPYDATA, 0, code, text + '\0');
}

CFPCmdInterface::CFPCmdInterface(CFpModel model, IFpHost& host) : m_model(model), m_host(host) {}

CFPCmdInterface::~CFPCmdInterface() = default;

void CFPCmdInterface::Reply(DWORD code, const std::string& text)
{
    m_host.SendFpReply(code, text);
}

int CFPCmdInterface::Fail(int result, const std::string& text)
{
    m_strLastError = text;
    return result;
}

std::string CFPCmdInterface::TakeTold(const std::string& otherwise)
{
    if (!m_pTold || m_pTold->empty())
        return otherwise;
    const std::string text = Joined(*m_pTold);
    m_pTold->clear();
    return text;
}

bool CFPCmdInterface::OpenFile(const std::string& path)
{
    // The window's open adds the spectrum, or tells why not and leaves the
    // list as it was.
    const int before = m_model.list.m_nCount;
    m_host.OpenSpectrumFile(path);
    return m_model.list.m_nCount > before;
}

CSpectrum* CFPCmdInterface::Slot(int index) const
{
    const CSpectraList& list = m_model.list;
    return index >= 0 && index < list.m_nCount ? list.m_apSpectra[index] : nullptr;
}

std::string CFPCmdInterface::SpectraFolder()
{
    // Read as the program reads the setting everywhere: none set is the
    // program's spectra folder, made when missing, and a relative one lies
    // inside it; a bare name never lands in the working folder.
    std::string& folder = m_model.profile.spectra_directory;
    if (TrimWhite(folder).empty()) {
        const std::string spectra = platform::SpectraFolder();
        std::string ignored;
        (void)platform::MakeFolder(spectra, ignored);
        return spectra;
    }
    if (folder.back() != '/')
        folder += '/';
    return platform::FolderSetting(folder);
}

bool CFPCmdInterface::HasFolder(const std::string& path)
{
    return path.find('/', 1) != std::string::npos;
}

// ---- the two messages -------------------------------------------------------

LRESULT CFPCmdInterface::OnFpQuery(WPARAM query, LPARAM option)
{
    ScriptRun run(m_pTold);
    const LRESULT result = AnswerQuery(query, option);
    if (!run.told.empty())
        m_host.SetStatusText(Joined(run.told));
    return result;
}

LRESULT CFPCmdInterface::AnswerQuery(WPARAM queryNumber, LPARAM option)
{
    const auto query = static_cast<long long>(queryNumber);
    auto unknown = [&](DWORD code) {
        Reply(code, CStringFormatter::Format("Error - Unknown command. Attempted command = %lld", query));
    };
    CSProfile& profile = m_model.profile;
    CSpectraList& list = m_model.list;
    const CLib& lib = m_model.lib;

    if (query < 1) {
        unknown(kReplyError);
        return 0;
    }
    switch (query) {
    case QRY_OVIK_GET_FIXED_2:
        Reply(QRY_OVIK_GET_FIXED_2, "2");
        return 0;
    case QRY_OVIK_SHOW_NOT_CONNECTED:
        QueryConnection(option);
        return 0;
    case QRY_OVIK_IS_CALIBRATED:
        Reply(QRY_OVIK_IS_CALIBRATED, profile.calibrate_enable ? "1" : "0");
        return 0;
    case QRY_OVIK_GET_LIBRARY_PATH: {
        std::string& folder = profile.library_directory;
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        Reply(QRY_OVIK_GET_LIBRARY_PATH, folder + lib.m_strFileName);
        return 0;
    }
    case QRY_OVIK_IS_LIBRARY_LOADED:
        Reply(QRY_OVIK_IS_LIBRARY_LOADED, lib.m_nLines > 0 ? "1" : "0");
        return 0;
    case QRY_OVIK_LIBRARY_HAS_COMMENTS:
        Reply(QRY_OVIK_LIBRARY_HAS_COMMENTS, lib.m_nLines > 0 && lib.m_bHasComments ? "1" : "0");
        return 0;
    case QRY_OVIK_RESET_MODES:
        profile.m_nAcquireMode = 0;
        profile.m_nPresetMode = 0;
        if (list.m_nActive == 0)
            Call(SpectrumHooks().refreshInfo);
        return 0;
    case QRY_OVIK_IS_GROUP_AVAILABLE:
        Reply(QRY_OVIK_IS_GROUP_AVAILABLE, IsGroupAvailable(static_cast<int>(option)) ? "1" : "0");
        return 0;
    default:
        break;
    }
    if (list.m_nCount < 2) {
        Reply(kReplyError, kNoSpectrumForS1);
        return 0;
    }
    if (query == QRY_OVIK_GET_DOTS_DATA && list.m_nCount < 3) {
        Reply(kReplyError, "Spectrum Group Mgmt Error - Parameters retrieved for S1 group only.");
        return 0;
    }
    const int slot = query == QRY_OVIK_GET_DOTS_DATA ? 2 : 1;
    list.SetActive(slot);
    if (CSpectrum* g = Slot(slot))
        AnswerGroupQuery(query, option, *g);
    list.SetActive(1);
    return 0;
}

void CFPCmdInterface::AnswerGroupQuery(long long query, LPARAM option, CSpectrum& g)
{
    switch (query) {
    case QRY_OVIK_GET_DOTS_DATA:
    case QRY_OVIK_GET_SPECTRUM_DATA: {
        std::string text;
        {
            CSingleLock<CCriticalLock> lock(g.m_lock);
            const int n = g.m_pData ? std::clamp(g.m_nChannels, 0, kMaxChannels) : 0;
            for (int i = 0; i < n; ++i) {
                if (i > 0)
                    text += ',';
                text += CountText(g.m_pData[i]);
            }
        }
        Reply(static_cast<DWORD>(query), text);
        return;
    }
    case QRY_OVIK_GET_PRESET_TIME:
        Reply(QRY_OVIK_GET_PRESET_TIME, std::to_string(g.m_nPresetTime));
        return;
    case QRY_OVIK_GET_TIME_MODE:
        Reply(QRY_OVIK_GET_TIME_MODE, g.m_dLiveTime == 0.0 ? "Real" : "Live");
        return;
    case QRY_OVIK_GET_FILE_NAME: {
        const std::string& path = g.m_header.m_strPath;
        if (HasFolder(path)) {
            Reply(QRY_OVIK_GET_FILE_NAME, path);
        } else {
            std::string folder, name, ext;
            SplitSpectrumPath(path, folder, name, ext);
            Reply(QRY_OVIK_GET_FILE_NAME, SpectraFolder() + folder + name + ext);
        }
        return;
    }
    case QRY_OVIK_GET_FIXED_10:
        Reply(QRY_OVIK_GET_FIXED_10, "10");
        return;
    case QRY_OVIK_CLEAR_GROUP:
        ClearGroupSpectrum(static_cast<int>(option));
        return;
    case QRY_OVIK_GET_LIVE_TIME:
        Reply(QRY_OVIK_GET_LIVE_TIME, CStringFormatter::Format("%g", g.m_dLiveTime));
        return;
    case QRY_OVIK_GET_REAL_TIME:
        Reply(QRY_OVIK_GET_REAL_TIME, CStringFormatter::Format("%g", g.m_dRealTime));
        return;
    case QRY_OVIK_GET_CHANNEL_COUNT:
        Reply(QRY_OVIK_GET_CHANNEL_COUNT, std::to_string(g.m_nChannels));
        return;
    case QRY_OVIK_GET_CALIBRATION: {
        const CCalibrate& c = g.m_calibrate;
        Reply(QRY_OVIK_GET_CALIBRATION, CStringFormatter::Format("%g,%g,%g", c.m_dA, c.m_dB, c.m_dC));
        return;
    }
    case QRY_OVIK_GET_ROI_COUNT:
        Reply(QRY_OVIK_GET_ROI_COUNT, std::to_string(g.m_roi.m_nCount));
        return;
    case QRY_OVIK_GET_ROI_REPORT:
        Reply(QRY_OVIK_GET_ROI_REPORT, GetRoiReport());
        return;
    default:
        Reply(kReplyUnserved, CStringFormatter::Format("Error - Unknown command. Attempted command = %lld", query));
        return;
    }
}

void CFPCmdInterface::QueryConnection(LPARAM option)
{
    if (option != 0 && option != 1) {
        Reply(kReplyError, "Error - command option out of range. Attempted command = 28");
        return;
    }
    const bool connected = m_host.IsConnected();
    if (option == 1 || m_model.profile.device_type > 0)
        Reply(QRY_OVIK_SHOW_NOT_CONNECTED, connected ? "1" : "0");
    // A connected device is not shown as disconnected.
    if (connected)
        return;
    m_host.SetStatusText("MCA not connected...");
    m_host.ShowDisconnected();
}

LRESULT CFPCmdInterface::OnCopyData(const COPYDATASTRUCT* data)
{
    if (!data || data->cbData == 0 || !data->lpData)
        return FALSE;
    // The text ends at its zero byte, and never after the block.
    const char* bytes = static_cast<const char*>(data->lpData);
    const std::string text(bytes, std::find(bytes, bytes + data->cbData, '\0'));
    ScriptRun run(m_pTold);
    int result = 0;
    const LRESULT known = RunCommand(data->dwData, text, result);
    Conclude(result, run.told);
    return known;
}

void CFPCmdInterface::Conclude(int result, const std::vector<std::string>& told)
{
    // What a step told and the command's text did not take is part of the
    // reason all the same.
    if (result < 0)
        Reply(kReplyError, told.empty() ? m_strLastError : m_strLastError + " " + Joined(told));
    else if (!told.empty())
        m_host.SetStatusText(Joined(told));
}

LRESULT CFPCmdInterface::RunCommand(ULONG_PTR number, const std::string& text, int& result)
{
    std::vector<std::string> args;
    switch (number) {
    case CMD_OVIK_PUT_DOTS_DATA:
    case CMD_OVIK_PUT_SPECTRUM_DATA:
        ParseArguments(text, args);
        result = PutSpectrumData(static_cast<int>(number), args);
        return TRUE;
    case CMD_OVIK_RESERVED_3:
    case CMD_OVIK_RESERVED_4:
    case CMD_OVIK_RESERVED_5:
        return TRUE;
    case CMD_OVIK_SET_FP_DLL_VERSION:
    case CMD_OVIK_SET_FP_CAPABILITIES:
    case CMD_OVIK_SET_FP_OPTION:
        ParseArguments(text, args);
        SetOptions(static_cast<int>(number), args);
        return TRUE;
    case CMD_OVIK_SHOW_STATUS_TEXT:
        m_host.SetStatusText(text);
        return TRUE;
    case CMD_OVIK_SET_DOTS_TAG:
        SetGroupTag(2, text);
        return TRUE;
    case CMD_OVIK_SET_SPECTRUM_TAG:
        SetGroupTag(1, text);
        return TRUE;
    case CMD_OVIK_SAVE_SPECTRUM:
        ParseSaveArguments(text, args);
        result = SaveSpectrum(args);
        return TRUE;
    case CMD_OVIK_LOAD_SPECTRUM:
        result = LoadSpectrum(text);
        return TRUE;
    case CMD_OVIK_PUT_CALIB_ENTRIES:
        result = PutCalibrationEntries(text);
        return TRUE;
    default:
        return FALSE;
    }
}

// ---- commands ---------------------------------------------------------------

void CFPCmdInterface::WriteChannels(CSpectrum& s, const std::vector<std::string>& args, int n)
{
    CSingleLock<CCriticalLock> lock(s.m_lock);
    if (!s.m_pData)
        return;
    n = std::min({n, s.m_nChannels, SPECTRUM_CHANNELS_MAX});
    for (int i = 0; i < n; ++i)
        s.m_pData[i] = static_cast<double>(std::max(0, ToInt(args[static_cast<std::size_t>(i)])));
    s.m_bDataValid = 1;
}

int CFPCmdInterface::PutSpectrumData(int mode, const std::vector<std::string>& args)
{
    CSpectraList& list = m_model.list;
    if (args.empty())
        return Fail(-86, "\"FP Error - Spectrum size is 0.\"");
    if (list.m_nCount <= 1)
        return Fail(-85, kNoSpectrumForS1);
    const int n = static_cast<int>(std::min<std::size_t>(args.size(), kMaxChannels));

    if (mode == CMD_OVIK_PUT_SPECTRUM_DATA) {
        list.SetActive(1);
        CSpectrum& group1 = *Slot(1);
        WriteChannels(group1, args, n);
        group1.ComputeTotalCounts();
        group1.RefreshViews();
        BringMainWindowToTop();
        return 0;
    }

    if (CloseExtraGroups() != 0)
        return Fail(-84, "Spectrum Group Mgmt Error - FP can only operate on the S1 group.");
    list.SetActive(1);
    CSpectrum& group1 = *Slot(1);
    const int result = MakeDotsGroup(group1, args, n);
    if (result != 0)
        return result;
    BringMainWindowToTop();
    return 0;
}

int CFPCmdInterface::MakeDotsGroup(CSpectrum& s, const std::vector<std::string>& args, int n)
{
    CSpectraList& list = m_model.list;
    if (s.m_header.m_bExpression) {
        // Group 1 is itself computed: it keeps its own expression and no
        // group 2 is made.
        return s.SetExpression(s.m_header.m_strExpression) ? 0 : Fail(-83, "Error creating DOTS group.");
    }
    auto d = std::make_unique<CSpectrum>();
    if (!d->SetExpression(s.m_header.m_strTag))
        return Fail(-83, "Error creating DOTS group.");

    CSpectrumHeader& h = d->m_header;
    const CSpectrumHeader& from = s.m_header;
    h.m_strTag = from.m_strTag;
    std::string folder, name, ext;
    SplitSpectrumPath(from.m_strPath, folder, name, ext);
    h.m_strPath = (HasFolder(from.m_strPath) ? folder : SpectraFolder() + folder) + name + "_1" + ext;
    h.m_bExpression = 1;
    h.m_nGain = from.m_nGain;
    h.m_strDescription = from.m_strDescription;
    h.m_strGenNotes = from.m_strGenNotes;
    h.m_strNotes = from.m_strNotes;
    h.m_strSysNotes = from.m_strSysNotes;
    // The expression text stays the one just set (group 1's tag): taking
    // group 1's own, which is empty, would leave a computed spectrum that
    // cannot be saved and read back.
    d->m_bHidden = s.m_bHidden;
    d->m_nChannels = s.m_nChannels;
    d->m_nLiveMode = s.m_nLiveMode;
    d->m_dLiveTime = s.m_dLiveTime;
    d->m_dRealTime = s.m_dRealTime;
    d->m_nPresetTime = s.m_nPresetTime;
    std::copy(std::begin(s.m_szStartTime), std::end(s.m_szStartTime), std::begin(d->m_szStartTime));
    d->m_nSerialNumber = s.m_nSerialNumber;
    d->m_calibrate = s.m_calibrate;
    d->m_roi = s.m_roi;

    s.m_bHidden = 1;
    if (!list.AddSpectrum(d.get(), TRUE)) {
        s.m_bHidden = d->m_bHidden;
        list.DetachOperands(d.get()); // group 1 must not keep a link to it
        return Fail(-83, "Error creating DOTS group.");
    }
    CSpectrum& dots = *d.release();
    // The analysis program's values are the group's data: an evaluation of
    // the expression still pending from the adding must not replace them.
    WriteChannels(dots, args, n);
    {
        CSingleLock<CCriticalLock> lock(dots.m_lock);
        dots.m_bEvaluate = 0;
    }
    dots.ComputeTotalCounts();
    dots.RefreshViews();
    list.SetActive(1);
    return 0;
}

void CFPCmdInterface::SetOptions(int command, const std::vector<std::string>& args)
{
    if (args.empty())
        return;
    switch (command) {
    case CMD_OVIK_PUT_DOTS_DATA:
    case CMD_OVIK_PUT_SPECTRUM_DATA:
        PutSpectrumData(command, args);
        break;
    case CMD_OVIK_SET_FP_DLL_VERSION:
        m_host.SetFpDllVersion(args[0]);
        break;
    case CMD_OVIK_SET_FP_CAPABILITIES: {
        const int word = ToInt(args[0]);
        m_host.SetFpCapabilities(word, CapabilityText(word));
        break;
    }
    case CMD_OVIK_SET_FP_OPTION:
        m_host.SetFpOption(static_cast<WORD>(ToInt(args[0])));
        break;
    default:
        break;
    }
}

std::string CFPCmdInterface::CapabilityText(int word)
{
    std::string text;
    if (word & 0x1)
        text += "FP, ";
    if (word & 0x40)
        text += "KVD, ";
    if (word & 0x100)
        text += "Gauss, ";
    const std::size_t comma = text.rfind(',');
    if (comma != std::string::npos && comma > 0)
        text.erase(comma);
    return text;
}

void CFPCmdInterface::SetGroupTag(int group, const std::string& text)
{
    if ((group != 1 && group != 2) || !IsGroupAvailable(group) || text.empty())
        return;
    {
        ActiveSlot keep(m_model.list);
        m_model.list.SetActive(group);
        Slot(group)->m_header.m_strTag = text.substr(0, kMaxTagLength);
        Call(SpectrumHooks().rebuildSpectraList);
    }
    // The info pane names the shown spectrum's tag; making the group active
    // and back repaints nothing when it was shown all along.
    Call(SpectrumHooks().refreshInfo);
}

int CFPCmdInterface::LoadSpectrum(const std::string& text)
{
    if (text.empty())
        return Fail(-97, "Empty filename - CMD_OVIK_LOAD_SPECTRUM.");
    const std::string path = HasFolder(text) ? text : SpectraFolder() + text + ".mca";
    if (path.size() > kMaxPathLength)
        return Fail(-93, "Filename too long ( > 255 char) - CMD_OVIK_SAVE_SPECTRUM.");
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Fail(-97, "File not found - CMD_OVIK_LOAD_SPECTRUM.");
    if (!OpenFile(path))
        return Fail(-97, TakeTold("File not found") + " - CMD_OVIK_LOAD_SPECTRUM.");
    return 0;
}

int CFPCmdInterface::SaveSpectrum(const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > 3)
        return Fail(-92, "Invalid parameters - CMD_OVIK_SAVE_SPECTRUM.");
    const std::string& name = args[0];
    if (name.empty())
        return Fail(-97, "Empty filename - CMD_OVIK_SAVE_SPECTRUM.");
    const std::string tag = args.size() > 1 && !args[1].empty() ? args[1] : "UnknownTag";
    const std::string description = args.size() > 2 ? args[2] : "No Description";

    std::string path, folder;
    if (!HasFolder(name)) {
        folder = SpectraFolder();
        path = folder + name + ".mca";
    } else {
        // A folder named from where the other program stands is one of the
        // working folder: the file is written, and opened, there (not in
        // the spectra folder with a reply that it is not found).
        const std::size_t slash = name.rfind('/');
        folder = CStrPath().Qualify(name.substr(0, slash + 1));
        path = folder + name.substr(slash + 1);
    }
    // Another program chooses the name: it may only ever name a spectrum
    // file, so no other file of the user's can be replaced through it.
    if (!EndsWithNoCase(path, ".mca") && !EndsWithNoCase(path, ".mcs"))
        return Fail(-92, "Invalid parameters - CMD_OVIK_SAVE_SPECTRUM.");
    if (path.size() > kMaxPathLength)
        return Fail(-93, "Filename too long ( > 255 char) - CMD_OVIK_SAVE_SPECTRUM.");
    // The old file is replaced only once the new one is complete; what
    // cannot be replaced at all (a folder, a file the user may not write)
    // is refused first.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        const bool file = S_ISREG(st.st_mode) || (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) == 0 &&
                                                 S_ISREG(st.st_mode));
        // A file without any write permission is kept, whoever asks.
        const bool writable = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && access(path.c_str(), W_OK) == 0;
        if (!file || !writable)
            return Fail(-89, "Unable to delete file - CMD_OVIK_SAVE_SPECTRUM.");
    }
    const std::string probe = folder + "ovik-temp.tmp";
    errno = 0;
    if (!CSProfile::CanCreateFile(probe)) {
        // The probe's creation failed last and set errno. A folder that is
        // not there is an invalid path; any other reason (no descriptor
        // left, no permission) is said as the system says it.
        const int err = errno;
        if (err == 0 || err == ENOENT || err == ENOTDIR)
            return Fail(-97, "Invalid path or device - CMD_OVIK_SAVE_SPECTRUM.");
        return Fail(-97, std::string(std::strerror(err)) + " - CMD_OVIK_SAVE_SPECTRUM.");
    }
    if (!CSProfile::TestFileWrite(probe))
        return Fail(-96, "Disk or directory full - CMD_OVIK_SAVE_SPECTRUM.");

    CSpectraList& list = m_model.list;
    list.SetActive(0);
    CSpectrum* live = Slot(0);
    if (!live)
        return Fail(-97, "Invalid path or device - CMD_OVIK_SAVE_SPECTRUM.");
    // The file is the analysis program's: it names the tag and description
    // given, and the live spectrum keeps its own name and what it knows of
    // its own file.
    CSpectrum::CFileWrite how;
    how.copy = true;
    how.labels.tag = tag;
    how.labels.description = description;
    // The live spectrum of a device is written once the device's
    // configuration has been read: the sender has its answer then, and the
    // program goes on meanwhile.
    const platform::DeferredResult deferred = platform::DeferResult();
    const std::weak_ptr<bool> alive = m_alive;
    live->WriteFileThen(path, how, [this, alive, deferred, path](bool written, const std::string& why) {
        if (alive.expired()) {
            deferred.Finish(TRUE);
            return;
        }
        const platform::DeferredResult::Resumed replies(deferred);
        ScriptRun run(m_pTold);
        int result = 0;
        if (!written)
            result = Fail(-96, (why.empty() ? std::string("Disk or directory full") : why) + " - CMD_OVIK_SAVE_SPECTRUM.");
        else if (OpenFile(path))
            m_host.PostRefreshSpectraList();
        else {
            // The file is written, and that is what the other program asked
            // for; the open only shows it here. One the window cannot make
            // (20 spectra open already) is the operator's to know, without a
            // box that waits for a click. The file's name comes first: a
            // status pane cut short still says what happened to which file.
            const std::string name = path.substr(path.rfind('/') + 1);
            m_host.SetStatusText(name + " saved, not opened: " + TakeTold("File not found"));
        }
        Conclude(result, run.told);
        deferred.Finish(TRUE);
    });
    return 0;
}

int CFPCmdInterface::PutCalibrationEntries(const std::string& text)
{
    if (text.empty())
        return Fail(-91, "Invalid parameters - CMD_OVIK_PUT_CALIB_ENTRIES.");
    // count ":" label ":" group ":" points
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t colon = text.find(':', from);
        if (colon == std::string::npos) {
            fields.push_back(text.substr(std::min(from, text.size())));
            from = text.size();
        } else {
            fields.push_back(text.substr(from, colon - from));
            from = colon + 1;
        }
    }
    std::string points = text.substr(std::min(from, text.size()));

    const int count = ToInt(fields[0]);
    if (count < 1)
        return 0;
    const std::string& label = fields[1];
    if (label.empty())
        return Fail(-91, "No calibration label  - CMD_OVIK_PUT_CALIB_ENTRIES.");
    const int group = ToInt(fields[2]);
    CSpectrum* s = Slot(group);
    if (!s)
        return Fail(-91, "Invalid spectrum group - CMD_OVIK_PUT_CALIB_ENTRIES.");

    ActiveSlot keep(m_model.list);
    m_model.list.SetActive(group);
    CCalibrate& cal = s->m_calibrate;
    cal.Reset();
    cal.m_strLabel = label;
    // Only the points the text holds: a count beyond them adds nothing.
    std::size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        const std::size_t comma = points.find(',', pos);
        if (comma == std::string::npos)
            break;
        const std::size_t semicolon = points.find(';', comma + 1);
        const std::size_t end = semicolon == std::string::npos ? points.size() : semicolon;
        const double channel = std::strtod(points.substr(pos, comma - pos).c_str(), nullptr);
        const double energy = std::strtod(points.substr(comma + 1, end - comma - 1).c_str(), nullptr);
        cal.Add(static_cast<float>(channel), static_cast<float>(energy));
        ++cal.m_nPoints;
        if (semicolon == std::string::npos)
            break;
        pos = semicolon + 1;
    }
    // The points stay as given, as after the operator's own fit that fails.
    if (!cal.Fit(m_model.profile.m_nCalibEquationType))
        return Fail(-91, TakeTold("Invalid calibration") + " - CMD_OVIK_PUT_CALIB_ENTRIES.");
    return 0;
}

// ---- groups -----------------------------------------------------------------

int CFPCmdInterface::IsGroupAvailable(int group) const
{
    if (group == 1)
        return m_model.list.m_nCount >= 2 ? 1 : 0;
    if (group == 2)
        return m_model.list.m_nCount >= 3 ? 1 : 0;
    return 0;
}

void CFPCmdInterface::ClearGroupSpectrum(int group)
{
    if ((group != 1 && group != 2) || !IsGroupAvailable(group))
        return;
    ActiveSlot keep(m_model.list);
    m_model.list.SetActive(group);
    CSpectrum& s = *Slot(group);
    {
        CSingleLock<CCriticalLock> lock(s.m_lock);
        if (s.m_pData)
            std::fill(s.m_pData, s.m_pData + std::clamp(s.m_nChannels, 0, SPECTRUM_CHANNELS_MAX), 0.0);
    }
    s.ComputeTotalCounts();
    s.RefreshViews();
}

int CFPCmdInterface::CloseExtraGroups()
{
    CSpectraList& list = m_model.list;
    const int before = list.m_nCount;
    if (before <= 2)
        return 0;
    int result = 0;
    for (int slot = before - 1; slot >= 2; --slot) {
        if (!list.CloseSpectrum(list.m_apSpectra[slot])) {
            result = -1;
            break;
        }
    }
    if (list.m_nCount < before)
        Call(SpectrumHooks().invalidatePlot);
    return result;
}

// ---- ROI report and line labels --------------------------------------------

std::string CFPCmdInterface::GetRoiReport()
{
    CSpectrum* s = m_model.list.m_pActive;
    if (!s || s->m_roi.m_nCount == 0)
        return "0:";
    s->CalculateRois();
    const bool lines = m_model.lib.m_nLines > 0 && m_model.profile.calibrate_enable;
    CSingleLock<CCriticalLock> lock(s->m_lock);
    std::string text = std::to_string(s->m_roi.m_nCount) + ":";
    for (int i = 0; i < s->m_roi.m_nCount; ++i) {
        const CRoiEntry& r = s->m_roi.ElementAt(i);
        const double fwhm = std::max(0.0, s->ChannelWidthToEnergy(r.m_dFWHM));
        const double centroid = s->ChannelToEnergy(r.m_dCentroid);
        std::string line;
        if (lines) {
            line = FindNearestLine(fwhm, centroid);
            if (line.find('[', 1) == std::string::npos)
                line = FormatLineLabel(line);
        }
        text += Auto(s->ChannelToEnergy(r.m_nStart)) + "," + Auto(s->ChannelToEnergy(r.m_nEnd)) + "," +
                Fixed(fwhm, 3) + "," + Fixed(r.m_dNet, 0) + "," + Auto(r.m_dGross) + "," + Auto(centroid) + "," +
                Auto(r.m_dUncertainty) + "," + StatusName(r.m_nStatus) + "," + line + ";";
    }
    return text;
}

std::string CFPCmdInterface::FindNearestLine(double width, double energy) const
{
    const CLib& lib = m_model.lib;
    if (lib.m_nLines <= 0 || !m_model.profile.calibrate_enable)
        return "None";
    const int line = lib.FindNearestLine(energy, width * m_model.profile.library_sens);
    return line < 0 ? "No match" : lib.m_texts[static_cast<std::size_t>(line)];
}

std::string CFPCmdInterface::FormatLineLabel(const std::string& text)
{
    const std::size_t dash = text.find('-', 1);
    if (text.empty() || dash == std::string::npos)
        return {};
    const std::string symbol = text.substr(dash + 1);
    const std::string lineName = text.substr(0, dash);
    const int number = ElementSymbolToNumber(symbol);
    if (number <= 0)
        return {};
    return symbol + (symbol.size() == 1 ? " " : "") + "[" + std::to_string(number) + "]-" + lineName;
}

int CFPCmdInterface::ElementSymbolToNumber(const std::string& text)
{
    const std::string symbol = CStringFormatter::ToLower(TrimWhite(text));
    for (std::size_t i = 0; i < std::size(kElements); ++i)
        if (symbol == kElements[i])
            return static_cast<int>(i) + 1;
    return -1;
}

// ---- the launcher -----------------------------------------------------------

BOOL CFPCmdInterface::LaunchAnalysisProgram()
{
    return LaunchWithLocation(res::LoadString(IDS_START_ANALYSIS_PROGRAM), kProgram,
                              std::string("Location for ") + kProgram + "...");
}
