// The process utilities and the two launchers, with fake outside programs
// written into temporary folders: how a program is looked for, started (an
// argument list, never a shell), reported when it cannot be, and reaped.
#include "external/FPCmdInterface.h"
#include "external/OutsidePrograms.h"
#include "external/ProcessUtil.h"
#include "external/Selka.h"
#include "platform/Process.h"
#include "tests/external/FpFixture.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

using testsupport::FakeProgramLog;

namespace {

using Args = std::vector<std::string>;

TEST(ProcessUtilities, AnalysisProgramListsSplitAndJoin)
{
    struct Case {
        const char* text;
        Args items;
    };
    // ';' and ',' both separate items, and each item is trimmed. Empty items between or after
    // separators are kept, so "a," gives two items and ";" gives two empty ones. Text that is
    // empty or only blanks gives no items.
    const Case cases[] = {
        {" a ; b,c ", {"a", "b", "c"}},
        {"a,", {"a", ""}},
        {"a,,b", {"a", "", "b"}},
        {"", {}},
        {"   ", {}},
        {";", {"", ""}},
        {"1, 2;3,-4", {"1", "2", "3", "-4"}},
    };
    for (const Case& c : cases) {
        // The "stale" entry shows that ParseArguments replaces the vector's contents rather than
        // appending to them.
        Args got = {"stale"};
        CProcessUtil::ParseArguments(c.text, got);
        EXPECT_EQ(got, c.items) << '"' << c.text << '"';
    }
    // Joining uses ',' and keeps empty items. Parsing the result therefore gives back the same
    // list.
    EXPECT_EQ(CProcessUtil::JoinArguments({"a", "", "b"}), "a,,b");
    EXPECT_EQ(CProcessUtil::JoinArguments({}), "");
    Args back;
    CProcessUtil::ParseArguments(CProcessUtil::JoinArguments({"a", "", "b"}), back);
    EXPECT_EQ(back, (Args{"a", "", "b"}));
}

TEST(ProcessUtilities, ExtraArgumentsSplitIntoWordsAsAPosixShellSplitsThem)
{
    struct Case {
        const char* text;
        Args items;
    };
    // The text splits into words by shell rules without any expansion. Single quotes keep
    // everything literal. Inside double quotes a backslash is dropped only before ", $ or \, so
    // "\n" stays. A backslash-newline pair vanishes, adjacent quoted parts join ("'it''s'" gives
    // "its"), and empty quotes give empty words. $(, ;, ~ and * stay plain text. An unclosed quote
    // runs to the end, a lone trailing backslash is kept, and high bytes pass through.
    const Case cases[] = {
        {"-a -b", {"-a", "-b"}},
        {"  \"two words\"\tx\n", {"two words", "x"}},
        {"'it''s' \"a\"'b'c", {"its", "abc"}},
        {"'single \"keeps\" \\ $all'", {"single \"keeps\" \\ $all"}},
        {"\"say \\\"hi\\\" \\$HOME \\\\ \\n\"", {"say \"hi\" $HOME \\ \\n"}},
        {"a\\ b \\'c\\\" d\\\\", {"a b", "'c\"", "d\\"}},
        {"x\\\ny", {"xy"}},
        {"'' \"\" e", {"", "", "e"}},
        {"$(touch /tmp/x) ; rm -rf ~ *", {"$(touch", "/tmp/x)", ";", "rm", "-rf", "~", "*"}},
        {"end\\", {"end\\"}},
        {"'open quote", {"open quote"}},
        {"\"open \\\" quote", {"open \" quote"}},
        {"", {}},
        {"   ", {}},
        {"caf\xE9", {"caf\xE9"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CProcessUtil::SplitCommandLine(c.text), c.items) << c.text;
}

// A folder for the program beside us, a fake program's log, and the
// prompter the launchers ask through.
class LauncherTest : public HubSpectrumTestBase {
protected:
    // Each launcher is pointed at this folder through SetProgramFolder and looks there first.
    std::string ProgramFolder() const { return m_dir.File("program/"); }
    std::string Log() const { return m_dir.File("started.log"); }
    void SetUp() override
    {
        // The base SetUp runs first; the m_prompter the tests script comes from the base fixture.
        HubSpectrumTestBase::SetUp();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(ProgramFolder())));
    }

    testsupport::TempDir m_dir;
};

// The two launchers share one flow; each with its program's name and the
// location dialog's title.
struct LauncherCase {
    // name labels the trace. program, locationTitle and question hold the file name, dialog title
    // and question text each launcher is expected to use. launch runs one launcher against a
    // folder and returns its BOOL.
    const char* name;
    const char* program;
    const char* locationTitle;
    const char* question;
    std::function<BOOL(const std::string& folder)> launch;
};

std::vector<LauncherCase> Launchers()
{
    // Each lambda builds a fresh launcher, so no state carries over from one call to the next.
    return {
        {"analysis program", "Qalix.Exe", "Location for Qalix.Exe...", "Qalix not running.  Start Qalix?",
         [](const std::string& folder) {
             RecordingFpHost host;
             CFPCmdInterface fp(HubFpModel(), host);
             fp.SetProgramFolder(folder);
             return fp.LaunchAnalysisProgram();
         }},
        {"newer tube controller", "Selka2.exe", "Location for Velmor Selka2 Controller",
         "Selka Controller not running.  Start Selka Controller?",
         [](const std::string& folder) {
             CSelka selka;
             selka.SetProgramFolder(folder);
             return selka.StartController(TRUE);
         }},
        {"older tube controller", "SelkaCtrl.exe", "Location for Velmor Selka Controller",
         "Selka Controller not running.  Start Selka Controller?",
         [](const std::string& folder) {
             CSelka selka;
             selka.SetProgramFolder(folder);
             return selka.StartController(FALSE);
         }},
    };
}

} // namespace

TEST_F(LauncherTest, AProgramInTheProgramFolderStartsAtOnceAndIsReaped)
{
    for (const LauncherCase& c : Launchers()) {
        SCOPED_TRACE(c.name);
        // The name as the file system has it may differ in case.
        const std::string lower = QString::fromLatin1(c.program).toLower().toStdString();
        ASSERT_TRUE(testsupport::WriteFakeProgram(ProgramFolder() + lower, Log()));
        m_prompter.messageAnswers = {IDYES};
        m_prompter.shown.clear();
        EXPECT_TRUE(c.launch(ProgramFolder()));
        const FakeProgramLog log = testsupport::WaitForFakeProgramLog(Log());
        ASSERT_TRUE(log.present);
        // The program is started with only its own path as argv, in the test's current folder.
        EXPECT_EQ(log.argv, Args{ProgramFolder() + lower});
        EXPECT_EQ(log.cwd, QDir::currentPath().toStdString());
        ASSERT_EQ(m_prompter.shown.size(), 1u);
        EXPECT_EQ(m_prompter.shown[0].text, c.question);
        EXPECT_EQ(m_prompter.shown[0].style, UINT(MB_YESNO | MB_ICONQUESTION | MB_TOPMOST));
        EXPECT_TRUE(m_prompter.fileRequests.empty());
        EXPECT_TRUE(testsupport::ProcessGoneWithin(log.pid, 1000)) << "left as a zombie";
        // Removing the log and the program lets the next launcher start clean, and stops it from
        // reading this run's log.
        std::remove(Log().c_str());
        std::remove((ProgramFolder() + lower).c_str());
    }
}

TEST_F(LauncherTest, AProgramNotFoundIsLocatedByTheOperatorAndStartedAsOnePath)
{
    // The blank and the ';' in the located path show that it is passed as one argument, never
    // split or run through a shell.
    const std::string located = m_dir.File("dir with space/fake; rm x");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_dir.File("dir with space"))));
    ASSERT_TRUE(testsupport::WriteFakeProgram(located, Log()));
    for (const LauncherCase& c : Launchers()) {
        SCOPED_TRACE(c.name);
        m_prompter.messageAnswers = {IDYES};
        m_prompter.fileAnswers = {{located}};
        m_prompter.fileRequests.clear();
        m_prompter.shown.clear();
        EXPECT_TRUE(c.launch(ProgramFolder()));
        ASSERT_EQ(m_prompter.fileRequests.size(), 1u);
        EXPECT_EQ(m_prompter.fileRequests[0].title, c.locationTitle);
        EXPECT_EQ(m_prompter.shown.size(), 1u) << "only the question";
        const FakeProgramLog log = testsupport::WaitForFakeProgramLog(Log());
        EXPECT_EQ(log.argv, Args{located});
        EXPECT_TRUE(testsupport::ProcessGoneWithin(log.pid, 1000));
        std::remove(Log().c_str());

        // Cancelling the location dialog ends quietly.
        m_prompter.messageAnswers = {IDYES};
        m_prompter.shown.clear();
        // With the single file answer already used, only the question is shown and the launch
        // returns false.
        EXPECT_FALSE(c.launch(ProgramFolder()));
        EXPECT_EQ(m_prompter.shown.size(), 1u);
    }
}

TEST_F(LauncherTest, AProgramThatMayNotRunIsReportedWithoutTheLocationDialog)
{
    for (const LauncherCase& c : Launchers()) {
        SCOPED_TRACE(c.name);
        // A program written with false cannot be executed. It is found, so no location dialog
        // opens, and the second prompt shows the EACCES text as a hand-icon OK box.
        ASSERT_TRUE(testsupport::WriteFakeProgram(ProgramFolder() + c.program, Log(), false));
        m_prompter.messageAnswers = {IDYES};
        m_prompter.shown.clear();
        m_prompter.fileRequests.clear();
        EXPECT_FALSE(c.launch(ProgramFolder()));
        ASSERT_EQ(m_prompter.shown.size(), 2u);
        EXPECT_EQ(m_prompter.shown[1].text, platform::SystemErrorText(EACCES));
        EXPECT_EQ(m_prompter.shown[1].style, UINT(MB_OK | MB_ICONHAND | MB_TOPMOST));
        EXPECT_TRUE(m_prompter.fileRequests.empty());

        // A located file that is no program is reported the same way.
        const std::string text = m_dir.File("notes.txt");
        // A text file with execute bits is found but cannot be run, which gives ENOEXEC. The
        // program is removed first, so the located file is the one that gets used.
        ASSERT_TRUE(testsupport::WriteFile(text, "just text\n"));
        ::chmod(text.c_str(), 0755);
        std::remove((ProgramFolder() + c.program).c_str());
        m_prompter.messageAnswers = {IDYES};
        m_prompter.fileAnswers = {{text}};
        m_prompter.shown.clear();
        EXPECT_FALSE(c.launch(ProgramFolder()));
        ASSERT_EQ(m_prompter.shown.size(), 2u);
        EXPECT_EQ(m_prompter.shown[1].text, platform::SystemErrorText(ENOEXEC));
    }
    // None of the attempts ever ran the fake program.
    EXPECT_FALSE(testsupport::ReadFakeProgramLog(Log()).present);
}

TEST_F(LauncherTest, AnsweringNoStartsNothing)
{
    for (const LauncherCase& c : Launchers()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::WriteFakeProgram(ProgramFolder() + c.program, Log()));
        m_prompter.messageAnswers = {IDNO};
        m_prompter.shown.clear();
        EXPECT_FALSE(c.launch(ProgramFolder()));
        EXPECT_EQ(m_prompter.shown.size(), 1u);
        EXPECT_TRUE(m_prompter.fileRequests.empty());
    }
    // Pumping for 300 ms gives any program that was started late time to write its log before the
    // check.
    testsupport::PumpUntil([] { return false; }, 300);
    EXPECT_FALSE(testsupport::ReadFakeProgramLog(Log()).present);
}

TEST_F(LauncherTest, ProgramsAreFoundBesideUsFirstThenOnThePath)
{
    const std::string onPath = m_dir.File("bin/");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(onPath)));
    ASSERT_TRUE(testsupport::WriteFakeProgram(onPath + "tool", Log()));
    ASSERT_TRUE(testsupport::WriteFakeProgram(onPath + "Qalix.Exe", Log()));
    ASSERT_TRUE(testsupport::WriteFakeProgram(ProgramFolder() + "qalix.exe", Log()));
    const QByteArray savedPath = qgetenv("PATH");
    // bin/ goes first on PATH. It holds both "tool" and an exact "Qalix.Exe", so the results show
    // that the program folder wins.
    qputenv("PATH", QByteArray::fromStdString(onPath) + ":" + savedPath);

    // The -1 start value shows that FindProgram writes 0 on success.
    int error = -1;
    // The program folder is searched first and without regard to case. A name containing a slash
    // is returned unchanged. A PATH entry that exists but is not executable gives an empty result
    // and EACCES.
    EXPECT_EQ(platform::FindProgram("Qalix.Exe", {ProgramFolder()}, &error), ProgramFolder() + "qalix.exe");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(platform::FindProgram("tool", {ProgramFolder()}, &error), onPath + "tool");
    EXPECT_EQ(platform::FindProgram("TOOL", {ProgramFolder()}, &error), "") << "the path's names are exact";
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(platform::FindProgram("/any/path with blanks", {}, &error), "/any/path with blanks");
    ::chmod((onPath + "tool").c_str(), 0644);
    EXPECT_EQ(platform::FindProgram("tool", {ProgramFolder()}, &error), "");
    EXPECT_EQ(error, EACCES);
    qputenv("PATH", savedPath);
}

TEST_F(LauncherTest, ProgramsRunWithTheirArgumentsInTheirFolderAndEndReaped)
{
    const std::string program = ProgramFolder() + "stays";
    ASSERT_TRUE(testsupport::WriteFakeProgram(program, Log(), true, 1));
    platform::SpawnRequest request;
    // The arguments hold shell characters, "$HOME" and an empty string; the log must show them
    // exactly as given.
    request.argv = {program, "one arg; with `blanks`", "$HOME", ""};
    request.workingFolder = m_dir.Path();
    std::shared_ptr<platform::ChildProcess> child;
    ASSERT_EQ(platform::SpawnProgram(request, &child), 0);
    const FakeProgramLog log = testsupport::WaitForFakeProgramLog(Log());
    EXPECT_EQ(log.argv, request.argv);
    // Path() ends in a slash, while the logged folder does not.
    EXPECT_EQ(log.cwd + "/", m_dir.Path());
    EXPECT_EQ(log.pid, child->Pid());
    // The program stays about a second, so it has not ended yet. Wait then sees it exit normally,
    // and the pid is gone afterwards.
    EXPECT_FALSE(child->HasExited());
    EXPECT_TRUE(child->Wait(5000));
    EXPECT_TRUE(WIFEXITED(child->Status()));
    EXPECT_TRUE(testsupport::ProcessGoneWithin(child->Pid(), 1000));

    request.workingFolder = m_dir.File("no such folder");
    // A missing working folder and a missing program each give ENOENT directly. These calls pass
    // no child pointer.
    EXPECT_EQ(platform::SpawnProgram(request), ENOENT);
    request.workingFolder.clear();
    request.argv[0] = m_dir.File("missing");
    EXPECT_EQ(platform::SpawnProgram(request), ENOENT);
}

TEST_F(LauncherTest, ARunningProgramIsRaisedInsteadOfStartedAgain)
{
    // The tube controller serves two of its titles; the communication-port
    // window is the one found and raised.
    testsupport::TempDir runtime;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.Path()));
    ::chmod(runtime.Path().c_str(), 0700);
    auto serve = [](const char* title) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(PIVLAR_MSG_PATH), {QStringLiteral("serve"), QString::fromLatin1(title)});
        p->waitForStarted(5000);
        // The helper waits up to 5 s for the server's first output before going on.
        p->waitForReadyRead(5000);
        return p;
    };
    CSelka selka;
    selka.Windows().SetX11Display("");
    selka.SetProgramFolder(ProgramFolder());
    // No server is running yet, so no controller window is found.
    EXPECT_FALSE(selka.FindController());
    {
        auto main = serve("Selka2 Controller");
        auto port = serve("Select Selka2 Communications Port");
        // Of the controller's two titles, the communication-port window is the one returned. The
        // server for that title prints a "posted" line when it receives the message.
        const CWindowDirectory::Window w = selka.FindController();
        EXPECT_EQ(w.title, "Select Selka2 Communications Port");
        ShowTubeController(selka, TRUE);
        EXPECT_TRUE(m_prompter.shown.empty()) << "nothing is asked";
        std::string out;
        testsupport::PumpUntil(
            [&] {
                out += port->readAllStandardOutput().toStdString();
                return out.find("posted") != std::string::npos;
            },
            5000);
        EXPECT_NE(out.find("posted msg=0x0112 wParam=61728"), std::string::npos) << out;
        for (auto* p : {main.get(), port.get()}) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
    // Gone: the question comes, and No leaves it at that.
    m_prompter.messageAnswers = {IDNO};
    ShowTubeController(selka, TRUE);
    EXPECT_EQ(m_prompter.shown.size(), 1u);

    // The analysis program the same way, by its window "Qalix".
    RecordingFpHost host;
    CFPCmdInterface fp(HubFpModel(), host);
    fp.SetProgramFolder(ProgramFolder());
    // The analysis program is looked up by its window title "Qalix" through a separate window
    // directory that also has no X11 display set.
    CWindowDirectory windows;
    windows.SetX11Display("");
    {
        auto qalix = serve("Qalix");
        ShowAnalysisProgram(fp, windows);
        EXPECT_EQ(m_prompter.shown.size(), 1u) << "nothing more is asked";
        std::string out;
        testsupport::PumpUntil(
            [&] {
                out += qalix->readAllStandardOutput().toStdString();
                return out.find("posted") != std::string::npos;
            },
            5000);
        EXPECT_NE(out.find("posted msg=0x0112 wParam=61728"), std::string::npos) << out;
        qalix->kill();
        qalix->waitForFinished(2000);
    }
    m_prompter.messageAnswers = {IDNO};
    ShowAnalysisProgram(fp, windows);
    // The second prompt is the analysis program's question, shown once its server has been killed.
    ASSERT_EQ(m_prompter.shown.size(), 2u);
    EXPECT_EQ(m_prompter.shown[1].text, "Qalix not running.  Start Qalix?");
    qputenv("XDG_RUNTIME_DIR", saved);
}
