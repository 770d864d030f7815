// The running program served to the analysis program: other processes
// (pivlar-msg, and fp_peer on the endpoint's own frame code) query and
// command the main window of the whole program and read what it answers,
// also when they misbehave.
#include "tests/e2e/ProgramSandbox.h"
#include "tests/external/MisbehavingPeers.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace e2e;

namespace {

std::string Ask(long long query, long long option)
{
    return RunMsg({"send", "--replies", "OvikWindow", "WM_USER+256", QString::number(query), QString::number(option)})
        .out;
}

// A command; without text the copy-data block is empty.
std::string Tell(int command, const char* text)
{
    QStringList args{"copydata", "--replies", "OvikWindow", QString::number(command)};
    if (text)
        args << QString::fromLatin1(text);
    return RunMsg(args).out;
}

std::string Reply(int code, const std::string& text)
{
    return "reply msg=0x004a wParam=0 dwData=" + std::to_string(code) + " data=\"" + text + "\\x00\"\n";
}

const std::string kResult0 = "result 0\n";
const std::string kResult1 = "result 1\n";

// The text of a single reply in pivlar-msg's output, without its zero byte.
std::string ReplyText(const std::string& out)
{
    const std::size_t from = out.find("data=\"");
    const std::size_t to = out.find("\\x00\"");
    if (from == std::string::npos || to == std::string::npos || to < from)
        return {};
    return out.substr(from + 6, to - from - 6);
}

// Whether a spectrum file holds every channel line its GAIN line asks for,
// closed by its end marker.
bool WholeSpectrumFile(const std::string& bytes)
{
    const std::size_t gain = bytes.find("\r\nGAIN - ");
    const std::size_t data = bytes.find("\r\n<<DATA>>\r\n");
    const std::size_t end = bytes.find("\r\n<<END>>\r\n");
    if (bytes.rfind("<<OVIK SPECTRUM>>\r\n", 0) != 0 || gain == std::string::npos || data == std::string::npos ||
        end == std::string::npos || end < data)
        return false;
    const long channels = 256L << std::stoi(bytes.substr(gain + 9));
    return std::count(bytes.begin() + static_cast<long>(data) + 12, bytes.begin() + static_cast<long>(end) + 2,
                      '\n') == channels;
}

// The lowest descriptor number a process does not use: with its limit
// there, the process can open nothing more (-1 when unreadable).
int LowestFreeDescriptor(long pid)
{
    std::error_code error;
    std::vector<int> used;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        used.push_back(std::stoi(entry.path().filename().string()));
    if (error)
        return -1;
    std::sort(used.begin(), used.end());
    int free = 0;
    for (int fd : used) {
        if (fd == free)
            ++free;
        else if (fd > free)
            break;
    }
    return free;
}

class AnalysisProgramPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        PIVLAR_SKIP_WITHOUT_NAMESPACE();
        m_spectra = m_box.File("spectra/");
        QDir().mkpath(QString::fromStdString(m_spectra));
        m_box.SetProfile("spectra_directory=" + m_spectra + "\n");
        m_app = std::make_unique<Program>(m_box, "app.log");
        ASSERT_TRUE(m_app->WaitStarted()) << m_app->Log();
    }

    // Group 1: the live spectrum saved and opened again.
    void MakeGroupOne()
    {
        ASSERT_EQ(Tell(30, "first,Grp1,From the peer"), kResult1);
        ASSERT_EQ(Ask(20, 1), Reply(20, "1") + kResult0);
    }

    Sandbox m_box;
    std::string m_spectra;
    std::unique_ptr<Program> m_app;
};

} // namespace

TEST_F(AnalysisProgramPeer, QueriesAndCommandsOfTheRunningProgram)
{
    const std::string noS1 = "Spectrum Group Mgmt Error - No spectrum define for the S1 group.";
    struct Case {
        const char* what;
        std::function<std::string()> run;
        std::string out;
    };
    const Case cases[] = {
        {"fixed answer", [] { return Ask(27, 0); }, Reply(27, "2") + kResult0},
        {"unknown query", [] { return Ask(0, 0); },
         Reply(100, "Error - Unknown command. Attempted command = 0") + kResult0},
        {"option out of range", [] { return Ask(28, 5); },
         Reply(100, "Error - command option out of range. Attempted command = 28") + kResult0},
        {"not connected", [] { return Ask(28, 1); }, Reply(28, "0") + kResult0},
        {"no group yet", [] { return Ask(2, 0); }, Reply(100, noS1) + kResult0},
        {"group one not there", [] { return Ask(20, 1); }, Reply(20, "0") + kResult0},
        {"save the live spectrum", [] { return Tell(30, "first,Grp1,From the peer"); }, kResult1},
        {"group one now", [] { return Ask(20, 1); }, Reply(20, "1") + kResult0},
        {"its channels", [] { return Ask(17, 0); }, Reply(17, "16384") + kResult0},
        {"spectrum data in", [] { return Tell(2, "5, 6;7,-8"); }, kResult1},
        {"tag", [] { return Tell(29, "PeerTagIsLongerThan12"); }, kResult1},
        {"capabilities", [] { return Tell(10, "321"); }, kResult1},
        {"calibration in", [] { return Tell(32, "2:keV:1:100,5.9;200,11.8;"); }, kResult1},
        {"no such file", [] { return Tell(31, "nope"); },
         Reply(100, "File not found - CMD_OVIK_LOAD_SPECTRUM.") + kResult1},
        {"load", [] { return Tell(31, "first"); }, kResult1},
        {"group two now", [] { return Ask(20, 2); }, Reply(20, "1") + kResult0},
        {"save as no spectrum file", [] { return Tell(30, "/tmp/notes.txt"); },
         Reply(100, "Invalid parameters - CMD_OVIK_SAVE_SPECTRUM.") + kResult1},
        {"save without a name", [] { return Tell(30, ","); },
         Reply(100, "Empty filename - CMD_OVIK_SAVE_SPECTRUM.") + kResult1},
        {"empty block", [] { return Tell(13, nullptr); }, kResult0},
        {"unknown command", [] { return Tell(7, "x"); }, kResult0},
        {"reset modes, no answer", [] { return Ask(33, 0); }, kResult0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), c.out) << c.what;

    // The saved file is there and was opened as a spectrum of its own, twice.
    const std::string saved = m_spectra + "first.mca";
    struct stat st {};
    EXPECT_EQ(stat(saved.c_str(), &st), 0);
    const std::string log = m_app->Log();
    std::size_t opened = 0;
    for (std::size_t at = log.find("OnOpenSpectrumFile " + saved); at != std::string::npos;
         at = log.find("OnOpenSpectrumFile " + saved, at + 1))
        ++opened;
    EXPECT_EQ(opened, 2u) << log;
    EXPECT_TRUE(m_app->Logged("OnRefreshSpectraList")) << log;

    // Spectrum data out: the values put in, at most 4,096 counts.
    const std::string data = ReplyText(Ask(2, 0));
    EXPECT_EQ(data.substr(0, 10), "5,6,7,0,0,");
    EXPECT_EQ(std::count(data.begin(), data.end(), ','), 4095);

    // The fit out: energy = 0.059 keV per channel through zero.
    double a = 1, b = 0, c = 1;
    const std::string fit = ReplyText(Ask(18, 0));
    ASSERT_EQ(std::sscanf(fit.c_str(), "%lf,%lf,%lf", &a, &b, &c), 3) << fit;
    EXPECT_NEAR(a, 0.0, 1e-5);
    EXPECT_NEAR(b, 0.059, 1e-6);
    EXPECT_EQ(c, 0.0);

    // Clearing group one, which sends no answer, empties it.
    EXPECT_EQ(Ask(14, 1), kResult0);
    EXPECT_EQ(ReplyText(Ask(2, 0)).substr(0, 8), "0,0,0,0,");
    EXPECT_TRUE(m_app->Running());
}

// Files the program will not open, opened by another program: the reply
// says why at once, as for a file that is not there. A message box on the
// program's screen would hold the command until someone clicked it away.
TEST_F(AnalysisProgramPeer, AFileThatDoesNotOpenIsRepliedWithTheReason)
{
    MakeGroupOne();
    const std::string bytes = testsupport::ReadFile(m_spectra + "first.mca");
    const std::size_t data = bytes.find("<<DATA>>\r\n");
    ASSERT_NE(data, std::string::npos);
    const std::string cut = m_spectra + "cut.mca";
    ASSERT_TRUE(testsupport::WriteFile(cut, bytes.substr(0, data + 200)));
    // The channel lines the cut keeps (the last one perhaps in part), of
    // those the file's GAIN line asks for.
    const std::string kept = bytes.substr(data + 10, 190);
    const long cutChannels = std::count(kept.begin(), kept.end(), '\n') + (kept.back() != '\n' ? 1 : 0);
    const std::size_t gainLine = bytes.find("GAIN - ");
    ASSERT_NE(gainLine, std::string::npos);
    const int fileChannels = 256 << std::stoi(bytes.substr(gainLine + 7));
    // Channel 0 holds more than a channel can; its line follows the marker.
    // (pivlar-msg shows the reply's quotes escaped.)
    const long channel0 = std::count(bytes.begin(), bytes.begin() + static_cast<long>(data), '\n') + 2;
    std::string big = bytes;
    big.replace(data + 10, big.find("\r\n", data + 10) - data - 10, "1e308");
    const std::string damaged = m_spectra + "damaged.mca";
    ASSERT_TRUE(testsupport::WriteFile(damaged, big));

    EXPECT_EQ(Tell(31, "cut"),
              Reply(100, "Can not open the file " + cut + ". Load file failure! The file ends after " +
                             std::to_string(cutChannels) + " of the " + std::to_string(fileChannels) +
                             " channels its GAIN line asks for. - CMD_OVIK_LOAD_SPECTRUM.") +
                  kResult1);
    EXPECT_EQ(Tell(31, "damaged"),
              Reply(100, "Can not open the file " + damaged + ". Load file failure! Line " + std::to_string(channel0) +
                             " (channel 0): \\\"1e308\\\" is more than a channel holds (4294967295). - "
                             "CMD_OVIK_LOAD_SPECTRUM.") +
                  kResult1);
    EXPECT_EQ(Ask(20, 2), Reply(20, "0") + kResult0) << "nothing was opened";
    EXPECT_EQ(Tell(31, "first"), kResult1);
    EXPECT_EQ(Ask(20, 2), Reply(20, "1") + kResult0);
    EXPECT_TRUE(m_app->Running());
}

// A script that saves on and on: each save is answered as done and its file
// is whole, also once 20 spectra are open (the live one and 19 saves) and
// the window opens no more of them.
TEST_F(AnalysisProgramPeer, EverySaveIsAnsweredAsDoneAlsoWithTwentySpectraOpen)
{
    for (int i = 1; i <= 22; ++i) {
        const std::string name = "save" + std::to_string(i);
        EXPECT_EQ(Tell(30, name.c_str()), kResult1) << name;
        EXPECT_TRUE(WholeSpectrumFile(testsupport::ReadFile(m_spectra + name + ".mca"))) << name;
    }
    EXPECT_TRUE(m_app->Running());
}

TEST_F(AnalysisProgramPeer, MisbehavingPeersCostOnlyTheirOwnConnection)
{
    MakeGroupOne();
    peertest::CheckMisbehavingPeers([] { return Ask(27, 0) == Reply(27, "2") + kResult0; }, 1, 5);
    EXPECT_TRUE(m_app->Running());
}

TEST_F(AnalysisProgramPeer, ASaveWithoutDescriptorsLeftSaysWhyAndKeepsTheOldFile)
{
    const std::string kept = m_spectra + "kept.mca";
    ASSERT_TRUE(testsupport::WriteFile(kept, "the old file\n"));
    // The peer's connection is the program's before its descriptors run out.
    auto peer = peertest::StartPeer({"hold", "OvikWindow", "30", "kept,Tag,Text"});
    const std::string before = peertest::WaitForLine(*peer, "ready");
    ASSERT_NE(before.find("reply 27 2\nresult 0\nready\n"), std::string::npos) << before;
    ASSERT_EQ(before.rfind("pid ", 0), 0u) << before;
    const long pid = std::stol(before.substr(4));

    rlimit own{};
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, nullptr, &own), 0);
    const int lowest = LowestFreeDescriptor(pid);
    ASSERT_GT(lowest, 2);
    rlimit exhausted = own;
    exhausted.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &exhausted, nullptr), 0);
    peer->write("go\n");
    const std::string after = peertest::WaitForLine(*peer, "result");
    // The descriptors come back before the peer leaves: the sanitizer's
    // type check, run as the program drops the closed connection, opens a
    // pipe of its own and reports a false fault where it cannot.
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &own, nullptr), 0);
    peer->write("done\n");
    EXPECT_TRUE(peer->waitForFinished(10000));

    EXPECT_NE(after.find("reply 100 " + std::string(std::strerror(EMFILE)) + " - CMD_OVIK_SAVE_SPECTRUM.\nresult 1\n"),
              std::string::npos)
        << after;
    EXPECT_EQ(testsupport::ReadFile(kept), "the old file\n");
    EXPECT_EQ(QDir(QString::fromStdString(m_spectra)).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("kept.mca")})
        << "nothing else was written";

    // With descriptors again the same save is made.
    EXPECT_EQ(Tell(30, "kept,Tag,Text"), kResult1);
    EXPECT_EQ(testsupport::ReadFile(kept).substr(0, 17), "<<OVIK SPECTRUM>>");
    EXPECT_TRUE(m_app->Running());
}
