/*
 * Builds everything one hand-over of a spectrum to an outside analysis program needs, then runs
 * the program. CGammaWSettings moves the dialog's fields to and from an INI file, and IniPath
 * seeds the user's copy of that file from the installed one. CGammaWRun::Run derives the folders
 * and the spectrum path into the settings. It fills that path either by copying a chosen file or
 * by asking the save seam for the device spectrum. Only from that save's callback does it call
 * RunWith, which resolves the program, builds its argument list with the gammaw helpers and waits
 * for it through the runAndWait seam.
 */
#include "external/GammaW.h"

#include "core/Format.h"
#include "core/INI.h"
#include "core/StrPath.h"
#include "core/StringUtil.h"
#include "device/IDeviceSession.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Prompter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>

namespace {

// Only an existing regular file counts: an empty path, a missing one or a directory gives false,
// and stat follows a symbolic link to its target.
bool IsFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

CGammaW::CGammaW() = default;
CGammaW::~CGammaW() = default;

// ---- settings ---------------------------------------------------------------

void CGammaWSettings::Load(CINI& ini)
{
    auto get = [&](const char* key) { return ini.GetString(key, kSetupSection); };
    strAnalysisProgramPath = get("strAnalysisProgramPath");
    strDTSFormat = get("strDTSFormat");
    strSpectrumFilenameRoot = get("strSpectrumFilenameRoot");
    strAdditionalArguments = get("strAdditionalArguments");
    strSpectrumFileExtension = get("strSpectrumFileExtension");
    // Any non-zero number sets the flag to exactly 1, so "2" gives 1, while a missing key or
    // non-numeric text gives atoi's 0.
    bCreateDTS = std::atoi(get("bCreateDTS").c_str()) != 0 ? 1 : 0;
    iAdditionalProcessingCommands = std::atoi(get("iAdditionalProcessingCommands").c_str());
    strLastSelectedSpectrum = get("strLastSelectedSpectrum");
}

void CGammaWSettings::Save(CINI& ini) const
{
    auto put = [&](const char* key, const std::string& value, const char* section) {
        ini.WriteString(value, key, section);
    };
    put("strAnalysisProgramPath", strAnalysisProgramPath, kSetupSection);
    put("strDTSFormat", strDTSFormat, kSetupSection);
    put("strSpectrumFilenameRoot", strSpectrumFilenameRoot, kSetupSection);
    put("strAdditionalArguments", strAdditionalArguments, kSetupSection);
    put("strSpectrumFileExtension", strSpectrumFileExtension, kSetupSection);
    put("bCreateDTS", std::to_string(bCreateDTS), kSetupSection);
    put("iAdditionalProcessingCommands", std::to_string(iAdditionalProcessingCommands), kSetupSection);
    put("strLastSelectedSpectrum", strLastSelectedSpectrum, kSetupSection);
    // The reference keys are only written: Load reads none of them back, since Run rebuilds all
    // three.
    put("strSpectraDirectory", strSpectraDirectory, kReferenceSection);
    put("strProgramStartDirectory", strProgramStartDirectory, kReferenceSection);
    put("strSpectrumFilePath", strSpectrumFilePath, kReferenceSection);
}

std::string CGammaWSettings::IniPath()
{
    const std::string written = platform::DataFolder() + kIniName;
    const std::string beside = platform::ResourceFolder() + kIniName;
    // An installed program's folder is not the user's to write: the user's
    // settings live in the data folder, starting from the installed ones.
    if (written != beside && !IsFile(written) && IsFile(beside)) {
        // Seeding happens only while the data folder has no copy yet; if the installed file cannot
        // be read, nothing is copied and the returned path may name a missing file.
        std::string bytes;
        if (platform::ReadFileContents(beside, bytes) == 0)
            platform::ReplaceFileContents(written, bytes);
    }
    return written;
}

// ---- path and arguments -----------------------------------------------------

namespace gammaw {

std::string FormatDateTimeStamp(const std::string& format, std::time_t when)
{
    std::tm local{};
    // An empty format, or a time localtime_r cannot convert, gives no stamp.
    if (format.empty() || !localtime_r(&when, &local))
        return {};
    char buf[kMaxStampLength + 1];
    // strftime returns 0 when the text would not fit in kMaxStampLength characters plus the
    // terminator, so an over-long stamp becomes "" rather than a truncated one.
    const std::size_t n = std::strftime(buf, sizeof buf, format.c_str(), &local);
    std::string stamp(buf, n);
    // For example "%D" yields month/day/year with slashes; replacing them keeps the stamp from
    // adding folder levels to the path.
    std::replace(stamp.begin(), stamp.end(), '/', '-');
    return stamp;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // For example "/opt/gw/gw.exe" gives "/opt/gw", while "gw.exe" gives "", which makes Run's
    // spectra folder "/Spectra/".
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ComposeSpectrumPath(const std::string& folder, const std::string& root, const std::string& stamp,
                                const std::string& extension)
{
    const std::string f = TrimWhite(folder);
    // Anything but an existing absolute folder (an empty one is "." and
    // relative): the spectrum goes where this program writes its own files.
    const bool usable = !f.empty() && f[0] == '/' && CStrPath().IsDirectory(f);
    // For example an existing folder "/x/Spectra", root "Fe", an empty stamp and ".spe" give
    // "/x/Spectra/Fe.spe"; if the folder is missing, the same name goes into the data folder.
    return platform::WithTrailingSlash(usable ? f : platform::DataFolder()) + root + stamp + extension;
}

bool CopyFileBytes(const std::string& source, const std::string& target)
{
    struct stat from {}, to {};
    if (stat(source.c_str(), &from) != 0)
        return false;
    // The check compares device and inode before any reading, so a target reached through another
    // name or a link is recognised, not only an equal string.
    if (stat(target.c_str(), &to) == 0 && from.st_dev == to.st_dev && from.st_ino == to.st_ino)
        return true; // the same file: it already holds what the copy would
    std::string bytes;
    if (platform::ReadFileContents(source, bytes) != 0)
        return false;
    // The target is touched only after the whole source has been read; a read failure leaves it as
    // it was.
    return platform::ReplaceFileContents(target, bytes) == 0;
}

std::vector<std::string> BuildArguments(const std::string& program, const std::string& spectrumPath, int mode,
                                        const std::string& argumentText)
{
    std::vector<std::string> argv = {program, spectrumPath};
    // For example program "/p", path "/s.spe", kRunProcedure and "Peak search" give {"/p",
    // "/s.spe", "Peak search"}; kNoArguments or any other number adds nothing after the path.
    if (mode == CGammaWSettings::kAttachArguments) {
        for (std::string& a : CProcessUtil::SplitCommandLine(argumentText))
            argv.push_back(std::move(a));
    } else if (mode == CGammaWSettings::kRunProcedure && !argumentText.empty()) {
        argv.push_back(argumentText);
    }
    return argv;
}

} // namespace gammaw

// ---- the run ----------------------------------------------------------------

CGammaWRun::Seams CGammaWRun::SeamsFor(IDeviceFiles* device)
{
    Seams seams;
    // With no device the callback still hears false at once, so Run's done is called either way.
    seams.saveDeviceSpectrum = [device](const std::string& path, std::function<void(bool)> done) {
        // The program is started only once the file is complete.
        if (device)
            device->SaveDeviceSpectrum(path, std::move(done));
        else if (done)
            done(false);
    };
    seams.runAndWait = [](const platform::SpawnRequest& request) {
        std::shared_ptr<platform::ChildProcess> child;
        const int error = platform::SpawnProgram(request, &child);
        // Wait(-1) blocks until the child ends; only the spawn error is returned, never the
        // child's exit status.
        if (error == 0)
            child->Wait(-1);
        return error;
    };
    seams.now = [] { return std::time(nullptr); };
    return seams;
}

void CGammaWRun::Run(CGammaWSettings& settings, bool selectSpectrum, int mode, const std::string& argumentText,
                     const Seams& seams, Done done)
{
    Result result;
    // The spectra and start folders come from the program's path at every run, overwriting
    // whatever the settings held.
    const std::string folder = gammaw::FolderOf(settings.strAnalysisProgramPath);
    settings.strSpectraDirectory = folder + "/Spectra/";
    settings.strProgramStartDirectory = folder + "/";
    const std::string stamp =
        settings.bCreateDTS ? gammaw::FormatDateTimeStamp(settings.strDTSFormat, seams.now()) : std::string();
    const std::string path = gammaw::ComposeSpectrumPath(settings.strSpectraDirectory,
                                                         settings.strSpectrumFilenameRoot, stamp,
                                                         settings.strSpectrumFileExtension);
    settings.strSpectrumFilePath = path;
    result.spectrumPath = path;

    // A chosen file counts as copied only if the copy succeeded and a regular file lies at the
    // path afterwards; otherwise the device spectrum is saved there.
    if (selectSpectrum && IsFile(settings.strLastSelectedSpectrum))
        result.copied = gammaw::CopyFileBytes(settings.strLastSelectedSpectrum, path) && IsFile(path);
    const std::string program = settings.strAnalysisProgramPath;
    const std::string startFolder = settings.strProgramStartDirectory;
    // Everything the callback needs is copied into it, because the save may report after Run has
    // returned, when settings must no longer be used.
    auto run = [result, program, startFolder, mode, argumentText, seams, done](bool written) {
        // A save that failed may leave an earlier file of the same name:
        // that is not the spectrum the program was to be handed.
        const Result r = written ? RunWith(result, program, startFolder, mode, argumentText, seams) : result;
        if (done)
            done(r);
    };
    // Without a save seam the program runs straight away with whatever file already lies at path.
    if (!result.copied && seams.saveDeviceSpectrum)
        seams.saveDeviceSpectrum(path, run);
    else
        run(true);
}

CGammaWRun::Result CGammaWRun::RunWith(Result result, const std::string& programPath, const std::string& startFolder,
                                       int mode, const std::string& argumentText, const Seams& seams)
{
    const std::string& path = result.spectrumPath;
    if (!IsFile(path))
        return result; // nothing to hand over: the program is not started

    DWORD error = 0;
    // An empty program path skips resolution; a failed resolution that sets no error code is
    // reported as ENOENT, and a missing runAndWait seam as ENOEXEC.
    const std::string program = programPath.empty() ? std::string() : CProcessUtil().ResolveProgram(programPath, &error);
    if (program.empty()) {
        result.error = error ? static_cast<int>(error) : ENOENT;
    } else {
        platform::SpawnRequest request;
        request.argv = gammaw::BuildArguments(program, path, mode, argumentText);
        request.workingFolder = startFolder;
        result.error = seams.runAndWait ? seams.runAndWait(request) : ENOEXEC;
    }
    // started means only that the process was launched and waited for; its exit status plays no
    // part.
    result.started = result.error == 0;
    if (!result.started)
        AfxMessageBox(CStringFormatter::Format("Can not start the program %s. %s", programPath.c_str(),
                                               platform::SystemErrorText(result.error).c_str()),
                      MB_OK | MB_ICONHAND | MB_TOPMOST);
    return result;
}
