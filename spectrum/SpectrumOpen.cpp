#include "spectrum/SpectrumOpen.h"

#include "platform/Deferred.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"

#include "core/Format.h"
#include "core/SProfile.h"
#include "platform/Prompter.h"
#include "res/resource.h"
#include "spectrum/ProfileValue.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"
#include "spectrum/SpectrumContext.h"
#include "spectrum/SpectrumHooks.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kSystemError = "System error.";
constexpr const char* kMcaFilter = "Spectra Data Files (*.mca)|*.mca|All Files (*.*)|*.*||";
constexpr const char* kMcsFilter = "Spectra Data Files (*.mcs)|*.mcs|All Files (*.*)|*.*||";
constexpr const char* kOpenFilter =
    "Spectra Data Files (*.mca)|*.mca|Spectra Data Files (*.mcs)|*.mcs|All Files (*.*)|*.*||";

bool ExtensionEqualNoCase(const std::string& a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// A file error's text: the system's, at most 255 characters, or "System
// error." when it gives none.
std::string ErrorText(const std::string& text)
{
    if (text.empty())
        return kSystemError;
    return text.substr(0, 255);
}

// The whole file; false with the reason. A file larger than any spectrum
// file is refused before anything of it is read.
bool ReadSpectrumBytes(const std::string& path, std::string& bytes, std::string& error)
{
    const int err = platform::ReadWholeFile(path, bytes, SPECTRUM_FILE_BYTES_MAX);
    if (err == EFBIG)
        error = "The file is larger than any spectrum file (" + std::to_string(SPECTRUM_FILE_BYTES_MAX >> 20) +
                " MB at most).";
    else if (err != 0)
        error = ErrorText(platform::FileErrorText(err));
    return err == 0;
}

// Writes the file through a temporary file renamed over it, so that a
// failed save leaves the old file as it was. False with the error text;
// written is the stamp of the file made.
bool ReplaceFile(const std::string& path, const std::string& bytes, platform::FileStamp& written, std::string& error)
{
    const int err = platform::ReplaceFileContents(path, bytes, written);
    if (err != 0)
        error = ErrorText(platform::FileErrorText(err));
    return err == 0;
}

bool HasSpectrumExtension(const std::string& path)
{
    std::string folder, name, ext;
    SplitSpectrumPath(path, folder, name, ext);
    return ExtensionEqualNoCase(ext, ".mca") || ExtensionEqualNoCase(ext, ".mcs");
}

// Reads path into s; false after the message "Can not open the file %s. %s".
bool ReadInto(const std::string& path, CSpectrum* s)
{
    std::string error;
    CSpectrumArchive ar;
    if (ReadSpectrumBytes(path, ar.bytes, error)) {
        s->m_bLoadEnabled = 1;
        try {
            s->Serialize(ar);
            return true;
        } catch (const CSpectrumLoadError& e) {
            error = e.what();
        } catch (const std::exception&) {
            error = kSystemError;
        }
    }
    AfxMessageBox(CStringFormatter::Format("Can not open the file %s. %s", path.c_str(), error.c_str()),
                  MB_OK | MB_TOPMOST);
    return false;
}

// The channel values and their count, folded into 64 bits (FNV-1a).
std::uint64_t ChannelDigest(const CSpectrum& s)
{
    CSingleLock<CCriticalLock> lock(s.m_lock);
    const int channels = s.m_pData ? std::clamp(s.m_nChannels, 0, SPECTRUM_CHANNELS_MAX) : 0;
    std::uint64_t digest = 14695981039346656037ull;
    const auto fold = [&digest](const void* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            digest ^= static_cast<const unsigned char*>(bytes)[i];
            digest *= 1099511628211ull;
        }
    };
    fold(&channels, sizeof channels);
    if (channels > 0)
        fold(s.m_pData, sizeof(double) * static_cast<std::size_t>(channels));
    // 0 stands for "never saved".
    return digest == 0 ? 1 : digest;
}

// The spectrum's folder: that of its path, or the spectra folder for a bare
// name.
std::string SpectrumFolder(const CSpectrum& s, std::string& name, std::string& ext)
{
    std::string folder;
    SplitSpectrumPath(s.m_header.m_strPath, folder, name, ext);
    if (folder.empty())
        folder = ProfileValue(&CSProfile::spectra_directory, std::string());
    return folder;
}

} // namespace

bool HoldsUnsavedCounts(const CSpectrum& s)
{
    {
        CSingleLock<CCriticalLock> lock(s.m_lock);
        const int channels = s.m_pData ? std::clamp(s.m_nChannels, 0, SPECTRUM_CHANNELS_MAX) : 0;
        if (std::none_of(s.m_pData, s.m_pData + channels, [](double v) { return v > 0.0; }))
            return false;
    }
    return ChannelDigest(s) != s.m_nSavedDigest;
}

void SplitSpectrumPath(const std::string& path, std::string& folder, std::string& name, std::string& ext)
{
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    name = dot == std::string::npos ? file : file.substr(0, dot);
    ext = dot == std::string::npos ? std::string() : file.substr(dot);
}

int LoadSpectrumFile(const std::string& path)
{
    if (!HasSpectrumExtension(path)) {
        AfxMessageBox("Invalid file extension; must be .mca, .mcs!", MB_OK | MB_TOPMOST);
        return 1;
    }
    auto s = std::make_unique<CSpectrum>();
    if (!ReadInto(path, s.get()))
        return -1;
    s->SetPathFromFile(path);
    CSpectraList* list = SpectrumContext().spectraList;
    if (!list || !list->AddSpectrum(s.get(), TRUE))
        return -1;
    s.release();
    if (const auto& recent = SpectrumHooks().addRecentFile)
        recent(path);
    return 0;
}

int ReadSpectrumFile(const std::string& path, CSpectrum* s)
{
    if (!s)
        return -1;
    if (!HasSpectrumExtension(path)) {
        AfxMessageBox("Invalid file extension; must be .mca, .mcs", MB_OK | MB_TOPMOST);
        return 1;
    }
    if (!ReadInto(path, s))
        return -1;
    s->SetPathFromFile(path);
    return 0;
}

void BrowseSpectrumFile()
{
    // Never the working folder: an empty or missing spectra folder setting
    // starts in the program's spectra folder.
    const std::string folder = platform::DialogFolder(ProfileValue(&CSProfile::spectra_directory, std::string()));
    platform::FileDialogRequest request;
    request.save = false;
    request.title = "Open";
    request.initialFolder = folder;
    request.initialName = folder + "*.mca";
    request.filter = kOpenFilter;
    request.defaultExtension = "mca";
    request.overwritePrompt = false;
    for (;;) {
        std::vector<std::string> paths;
        if (!platform::GetPrompter().FileDialog(request, paths) || paths.empty())
            return;
        if (LoadSpectrumFile(paths.front()) <= 0)
            return;
    }
}

// ---- saving ----------------------------------------------------------------

namespace {

std::string StartTimeOf(const CSpectrum& s)
{
    CSingleLock<CCriticalLock> lock(s.m_lock);
    return std::string(s.m_szStartTime, strnlen(s.m_szStartTime, sizeof s.m_szStartTime));
}

} // namespace

bool CSpectrum::NeedsDeviceBlock() const
{
    const int deviceType = ProfileValue(&CSProfile::device_type, 0);
    return IsLive() && deviceType >= 5 && deviceType <= 10;
}

bool CSpectrum::WriteFileNow(const std::string& path, const CFileWrite& how,
                             const std::optional<CDeviceFileBlock>& device, std::string& why)
{
    std::string folder, name, ext;
    SplitSpectrumPath(path, folder, name, ext);
    const std::string file = path.substr(folder.size());
    if (file.empty() || file.find('*') != std::string::npos) {
        // Such a name would be created literally here; it is never meant.
        why = AfxFormatString1(IDS_INVALID_FILENAME, path);
        return false;
    }
    // What is written, with what tells its acquisition, as of one moment.
    std::string bytes;
    try {
        Store(bytes, device, how.copy ? &how.labels : nullptr);
    } catch (const CSpectrumSaveRefused& refused) {
        // Nothing is written, and a file already there stays as it is.
        why = refused.what();
        return false;
    }
    const std::uint64_t digest = ChannelDigest(*this);
    CWrittenFile record;
    record.byProcedure = how.byProcedure;
    record.acquisition = m_nAcquisition;
    record.startTime = StartTimeOf(*this);

    std::string error;
    if (!ReplaceFile(path, bytes, record.stamp, error)) {
        // The system's text alone does not say which file could not be
        // written; the repeat measurement writes many.
        why = CStringFormatter::Format("Can not save the file %s. %s", path.c_str(), error.c_str());
        return false;
    }
    m_nSavedDigest = digest;
    if (IsLive())
        if (const auto& saved = SpectrumHooks().liveSpectrumSaved)
            saved();
    if (how.copy)
        return true;
    m_written = record;
    SetPathFromFile(path);
    // The title names the file File/Save writes: the active spectrum's.
    if (IsActive())
        UpdateMainTitle();
    return true;
}

void CSpectrum::WriteFileThen(const std::string& path, const CFileWrite& how, WriteDone done)
{
    const auto& read = SpectrumHooks().readDeviceConfigurationForFile;
    if (!NeedsDeviceBlock() || !read) {
        std::string why;
        const bool written = WriteFileNow(path, how, std::nullopt, why);
        if (done)
            done(written, why);
        return;
    }
    // The file is written the moment the device's block is made, so that
    // its counts, times and status are of one moment; what follows (the
    // operator told, the caller's next step) runs from the message loop.
    read([this, life = std::weak_ptr<int>(m_life), path, how, done](std::optional<CDeviceFileBlock> device) {
        bool written = false;
        std::string why = "The spectrum was closed before its file could be written.";
        if (!life.expired()) {
            why.clear();
            written = WriteFileNow(path, how, device, why);
        }
        platform::PostCall([done, written, why] {
            if (done)
                done(written, why);
        });
    });
}

namespace {

// A save's end as the operator sees it: a file that could not be written is
// told, then the caller hears whether it was.
CSpectrum::WriteDone Told(std::function<void(bool written)> done)
{
    return [done = std::move(done)](bool written, const std::string& why) {
        if (!written && !why.empty())
            AfxMessageBox(why, MB_OK | MB_ICONEXCLAMATION | MB_TOPMOST);
        if (done)
            done(written);
    };
}

// The write with a failure told: FALSE when it failed at once.
BOOL WriteWithBox(CSpectrum& s, const std::string& path, const CSpectrum::CFileWrite& how,
                  std::function<void(bool written)> done)
{
    auto failedAtOnce = std::make_shared<bool>(false);
    auto returned = std::make_shared<bool>(false);
    s.WriteFileThen(path, how, [failedAtOnce, returned, told = Told(std::move(done))](bool written, const std::string& why) {
        if (!*returned)
            *failedAtOnce = !written;
        told(written, why);
    });
    *returned = true;
    return *failedAtOnce ? FALSE : TRUE;
}

} // namespace

std::string CSpectrum::SavePath() const
{
    std::string name, ext;
    // A folder that is not there (or none) is the spectra folder, never the
    // working folder the program was started in.
    const std::string folder = platform::DialogFolder(SpectrumFolder(*this, name, ext));
    if (name.empty())
        name = "*";
    return folder + name + ext;
}

bool CSpectrum::SaveWouldReplaceOtherCounts() const
{
    platform::FileStamp there;
    if (!platform::StampOfFile(SavePath(), there))
        return false;
    return !m_written || m_written->byProcedure || !(m_written->stamp == there) ||
           m_written->acquisition != m_nAcquisition || m_written->startTime != StartTimeOf(*this);
}

void CSpectrum::NewAcquisition()
{
    CSingleLock<CCriticalLock> lock(m_lock);
    ++m_nAcquisition;
}

BOOL CSpectrum::SaveAs(BOOL askName, std::function<void(bool written)> done)
{
    std::string path = SavePath();
    if (askName) {
        std::string folder, name, ext;
        SplitSpectrumPath(path, folder, name, ext);
        const bool mca = ExtensionEqualNoCase(ext, ".mca");
        platform::FileDialogRequest request;
        request.save = true;
        request.title = "Save As";
        request.initialName = path;
        request.initialFolder = folder;
        request.defaultExtension = mca ? "mca" : "mcs";
        request.filter = mca ? kMcaFilter : kMcsFilter;
        request.overwritePrompt = true;
        std::vector<std::string> paths;
        if (!platform::GetPrompter().FileDialog(request, paths) || paths.empty())
            return FALSE;
        path = paths.front();
    }
    return WriteWithBox(*this, path, CFileWrite{}, std::move(done));
}

BOOL CSpectrum::SaveToFile(const std::string& path, std::function<void(bool written)> done)
{
    // Only the target's folder matters: checking the folder the spectrum was
    // last saved in refused, without a word, a numbered file of a repeat run
    // whose own folder exists, and the run logged it as written. A target
    // folder that does not exist is reported as the file error it is.
    CFileWrite how;
    how.byProcedure = true;
    return WriteWithBox(*this, path, how, std::move(done));
}
