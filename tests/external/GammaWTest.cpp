// Handing a spectrum to the outside processing program: the stamp, the path
// and the argument list, the settings file, the copy of a chosen file, and
// runs of a fake program that logs what it was given.
#include "core/INI.h"
#include "external/GammaW.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/HomeFolder.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Local time is UTC while it lives.
class UtcTime {
public:
    // The constructor records whether TZ was set and its old value, then sets UTC. tzset makes the
    // C library read TZ again, so local-time formatting of kWhen gives fixed stamps.
    UtcTime()
    {
        const char* tz = std::getenv("TZ");
        m_had = tz != nullptr;
        if (tz)
            m_saved = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // TZ is restored exactly: it is put back if it was set, or unset if it was not. tzset runs
    // again so that later code sees the original zone.
    ~UtcTime()
    {
        if (m_had)
            setenv("TZ", m_saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // This flag tells an unset TZ from an empty one, which m_saved alone could not do.
    bool m_had = false;
    std::string m_saved;
};

// 2024-01-31 17:45:01 UTC.
constexpr std::time_t kWhen = 1706723101;

} // namespace

TEST(GammaWPaths, StampsNeverMakeAFolderAndStayShort)
{
    UtcTime utc;
    struct Case {
        std::string format;
        std::string stamp;
    };
    // The stamp turns '/' into '-', so it can never add a folder level. For example, "%D" gives
    // "01/31/24", which becomes "01-31-24". Likewise "%Y/%m/../x" becomes "2024-01-..-x". A
    // 300-character result yields an empty stamp, while 255 characters pass through whole.
    const Case cases[] = {
        {"_%Y%m%d_%H%M%S", "_20240131_174501"},
        {"%D", "01-31-24"},
        {"%Y/%m/../x", "2024-01-..-x"},
        {"", ""},
        {std::string(300, 'x'), ""},
        {std::string(255, 'y'), std::string(255, 'y')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gammaw::FormatDateTimeStamp(c.format, kWhen), c.stamp) << c.format.substr(0, 20);
}

TEST(GammaWPaths, FoldersAndComposedPaths)
{
    // Paths that cannot be used fall back to this folder; the expected results below are built
    // from it.
    testsupport::HomeFolder data; // a program data folder of the test's own
    testsupport::TempDir dir;
    const std::string spectra = dir.File("Spectra");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(spectra)));
    struct Folder {
        const char* path;
        const char* folder;
    };
    // FolderOf drops the last name and any trailing slash. A bare name gives an empty folder, and
    // so does a file directly under the root, such as "/gw".
    const Folder folders[] = {{"/opt/gw/gw.exe", "/opt/gw"}, {"gw.exe", ""}, {"/gw", ""}, {"a/b/", "a/b"}};
    for (const Folder& f : folders)
        EXPECT_EQ(gammaw::FolderOf(f.path), f.folder) << f.path;

    struct Path {
        std::string folder, root, stamp, extension, path;
    };
    // Blanks around the folder and a trailing slash are trimmed, and exactly one '/' joins the
    // folder to the name. The extension is appended as given, with no dot added: "s" plus "spe"
    // makes "sspe". A folder that is empty, ".", or not on disk sends the file to the data folder.
    const Path paths[] = {
        {spectra + "/", "sample", "_1", ".mca", spectra + "/sample_1.mca"},
        {"  " + spectra + "  ", "sample", "", ".mca", spectra + "/sample.mca"},
        {spectra, "s", "", "spe", spectra + "/sspe"},
        {"/Spectra/", "s", "", ".mca", data.Path() + "s.mca"},
        {dir.File("missing/"), "s", "", ".mca", data.Path() + "s.mca"},
        {"", "s", "", ".mca", data.Path() + "s.mca"},
        {".", "s", "", ".mca", data.Path() + "s.mca"},
    };
    for (const Path& p : paths)
        EXPECT_EQ(gammaw::ComposeSpectrumPath(p.folder, p.root, p.stamp, p.extension), p.path) << p.folder;
}

TEST(GammaWPaths, ArgumentListsByMode)
{
    struct Case {
        int mode;
        const char* text;
        Args argv;
    };
    // Mode 0 passes only the program and the spectrum path. Mode 1 splits the text into words the
    // way a shell does, so quotes are removed and ';' stays literal. Mode 2 passes the whole text
    // as one argument, blanks included. Empty text adds nothing, and the unknown mode 7 behaves
    // like mode 0.
    const Case cases[] = {
        {0, "ignored", {"prog", "/s/a b.mca"}},
        {1, "-q  \"two words\" x;y", {"prog", "/s/a b.mca", "-q", "two words", "x;y"}},
        {1, "", {"prog", "/s/a b.mca"}},
        {2, "my proc.prc", {"prog", "/s/a b.mca", "my proc.prc"}},
        {2, "", {"prog", "/s/a b.mca"}},
        {7, "x", {"prog", "/s/a b.mca"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gammaw::BuildArguments("prog", "/s/a b.mca", c.mode, c.text), c.argv) << c.mode << c.text;
}

TEST(GammaWPaths, CopyingReplacesTheTargetAndLeavesAFileCopiedOntoItselfAlone)
{
    testsupport::TempDir dir;
    const std::string source = dir.File("chosen.mca"), target = dir.File("out.mca");
    // The length of 16 is given so that the embedded NUL is not cut off. This proves the copy is
    // byte-exact, NUL and CR LF included.
    ASSERT_TRUE(testsupport::WriteFile(source, std::string("spectrum\0bytes\r\n", 16)));
    ASSERT_TRUE(testsupport::WriteFile(target, "old"));
    EXPECT_TRUE(gammaw::CopyFileBytes(source, target));
    EXPECT_EQ(testsupport::ReadFile(target), testsupport::ReadFile(source));
    // Copying a file onto itself must succeed without truncating it. The same holds when the
    // source is reached through a symbolic link to the target.
    EXPECT_TRUE(gammaw::CopyFileBytes(source, source));
    EXPECT_EQ(testsupport::ReadFile(source), std::string("spectrum\0bytes\r\n", 16));
    const std::string link = dir.File("link.mca");
    ASSERT_EQ(::symlink(source.c_str(), link.c_str()), 0);
    EXPECT_TRUE(gammaw::CopyFileBytes(link, source));
    EXPECT_EQ(testsupport::ReadFile(source).size(), 16u);
    // Copying fails when the source is missing or when the target's folder does not exist.
    EXPECT_FALSE(gammaw::CopyFileBytes(dir.File("missing.mca"), target));
    EXPECT_FALSE(gammaw::CopyFileBytes(source, dir.File("no/such/folder.mca")));
}

TEST(GammaWSettingsFile, ReadsWhatItWritesAndTakesMissingKeysAsEmpty)
{
    testsupport::TempDir dir;
    const std::string path = dir.File(CGammaWSettings::kIniName);
    // The settings file uses CR LF line endings. strDTSFormat is absent from it, so Load gives an
    // empty string rather than a default.
    ASSERT_TRUE(testsupport::WriteFile(path, "[GammaW Setup]\r\nbCreateDTS=1\r\niAdditionalProcessingCommands=2\r\n"
                                             "strAnalysisProgramPath=/opt/gw/gw\r\n"));
    CINI ini(path);
    CGammaWSettings s;
    s.Load(ini);
    EXPECT_EQ(s.strDTSFormat, "") << "no default on reading";
    EXPECT_EQ(s.bCreateDTS, 1);
    EXPECT_EQ(s.iAdditionalProcessingCommands, 2);
    EXPECT_EQ(s.strAnalysisProgramPath, "/opt/gw/gw");
    EXPECT_EQ(s.strSpectrumFileExtension, "");

    s.strDTSFormat = "_%H";
    s.strSpectrumFileExtension = ".mca";
    s.bCreateDTS = 0;
    s.strSpectrumFilePath = "/opt/gw/Spectra/x.mca";
    // Save writes strSpectrumFilePath to the reference section, where GetString with
    // kReferenceSection reads it back. The find checks fix the key order within the file and place
    // the setup section before the reference section.
    s.Save(ini);
    CGammaWSettings back;
    back.Load(ini);
    EXPECT_EQ(back.strDTSFormat, "_%H");
    EXPECT_EQ(back.strSpectrumFileExtension, ".mca");
    EXPECT_EQ(back.bCreateDTS, 0);
    EXPECT_EQ(ini.GetString("strSpectrumFilePath", CGammaWSettings::kReferenceSection), "/opt/gw/Spectra/x.mca");
    const std::string text = testsupport::ReadFile(path);
    EXPECT_LT(text.find("strAnalysisProgramPath"), text.find("strLastSelectedSpectrum"));
    EXPECT_LT(text.find("[GammaW Setup]"), text.find("[GammaW Reference]"));
}

// Runs of the program on a spectrum, with the device spectrum "saved" by
// writing a file the way the main window would.
class GammaWRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program sits in gw/ next to a gw/Spectra folder, which is the folder Run is expected
        // to write spectra into.
        m_program = m_dir.File("gw/analyse");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_dir.File("gw/Spectra"))));
        ASSERT_TRUE(testsupport::WriteFakeProgram(m_program, Log()));
        m_settings.strAnalysisProgramPath = m_program;
        m_settings.strSpectrumFilenameRoot = "sample";
        m_settings.strSpectrumFileExtension = ".mca";
        // The seams start from SeamsFor(nullptr). Then the device save is replaced by one that
        // writes at once and calls done(true) synchronously, and the clock is fixed at kWhen.
        m_seams = CGammaWRun::SeamsFor(nullptr);
        m_seams.saveDeviceSpectrum = [this](const std::string& path, std::function<void(bool)> done) {
            // Each save writes its own number into the file. That lets a test tell the runs' files
            // apart and count how many device saves happened.
            ++m_saves;
            testsupport::WriteFile(path, "device spectrum " + std::to_string(m_saves) + "\r\n");
            done(true);
        };
        m_seams.now = [] { return kWhen; };
    }
    std::string Log() const { return m_dir.File("run.log"); }
    // A run whose save (this test's) is done before it returns.
    CGammaWRun::Result RunNow(bool selectSpectrum, int mode, const std::string& argumentText)
    {
        // Run reports through its callback. Because this fixture's save finishes synchronously,
        // the result is already set when Run returns. If it is not, the expectation fails and a
        // default Result is returned instead.
        std::optional<CGammaWRun::Result> result;
        CGammaWRun::Run(m_settings, selectSpectrum, mode, argumentText, m_seams,
                        [&result](const CGammaWRun::Result& r) { result = r; });
        EXPECT_TRUE(result) << "the run ended with its save";
        return result.value_or(CGammaWRun::Result{});
    }

    testsupport::HomeFolder m_data;
    testsupport::TempDir m_dir;
    testsupport::ScriptedPrompter m_prompter;
    std::string m_program;
    CGammaWSettings m_settings;
    CGammaWRun::Seams m_seams;
    int m_saves = 0;
};

TEST_F(GammaWRunTest, TheProgramGetsTheSavedSpectrumAndIsWaitedFor)
{
    UtcTime utc;
    ASSERT_TRUE(testsupport::WriteFakeProgram(m_program, Log(), true, 1)); // stays a second
    for (int run = 1; run <= 2; ++run) {
        QElapsedTimer t;
        t.start();
        const CGammaWRun::Result r = RunNow(false, 1, "-p \"fast mode\"");
        // At least 1000 ms elapsed shows that Run waited for the one-second program to end.
        EXPECT_GE(t.elapsed(), 1000) << "returns when the program has ended";
        const std::string path = m_dir.File("gw/Spectra/sample.mca");
        EXPECT_EQ(r.spectrumPath, path);
        EXPECT_TRUE(r.started);
        EXPECT_FALSE(r.copied);
        const testsupport::FakeProgramLog log = testsupport::ReadFakeProgramLog(Log());
        // Mode 1 split the text into "-p" and "fast mode", with the quotes removed. The program
        // ran in its own folder, and the file hash it logged equals the file now on disk, so it
        // saw the freshly saved spectrum.
        EXPECT_EQ(log.argv, (Args{m_program, path, "-p", "fast mode"}));
        EXPECT_EQ(log.cwd, m_dir.File("gw"));
        EXPECT_EQ(log.firstFileHash, testsupport::FileHash(path));
        // Without a stamp every run writes the same file again.
        EXPECT_EQ(testsupport::ReadFile(path), "device spectrum " + std::to_string(run) + "\r\n");
        // The process must also be reaped, not left behind once the run returns.
        EXPECT_TRUE(testsupport::ProcessGoneWithin(log.pid, 1000));
    }
    // Run stores the folders it derived back into the settings, each ending in a slash.
    EXPECT_EQ(m_settings.strSpectraDirectory, m_dir.File("gw/Spectra/"));
    EXPECT_EQ(m_settings.strProgramStartDirectory, m_dir.File("gw/"));
    EXPECT_TRUE(m_prompter.shown.empty());

    m_settings.bCreateDTS = 1;
    m_settings.strDTSFormat = "_%Y%m%d_%H%M%S";
    // With stamping on and the clock at kWhen under UTC, the name becomes sample +
    // "_20240131_174501" + ".mca". Run also stores that path in strSpectrumFilePath.
    const CGammaWRun::Result stamped = RunNow(false, 0, "");
    EXPECT_EQ(stamped.spectrumPath, m_dir.File("gw/Spectra/sample_20240131_174501.mca"));
    EXPECT_EQ(m_settings.strSpectrumFilePath, stamped.spectrumPath);
}

TEST_F(GammaWRunTest, AChosenFileIsCopiedInsteadOfTheDeviceSpectrum)
{
    const std::string chosen = m_dir.File("chosen.mca");
    ASSERT_TRUE(testsupport::WriteFile(chosen, "chosen spectrum\r\n"));
    m_settings.strLastSelectedSpectrum = chosen;
    // With selectSpectrum set and an existing chosen file, the file is copied to the composed path
    // and no device save happens. Mode 2 passes "peaks.prc" as one argument.
    const CGammaWRun::Result r = RunNow(true, 2, "peaks.prc");
    EXPECT_TRUE(r.copied);
    EXPECT_EQ(m_saves, 0);
    const testsupport::FakeProgramLog log = testsupport::ReadFakeProgramLog(Log());
    EXPECT_EQ(log.argv, (Args{m_program, r.spectrumPath, "peaks.prc"}));
    EXPECT_EQ(log.firstFileHash, testsupport::FileHash(chosen));

    // The chosen file is the path itself: it stays whole.
    m_settings.strLastSelectedSpectrum = r.spectrumPath;
    EXPECT_TRUE(RunNow(true, 0, "").copied);
    EXPECT_EQ(testsupport::ReadFile(r.spectrumPath), "chosen spectrum\r\n");

    // Not ticked, or a file that is not there: the device spectrum.
    m_settings.strLastSelectedSpectrum = chosen;
    EXPECT_FALSE(RunNow(false, 0, "").copied);
    m_settings.strLastSelectedSpectrum = m_dir.File("gone.mca");
    EXPECT_FALSE(RunNow(true, 0, "").copied);
    // Both fallback runs saved the device spectrum, which makes two saves in all.
    EXPECT_EQ(m_saves, 2);
}

TEST_F(GammaWRunTest, WithoutASpectrumFileOrAProgramNothingRuns)
{
    // A program path without a folder: the spectrum goes to the data folder.
    m_settings.strAnalysisProgramPath = "no-such-analyser";
    const CGammaWRun::Result bare = RunNow(false, 0, "");
    // A program name without a folder has no folder to look beside, so the composed path falls
    // back to the data folder. The start fails with ENOENT, and one prompt joins the program name
    // with the system's text for that error.
    EXPECT_EQ(bare.spectrumPath, m_data.Path() + "sample.mca");
    EXPECT_FALSE(bare.started);
    EXPECT_EQ(bare.error, ENOENT);
    ASSERT_EQ(m_prompter.shown.size(), 1u);
    EXPECT_EQ(m_prompter.shown[0].text,
              "Can not start the program no-such-analyser. " + platform::SystemErrorText(ENOENT));

    // The device spectrum could not be saved: the program is not started.
    m_settings.strAnalysisProgramPath = m_program;
    m_seams.saveDeviceSpectrum = [](const std::string&, std::function<void(bool)> done) { done(false); };
    // A new root gives a path with no earlier file. A failed save ends the run with error 0 and no
    // prompt, and the program never starts.
    m_settings.strSpectrumFilenameRoot = "never";
    const CGammaWRun::Result unsaved = RunNow(false, 0, "");
    EXPECT_FALSE(unsaved.started);
    EXPECT_EQ(unsaved.error, 0);
    EXPECT_FALSE(testsupport::ReadFakeProgramLog(Log()).present);
    EXPECT_EQ(m_prompter.shown.size(), 1u);
    // Nor is it handed an earlier file of that name that the failed save
    // left in place.
    testsupport::WriteFile(unsaved.spectrumPath, "an earlier spectrum\r\n");
    // The existing file does not matter: the failed save alone stops the run.
    const CGammaWRun::Result stale = RunNow(false, 0, "");
    EXPECT_FALSE(stale.started);
    EXPECT_FALSE(testsupport::ReadFakeProgramLog(Log()).present);
    EXPECT_EQ(m_prompter.shown.size(), 1u);

    // A program that may not run is reported with the system's reason.
    m_seams.saveDeviceSpectrum = [](const std::string& path, std::function<void(bool)> done) {
        // The save succeeds again here. The program file loses its execute bits, so starting it
        // gives EACCES, and a second prompt carries the system's text for that error.
        done(testsupport::WriteFile(path, "x"));
    };
    ::chmod(m_program.c_str(), 0644);
    EXPECT_EQ(RunNow(false, 0, "").error, EACCES);
    ASSERT_EQ(m_prompter.shown.size(), 2u);
    EXPECT_NE(m_prompter.shown[1].text.find(platform::SystemErrorText(EACCES)), std::string::npos);
}
