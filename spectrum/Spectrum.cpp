// The spectrum object: construction, header, whole-object copies, paths and
// the title.
#include "spectrum/Spectrum.h"

#include "core/SProfile.h"
#include "platform/Prompter.h"
#include "res/StringTable.h"
#include "res/resource.h"
#include "spectrum/Expression.h"
#include "spectrum/ProfileValue.h"
#include "spectrum/SpectraList.h"
#include "spectrum/SpectrumContext.h"
#include "spectrum/SpectrumHooks.h"
#include "spectrum/SpectrumStyle.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

// The count of listed spectra, 0 with no list; the styles use it as the slot a new spectrum will
// take, so with three listed, SpectrumStyleFor(3).
int ListCount()
{
    const CSpectraList* list = SpectrumContext().spectraList;
    return list ? list->m_nCount : 0;
}

// The header's names and texts that the whole-object copies take: tag,
// path, gain index, the five texts from description to expression and the
// print flag (not the expression flag, width and colour).
void CopyHeaderTexts(CSpectrumHeader& to, const CSpectrumHeader& from)
{
    to.m_strTag = from.m_strTag;
    to.m_strPath = from.m_strPath;
    to.m_nGain = from.m_nGain;
    to.m_strDescription = from.m_strDescription;
    to.m_strGenNotes = from.m_strGenNotes;
    to.m_strNotes = from.m_strNotes;
    to.m_strSysNotes = from.m_strSysNotes;
    to.m_strExpression = from.m_strExpression;
    to.m_bPrintNotes = from.m_bPrintNotes;
}

// The channel count and what the measurement recorded: threshold, live
// mode, the three times, preset, start time and serial number.
void CopyMeasurement(CSpectrum& to, const CSpectrum& from)
{
    to.m_nChannels = from.m_nChannels;
    to.m_nThreshold = from.m_nThreshold;
    to.m_nLiveMode = from.m_nLiveMode;
    to.m_dAccumulationTime = from.m_dAccumulationTime;
    to.m_dLiveTime = from.m_dLiveTime;
    to.m_dRealTime = from.m_dRealTime;
    to.m_nPresetTime = from.m_nPresetTime;
    // The whole buffer is copied and the terminator forced, so even an unterminated source gives a
    // string of at most 19 characters.
    std::memcpy(to.m_szStartTime, from.m_szStartTime, sizeof to.m_szStartTime);
    to.m_szStartTime[sizeof to.m_szStartTime - 1] = '\0';
    to.m_nSerialNumber = from.m_nSerialNumber;
}

} // namespace

// ---- CSpectrumHeader -------------------------------------------------------

void CSpectrumHeader::SetDefaults()
{
    ResetNames();
    const CSpectrumStyle& style = SpectrumStyleFor(ListCount());
    // Gain index 2 gives 256 << 2 = 1,024 channels once AddSpectrum sets the count.
    m_nGain = 2;
    m_nWidth = style.m_nWidth;
    m_crColor = style.m_crColor;
    m_bPrintNotes = 1;
}

void CSpectrumHeader::ResetNames()
{
    const CSpectrumStyle& style = SpectrumStyleFor(ListCount());
    m_strTag = style.m_strTag;
    // The path is the tag with ".mca" appended: a tag "abc" gives "abc.mca".
    m_strPath = style.m_strTag + ".mca";
    m_strDescription.clear();
    m_strGenNotes.clear();
    m_strNotes.clear();
    m_strSysNotes.clear();
    m_strExpression.clear();
    // Only the flag is cleared; a compiled expression is not touched here.
    m_bExpression = 0;
}

bool CSpectrumHeader::IsValidTagText(const std::string& tag)
{
    // An empty tag fails; otherwise "ab_1" passes while "a-b" or "a b" fail, since only ASCII
    // letters, digits and '_' count.
    if (tag.empty())
        return false;
    return std::all_of(tag.begin(), tag.end(), [](char ch) {
        const unsigned char c = static_cast<unsigned char>(ch);
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

BOOL CSpectrumHeader::IsValidTag() const
{
    if (IsValidTagText(m_strTag))
        return TRUE;
    AfxMessageBox(res::LoadString(IDS_INVALID_TAG), MB_OK | MB_TOPMOST);
    return FALSE;
}

// ---- CSpectrum -------------------------------------------------------------

CSpectrum::CSpectrum()
{
    // The header is set before Reset, because Reset builds the pen from the header's width and
    // colour; the header constructor relies on the given header in the same way.
    m_header.SetDefaults();
    Reset();
}

CSpectrum::CSpectrum(const CSpectrumHeader& header) : m_header(header)
{
    Reset();
}

CSpectrum::~CSpectrum()
{
    // Both blocks go back to the private heap.
    ContextFree(m_pData);
    ContextFree(m_pPoints);
    m_pData = nullptr;
    m_pPoints = nullptr;
}

void CSpectrum::Reset()
{
    // The blocks are forgotten, not freed; in the shown code Reset runs only from the
    // constructors, where none exist yet.
    m_pData = nullptr;
    m_pPoints = nullptr;
    m_nPointCapacity = 0;
    m_pExpression.reset();
    m_nColumns = 0;
    m_bEvaluate = 0;
    m_bDirty = 0;
    m_bPointsValid = 0;
    m_bDataValid = 0;
    m_bHidden = 0;
    m_nLiveMode = 0;
    m_bLoadEnabled = 0;
    m_nThreshold = 0;
    m_nPresetTime = 0;
    m_nSerialNumber = 0;
    m_dAccumulationTime = m_dLiveTime = m_dRealTime = 0.0;
    m_dTotalCounts = 0.0;
    m_szStartTime[0] = '\0';
    CreatePen();
}

void CSpectrum::CreatePen()
{
    m_pen.m_nWidth = m_header.m_nWidth;
    m_pen.m_crColor = m_header.m_crColor;
}

double* CSpectrum::AllocChannels()
{
    // 16,384 doubles, 131,072 bytes.
    return static_cast<double*>(ContextAlloc(SPECTRUM_CHANNELS_MAX * static_cast<int>(sizeof(double)), 1));
}

void CSpectrum::Serialize(CSpectrumArchive& ar)
{
    // Storing clears the bytes first, so the archive holds just this file; loading does nothing
    // unless m_bLoadEnabled is set.
    if (ar.storing) {
        ar.bytes.clear();
        Store(ar.bytes);
    } else if (m_bLoadEnabled) {
        Load(ar.bytes);
    }
}

void CSpectrum::SetStartTime(std::string_view text)
{
    // At most 19 characters are kept: a 25-character text keeps its first 19.
    const std::size_t n = std::min<std::size_t>(text.size(), sizeof m_szStartTime - 1);
    std::memcpy(m_szStartTime, text.data(), n);
    m_szStartTime[n] = '\0';
}

bool CSpectrum::IsLive() const
{
    const CSpectraList* list = SpectrumContext().spectraList;
    return list && list->m_nCount > 0 && list->m_apSpectra[0] == this;
}

bool CSpectrum::IsActive() const
{
    const CSpectraList* list = SpectrumContext().spectraList;
    return list && list->m_pActive == this;
}

void CSpectrum::CopyFrom(BOOL withHeader, BOOL withData, const CSpectrum& from)
{
    // A copy onto itself does nothing; only this spectrum's lock is taken, not the source's.
    if (&from == this)
        return;
    CSingleLock<CCriticalLock> lock(m_lock);
    if (withHeader) {
        // The copy is plain data: an expression spectrum lets go of its
        // operands and of its compiled expression, and no source's compiled
        // expression or links come along.
        if (m_header.m_bExpression) {
            if (CSpectraList* list = SpectrumContext().spectraList)
                list->DetachOperands(this);
            m_pExpression.reset();
        }
        CopyHeaderTexts(m_header, from.m_header);
        m_header.m_bExpression = 0;
        CopyMeasurement(*this, from);
        m_calibrate.Copy(from.m_calibrate);
        m_roi = from.m_roi;
    }
    // Channel values are copied only when both blocks exist and the counts agree, clamped to the
    // block: 1,024 and 1,024 copies 1,024 doubles, 1,024 and 2,048 copies none.
    if (withData && m_pData && from.m_pData && m_nChannels == from.m_nChannels) {
        const int n = std::clamp(m_nChannels, 0, SPECTRUM_CHANNELS_MAX);
        std::copy(from.m_pData, from.m_pData + n, m_pData);
    }
}

// Unlike CopyFrom, takes no lock, keeps the source's expression, data valid and load flags, and
// empties calibration and regions when the source has none; 0 when either spectrum is null, else
// 1.
int CSpectrum::CopyAttributes(CSpectrum* to, const CSpectrum* from)
{
    if (!to || !from)
        return 0;
    CopyHeaderTexts(to->m_header, from->m_header);
    to->m_header.m_bExpression = from->m_header.m_bExpression;
    to->m_bDataValid = from->m_bDataValid;
    to->m_bLoadEnabled = from->m_bLoadEnabled;
    CopyMeasurement(*to, *from);
    if (from->m_calibrate.m_nPoints > 0)
        to->m_calibrate.Copy(from->m_calibrate);
    else
        to->m_calibrate.Reset();
    if (from->m_roi.m_nCount > 0)
        to->m_roi = from->m_roi;
    else
        to->m_roi.RemoveAll();
    return 1;
}

int CSpectrum::SetupMcsSpectrum(CSpectrum* to, const CSpectrum* from)
{
    if (!to || !from)
        return 0;
    // Built once: "Untitled_MCS.mcs".
    static const std::string kName = std::string("Untitled") + "_" + "MCS" + ".mcs";
    to->m_header.m_strTag = "Untitled_MCS";
    const std::string& source = from->m_header.m_strPath;
    // The source's folder is everything up to its last '/': "/data/a.mca" gives
    // "/data/Untitled_MCS.mcs".
    const std::size_t slash = source.rfind('/');
    if (slash == std::string::npos) {
        // A bare name lives in the spectra folder.
        std::string folder;
        if (CSProfile* profile = ContextProfile()) {
            // dir refers to the profile's setting, so a missing trailing '/' is added to the
            // profile itself.
            std::string& dir = profile->spectra_directory;
            if (!dir.empty() && dir.back() != '/')
                dir += '/';
            folder = dir;
        }
        to->m_header.m_strPath = folder + kName;
    } else {
        to->m_header.m_strPath = source.substr(0, slash + 1) + kName;
    }
    to->m_header.m_bExpression = 0;
    to->m_header.m_nGain = from->m_header.m_nGain;
    to->m_header.m_strDescription = "MCS Spectrum";
    to->m_header.m_strGenNotes.clear();
    to->m_header.m_strNotes.clear();
    to->m_header.m_strSysNotes.clear();
    to->m_header.m_strExpression.clear();
    to->m_header.m_bPrintNotes = 1;
    // The MCS spectrum is marked valid and cannot be loaded, with no regions and a reset
    // calibration.
    to->m_bDataValid = 1;
    to->m_bLoadEnabled = 0;
    CopyMeasurement(*to, *from);
    to->m_roi.RemoveAll();
    to->m_calibrate.Reset();
    return 1;
}

void CSpectrum::SetPathFromFile(const std::string& path)
{
    // The file's full path as the file system names it: absolute, without
    // "." and ".." parts (links are not resolved).
    const QString abs = QDir::cleanPath(QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absoluteFilePath());
    const std::string full = QFile::encodeName(abs).toStdString();
    // "/x/y/z.mca" splits into folder "/x/y/" and name "z.mca"; the folder keeps its trailing '/'.
    const std::size_t slash = full.rfind('/');
    const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    const std::string folder = full.substr(0, full.size() - name.size());
    const std::string spectraFolder = ProfileValue(&CSProfile::spectra_directory, std::string());
    // The comparison is of exact strings, so a spectra folder setting without its trailing '/'
    // never matches.
    m_header.m_strPath = folder == spectraFolder ? name : full;
}

std::string CSpectrum::MainTitle() const
{
    // A fixed prefix, then the path and the description, each separated by five spaces.
    return "Velmor Pivlar     " + m_header.m_strPath + "     " + m_header.m_strDescription;
}

void CSpectrum::UpdateMainTitle() const
{
    // Whichever spectrum changed, the title names the active one: the file
    // File/Save writes.
    const CSpectraList* list = SpectrumContext().spectraList;
    // With no list or no active spectrum, the title names this one.
    const CSpectrum* shown = list && list->m_pActive ? list->m_pActive : this;
    if (const auto& set = SpectrumHooks().setMainTitle)
        set(shown->MainTitle());
}

void CSpectrum::RequestEvaluation()
{
    {
        // Both flags change together under the lock, so the update thread sees an evaluation due
        // only with the data invalid; RefreshViews runs after the lock is released.
        CSingleLock<CCriticalLock> lock(m_lock);
        m_bDataValid = 0;
        m_bEvaluate = 1;
    }
    RefreshViews();
}
