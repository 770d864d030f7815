#pragma once
// Handing one spectrum to an outside spectrum-processing program (by default
// the Gamma-W/Sodigam gamma analysis program) and waiting for it: the
// settings of the run dialog and their INI file, the file path the spectrum
// is written to (the program's "Spectra" folder, a root, an optional
// date-time stamp, an extension), the copy of a chosen spectrum file, the
// argument list the program gets, and the run itself. No widgets: the run
// dialog drives this. UI thread.
#include "external/ProcessUtil.h"
#include "platform/WinTypes.h"

#include <ctime>
#include <functional>
#include <string>
#include <vector>

class CINI;
class IDeviceFiles;

namespace platform {
struct SpawnRequest;
}

// The main window's own launcher object for the program: the process
// utilities, which no command uses (the run dialog starts the program).
class CGammaW : public CProcessUtil {
public:
    CGammaW();
    ~CGammaW() override;
};

// The dialog's settings as "GammaW_Pivlar.ini" keeps them.
struct CGammaWSettings {
    static constexpr const char* kIniName = "GammaW_Pivlar.ini";
    static constexpr const char* kSetupSection = "GammaW Setup";
    static constexpr const char* kReferenceSection = "GammaW Reference";
    static constexpr const char* kMruSection = "GammaW MRU Procedures";
    static constexpr const char* kDefaultDtsFormat = "_%Y%m%d_%H%M%S";

    // Command-line modes (iAdditionalProcessingCommands).
    static constexpr int kNoArguments = 0;
    static constexpr int kAttachArguments = 1;
    static constexpr int kRunProcedure = 2;

    // Setup, read on opening and written on Done.
    std::string strAnalysisProgramPath;
    std::string strDTSFormat = kDefaultDtsFormat;
    std::string strSpectrumFilenameRoot;
    std::string strAdditionalArguments;
    std::string strSpectrumFileExtension;
    BYTE bCreateDTS = 0;
    int iAdditionalProcessingCommands = kNoArguments;
    std::string strLastSelectedSpectrum;
    // Rebuilt at every run; written on Done for the record only.
    std::string strSpectraDirectory;
    std::string strProgramStartDirectory;
    std::string strSpectrumFilePath;

    // Reads the setup section: a missing key is an empty text (the stamp
    // format too); the flag is set by any non-zero number.
    void Load(CINI& ini);
    // Writes the setup section, then the reference section.
    void Save(CINI& ini) const;

    // The settings file: the program data folder's copy, which starts as a
    // copy of the one beside the program when the two folders differ.
    static std::string IniPath();
};

namespace gammaw {

// The longest stamp; a longer one (or a format the C library cannot use)
// gives an empty stamp.
constexpr std::size_t kMaxStampLength = 255;

// The local time when formatted with format (strftime). A '/' the format
// makes (as "%D" does) becomes '-', so that the stamp stays part of one
// file name.
std::string FormatDateTimeStamp(const std::string& format, std::time_t when);
// The part of path before its last '/'; "" without one.
std::string FolderOf(const std::string& path);
// folder (trimmed; "." when empty) when it is an existing absolute folder,
// else the program data folder; with a trailing '/', then root, stamp and
// extension as they stand.
std::string ComposeSpectrumPath(const std::string& folder, const std::string& root, const std::string& stamp,
                                const std::string& extension);
// Copies source to target (replacing target only once the copy is
// complete). A file copied onto itself stays as it is. True when source
// was read and target written.
bool CopyFileBytes(const std::string& source, const std::string& target);
// The program's argument list: the program, the spectrum file as one
// argument, then by mode nothing, the extra arguments split as a shell
// would split them, or the procedure name as one argument.
std::vector<std::string> BuildArguments(const std::string& program, const std::string& spectrumPath, int mode,
                                        const std::string& argumentText);

} // namespace gammaw

// One run of the program on a spectrum.
class CGammaWRun {
public:
    struct Seams {
        // Saves the live device spectrum at path; done hears, from the
        // program's message loop, whether it was written (the operator has
        // been told why not).
        std::function<void(const std::string& path, std::function<void(bool written)> done)> saveDeviceSpectrum;
        // Starts the program and returns when it has ended: 0, or the
        // system's error when it could not be started.
        std::function<int(const platform::SpawnRequest& request)> runAndWait;
        std::function<std::time_t()> now;
    };

    struct Result {
        std::string spectrumPath;
        bool copied = false;  // the chosen file was copied, not the device spectrum saved
        bool started = false; // the program ran
        int error = 0;        // why it could not be started
    };
    using Done = std::function<void(const Result&)>;

    // The seams of the running program: the device session's save (nothing
    // saved without one), and a wait for the program without dispatching
    // events.
    static Seams SeamsFor(IDeviceFiles* device);

    // Builds the folders and the path into settings, writes the spectrum
    // there (a copy of the chosen file when selectSpectrum and the file
    // exists, else the device spectrum), and once it is written runs the
    // program with it, waiting for its end. mode and argumentText are the
    // command-line choice. A program that cannot be started is reported.
    // done hears the result (settings is not touched after this returns).
    static void Run(CGammaWSettings& settings, bool selectSpectrum, int mode, const std::string& argumentText,
                    const Seams& seams, Done done);

private:
    // The file is there (or is not): the program is run with it.
    static Result RunWith(Result result, const std::string& programPath, const std::string& startFolder, int mode,
                          const std::string& argumentText, const Seams& seams);
};
