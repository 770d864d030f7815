// The main window's commands on spectrum files, the line library and the
// open spectra: open (also from the recent files), save, save as, close all,
// copy as text, smooth, load library, the spectrum template and the library
// named in the profile, and the spectra-list window's row commands.
//
// The spectrum model does the reading, writing and reporting of file errors;
// these handlers choose the spectrum, order the steps and tell the operator
// what happened.
#include "app/frame/MainFrame.h"

#include "app/frame/FrameApp.h"
#include "app/plot/Plot.h"
#include "core/Format.h"
#include "core/SProfile.h"
#include "hub/GlobalData.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "res/resource.h"
#include "spectrum/Lib.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumHooks.h"
#include "spectrum/SpectrumOpen.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace {

constexpr const char* kCloseAllQuestion = "This action will close all spectrum files.  Any derived or\n"
                                          " modified spectrum should be saved prior to this action.\n\n"
                                          "Close all spectrum files? ";

// Something of that name is there (a folder too, as a file search would
// find it); reading it is another matter.
bool PathMatches(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

void InvalidatePlot()
{
    if (g_Data.pPlot)
        g_Data.pPlot->InvalidatePlot();
}

void SetHidden(CSpectrum* s, int hidden)
{
    CSingleLock<CCriticalLock> lock(s->m_lock);
    s->m_bHidden = hidden;
}

// The file name of a path, without its folder.
std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads the library file at path as name. A library that cannot be read is
// left empty and without a name; error then holds the reason.
bool ReadLibrary(const std::string& path, const std::string& name, std::string& error)
{
    CLib& lib = g_Data.lib;
    lib.m_strFileName = name;
    errno = 0;
    if (lib.Load(path))
        return true;
    const int err = errno;
    error = err ? std::strerror(err) : "System error.";
    lib.Clear();
    lib.m_strFileName.clear();
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// File menu

void CMainFrame::OnFileOpen()
{
    BrowseSpectrumFile();
}

void CMainFrame::OnOpenRecentFile(UINT id)
{
    const int index = static_cast<int>(id) - static_cast<int>(ID_FILE_MRU_FILE1);
    if (!m_pApp || index < 0 || index > static_cast<int>(ID_FILE_MRU_LAST - ID_FILE_MRU_FILE1))
        return;
    const std::string path = m_pApp->RecentFile(index);
    if (!path.empty())
        LoadSpectrumFile(path);
}

void CMainFrame::OnUpdateRecentFile(CCmdUI& cmdUI)
{
    // An entry is there to open; the placeholder of an empty list is not.
    const int index = static_cast<int>(cmdUI.m_nID) - static_cast<int>(ID_FILE_MRU_FILE1);
    cmdUI.Enable(m_pApp && index >= 0 && index < m_pApp->RecentFileCount());
}

void CMainFrame::OnFileSave()
{
    OnFullHorizontalRange();
    if (CSpectrum* s = g_Data.ActiveSpectrum())
        SaveSpectrum(*s);
}

void CMainFrame::SaveSpectrum(CSpectrum& s)
{
    // The live spectrum's name outlives its counts: a repeat run's last file,
    // or one saved before a clear or a new start, holds another acquisition,
    // which a later one must not silently replace (its log row describes the
    // counts it holds).
    if (s.IsLive() && s.SaveWouldReplaceOtherCounts()) {
        SetStatusText(0, FileNameOf(s.SavePath()) + " holds another acquisition: choose where to save the live "
                                                    "spectrum.");
        s.SaveAs(TRUE);
        return;
    }
    s.SaveAs(FALSE);
}

void CMainFrame::OnFileSaveAs()
{
    OnFullHorizontalRange();
    if (CSpectrum* s = g_Data.ActiveSpectrum())
        s->SaveAs(TRUE);
}

void CMainFrame::OnFileCloseAll()
{
    CSpectraList& list = g_Data.spectraList;
    if (list.m_nCount < 2)
        return;
    if (AfxMessageBox(kCloseAllQuestion, MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
        return;
    const int before = list.m_nCount;
    list.SetActive(0);
    // The last first: expression spectra come after their operands. Closing
    // one may close its dependants too; the first refusal ends the command.
    while (list.m_nCount > 1) {
        if (!list.CloseSpectrum(list.m_apSpectra[list.m_nCount - 1]))
            break;
    }
    if (list.m_nCount < before) {
        InvalidatePlot();
        // The scale was the closed spectrum's: the one shown now may reach
        // above it.
        if (g_Data.pProfile && g_Data.pProfile->plot_autoscale && g_Data.pPlot)
            g_Data.pPlot->AutoScaleVertical();
    }
    // The title names the spectrum shown now, also when that one was active
    // already and the title still named another (saving a spectrum puts its
    // name up whether it is active or not).
    if (CSpectrum* shown = list.m_pActive)
        shown->UpdateMainTitle();
}

void CMainFrame::OnFileCopySpectrum()
{
    CSpectrum* s = g_Data.ActiveSpectrum();
    const bool copied = s && s->CopyAsText() == 0;
    SetStatusText(0, copied ? "Copying of Spectrum information to clipboard was successful."
                            : "Copying of Spectrum information to clipboard failed.");
}

// ---------------------------------------------------------------------------
// Analyze menu

void CMainFrame::OnSmooth()
{
    CSpectrum* source = g_Data.ActiveSpectrum();
    if (!source)
        return;
    const std::string function = g_Data.pProfile && g_Data.pProfile->smooth_kind ? "SM5" : "SM3";

    if (source->m_header.m_bExpression) {
        // An expression spectrum smooths itself; its new expression is
        // computed again like any newly defined one.
        if (source->SetExpression(function + "(" + source->m_header.m_strExpression + ")"))
            source->RequestEvaluation();
        return;
    }

    auto smoothed = std::make_unique<CSpectrum>();
    if (!smoothed->SetExpression(function + "(" + source->m_header.m_strTag + ")"))
        return;
    std::string folder, name, ext;
    SplitSpectrumPath(source->m_header.m_strPath, folder, name, ext);
    CSpectrumHeader& h = smoothed->m_header;
    h.m_strTag = function + "_" + source->m_header.m_strTag;
    h.m_strPath = folder + name + "_" + function + ext;
    h.m_bExpression = 1;
    {
        CSingleLock<CCriticalLock> lock(source->m_lock);
        h.m_nGain = source->m_header.m_nGain;
        smoothed->m_calibrate.Copy(source->m_calibrate);
        smoothed->m_roi = source->m_roi;
        smoothed->m_nChannels = source->m_nChannels;
        smoothed->m_nLiveMode = source->m_nLiveMode;
        smoothed->m_dAccumulationTime = source->m_dAccumulationTime;
        smoothed->m_dLiveTime = source->m_dLiveTime;
        smoothed->m_dRealTime = source->m_dRealTime;
        smoothed->m_nPresetTime = source->m_nPresetTime;
        std::memcpy(smoothed->m_szStartTime, source->m_szStartTime, sizeof smoothed->m_szStartTime);
        // The smoothed copy belongs to its source's device: the info pane
        // shows it in the same rows. A copy of the live spectrum follows the
        // connected device as the live spectrum does (a device class below
        // 0); a copy of a file keeps the file's device sections.
        smoothed->m_nSerialNumber = source->m_nSerialNumber;
        const bool ofLive = g_Data.spectraList.m_nCount > 0 && g_Data.spectraList.m_apSpectra[0] == source;
        smoothed->m_nDeviceClass = ofLive ? -1 : source->m_nDeviceClass;
        smoothed->m_bDeviceSections = source->m_bDeviceSections;
        for (int i = 0; i < DEVICE_TEXT_COUNT; ++i)
            smoothed->m_strDeviceText[i] = source->m_strDeviceText[i];
    }
    SetHidden(source, 1);
    if (!g_Data.spectraList.AddSpectrum(smoothed.get(), TRUE)) {
        // Told already (the list is full): the source is shown again and
        // forgets the spectrum that never joined the list.
        SetHidden(source, 0);
        g_Data.spectraList.DetachOperands(smoothed.get());
        return;
    }
    smoothed.release();
}

void CMainFrame::OnLoadLibrary()
{
    // An empty or missing library folder starts in the spectra folder,
    // never in the working folder.
    const std::string folder = platform::DialogFolder(g_Data.pProfile ? g_Data.pProfile->library_directory : std::string());
    platform::FileDialogRequest request;
    request.save = false;
    request.title = "Open";
    request.initialFolder = folder;
    request.initialName = folder + "*.lib";
    request.filter = CLib::kFileFilter;
    request.defaultExtension = "lib";
    request.overwritePrompt = false;
    std::vector<std::string> paths;
    if (!platform::GetPrompter().FileDialog(request, paths) || paths.empty())
        return;
    const std::string& path = paths.front();
    std::string error;
    if (!ReadLibrary(path, FileNameOf(path), error))
        AfxMessageBox(CStringFormatter::Format("Can not read the file %s. %s", path.c_str(), error.c_str()),
                      MB_OK | MB_TOPMOST);
}

// ---------------------------------------------------------------------------
// The template and the library named in the profile

BOOL CMainFrame::LoadSpectrumTemplate()
{
    Trace("LoadSpectrumTemplate");
    const CSProfile* p = g_Data.pProfile;
    if (!p || (!p->load_calibration && !p->load_roi) || p->spectra_directory.empty() ||
        p->m_strSpectrumTemplateFile.empty() || p->m_strSpectrumTemplateFile.find('*') != std::string::npos)
        return FALSE;
    const std::string path = p->spectra_directory + p->m_strSpectrumTemplateFile;
    if (!PathMatches(path)) {
        AfxMessageBox(CStringFormatter::Format("Invalid Spectrum Template path or file - %s.", path.c_str()),
                      MB_OK | MB_TOPMOST);
        return FALSE;
    }
    CSpectrum temp;
    if (ReadSpectrumFile(path, &temp) != 0) {
        AfxMessageBox(CStringFormatter::Format("Spectrum template internal load error - %s.", path.c_str()),
                      MB_OK | MB_TOPMOST);
        return FALSE;
    }
    CSpectrum* active = g_Data.ActiveSpectrum();
    if (!active)
        return FALSE;
    {
        CSingleLock<CCriticalLock> lock(active->m_lock);
        if (p->load_calibration)
            active->m_calibrate.Copy(temp.m_calibrate);
        if (p->load_roi)
            active->m_roi = temp.m_roi;
    }
    // The regions' figures describe this spectrum's counts, not the
    // template's.
    if (p->load_roi)
        active->CalculateRois();
    active->RefreshViews();
    return TRUE;
}

BOOL CMainFrame::LoadLibraryFromProfile()
{
    Trace("LoadLibraryFromProfile");
    const CSProfile* p = g_Data.pProfile;
    if (!p || !p->library_autoload || p->library_directory.empty() || p->library_file.empty() ||
        p->library_file.find('*') != std::string::npos)
        return FALSE;
    const std::string path = p->library_directory + p->library_file;
    if (!PathMatches(path)) {
        AfxMessageBox(CStringFormatter::Format("Invalid Library path or file - %s.", path.c_str()), MB_OK | MB_TOPMOST);
        return FALSE;
    }
    std::string error;
    if (!ReadLibrary(path, p->library_file, error)) {
        AfxMessageBox(CStringFormatter::Format("Library internal load error - %s.", path.c_str()), MB_OK | MB_TOPMOST);
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// The spectra-list window's row commands

CSpectrum* CMainFrame::SelectedSpectrum() const
{
    const int row = m_spectraListHighlight ? m_spectraListHighlight() : -1;
    const CSpectraList& list = g_Data.spectraList;
    return row >= 0 && row < list.m_nCount ? list.m_apSpectra[row] : nullptr;
}

void CMainFrame::OnSlistHide()
{
    CSpectrum* s = SelectedSpectrum();
    if (!s)
        return;
    SetHidden(s, s->m_bHidden ? 0 : 1);
    InvalidatePlot();
    if (m_clearSpectraListHighlight)
        m_clearSpectraListHighlight();
}

void CMainFrame::OnSlistSave()
{
    if (CSpectrum* s = SelectedSpectrum())
        SaveSpectrum(*s);
}

void CMainFrame::OnSlistSaveAs()
{
    if (CSpectrum* s = SelectedSpectrum())
        s->SaveAs(TRUE);
}

void CMainFrame::OnSlistClose()
{
    CSpectrum* s = SelectedSpectrum();
    if (!s)
        return;
    CSpectraList& list = g_Data.spectraList;
    const int before = list.m_nCount;
    list.SetActive(0);
    list.CloseSpectrum(s);
    if (list.m_nCount < before)
        InvalidatePlot();
}

void CMainFrame::OnSlistRevert()
{
    if (CSpectrum* s = SelectedSpectrum())
        RevertSpectrum(s);
}

void CMainFrame::RevertSpectrum(CSpectrum* s)
{
    if (!s)
        return;
    std::string path = s->m_header.m_strPath;
    if (path.find('/', 1) == std::string::npos) {
        // A bare name lives in the spectra folder; with none set, in the
        // program's, where saving it put it.
        std::string folder, name, ext;
        SplitSpectrumPath(path, folder, name, ext);
        std::string dir;
        if (CSProfile* p = g_Data.pProfile) {
            if (!p->spectra_directory.empty() && p->spectra_directory.back() != '/')
                p->spectra_directory += '/';
            dir = p->spectra_directory;
        }
        path = platform::FolderSetting(dir) + name + ext;
    }
    if (!PathMatches(path)) {
        SetStatusText(0, "Unable to Revert - unable to locate original spectrum file.");
        return;
    }
    CSpectrum temp;
    if (ReadSpectrumFile(path, &temp) != 0)
        return;
    s->CopyFrom(TRUE, TRUE, temp);
    s->CalculateRois();
    s->RefreshViews();
    s->UpdateMainTitle();
    if (const auto& rebuild = SpectrumHooks().rebuildSpectraList)
        rebuild();
}
