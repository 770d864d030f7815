// The analysis-program interface over the real message endpoint: this test
// serves "OvikWindow" with the interface, and other processes (pivlar-msg,
// and fp_peer on the same frame code) ask and command it, also when they
// misbehave.
#include "tests/external/FpFixture.h"

#include "core/AppMessages.h"
#include "platform/Deferred.h"
#include "platform/LocalEndpoint.h"
#include "platform/MsgTarget.h"
#include "spectrum/SpectrumOpen.h"
#include "tests/external/MisbehavingPeers.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The main window as far as the interface goes: its two handlers, and a
// spectrum file it is told to open really opened (by the recording host).
class FpWindow : public platform::MsgTarget, public RecordingFpHost {
public:
    FpWindow() : m_fp(HubFpModel(), *this) {}

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_FP_QUERY)
            return m_fp.OnFpQuery(wParam, lParam);
        if (msg == WM_COPYDATA)
            return m_fp.OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return 0;
    }
    // Replies go back to the asking program.
    void SendFpReply(DWORD code, const std::string& text) override { IFpHost::SendFpReply(code, text); }

private:
    CFPCmdInterface m_fp;
};

class FpEndpointTest : public FpTestBase {
protected:
    void SetUp() override
    {
        FpTestBase::SetUp();
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(m_runtime.Path()));
        ::chmod(m_runtime.Path().c_str(), 0700);
        Profile().spectra_directory = m_spectra.Path();
        m_window = std::make_unique<FpWindow>();
        m_endpoint = std::make_unique<platform::LocalEndpoint>(
            "OvikWindow", m_window.get(), [](UINT msg, WPARAM) { return msg == WM_FP_QUERY || msg == WM_COPYDATA; });
        ASSERT_EQ(m_endpoint->Listen(), platform::LocalEndpoint::ListenResult::Listening);
    }
    void TearDown() override
    {
        m_endpoint.reset();
        m_window.reset();
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        FpTestBase::TearDown();
    }

    static testsupport::ProgramResult Msg(const QStringList& args)
    {
        return testsupport::RunProgram(QStringLiteral(PIVLAR_MSG_PATH), args, 15000);
    }
    static std::string Ask(long long query, long long option)
    {
        return Msg({"send", "--replies", "OvikWindow", "WM_USER+256", QString::number(query),
                    QString::number(option)})
            .out;
    }
    static std::string Tell(int command, const char* text)
    {
        QStringList args{"copydata", "--replies", "OvikWindow", QString::number(command)};
        if (text)
            args << QString::fromLatin1(text);
        return Msg(args).out;
    }
    static std::string Reply(int code, const std::string& text)
    {
        return "reply msg=0x004a wParam=0 dwData=" + std::to_string(code) + " data=\"" + text + "\\x00\"\n";
    }

    testsupport::TempDir m_runtime;
    testsupport::TempDir m_spectra;
    QByteArray m_savedRuntime;
    std::unique_ptr<FpWindow> m_window;
    std::unique_ptr<platform::LocalEndpoint> m_endpoint;
};

} // namespace

TEST_F(FpEndpointTest, QueriesAndCommandsFromAnotherProgram)
{
    MakeGroups(1, 6);
    struct Case {
        const char* what;
        std::function<std::string()> run;
        std::string out;
    };
    const std::string noS1Only = "Spectrum Group Mgmt Error - Parameters retrieved for S1 group only.";
    const Case cases[] = {
        {"fixed answer", [] { return Ask(27, 0); }, Reply(27, "2") + "result 0\n"},
        {"unknown query", [] { return Ask(0, 0); },
         Reply(100, "Error - Unknown command. Attempted command = 0") + "result 0\n"},
        {"option out of range", [] { return Ask(28, 5); },
         Reply(100, "Error - command option out of range. Attempted command = 28") + "result 0\n"},
        {"no DOTS group", [] { return Ask(1, 0); }, Reply(100, noS1Only) + "result 0\n"},
        {"clear, no answer", [] { return Ask(14, 1); }, "result 0\n"},
        {"reset, no answer", [] { return Ask(33, 0); }, "result 0\n"},
        {"spectrum data in", [] { return Tell(2, "1, 2;3,-4"); }, "result 1\n"},
        {"tag", [] { return Tell(29, "FromQalixWithALongTag"); }, "result 1\n"},
        {"capabilities", [] { return Tell(10, "321"); }, "result 1\n"},
        {"load a missing file", [] { return Tell(31, "nope"); },
         Reply(100, "File not found - CMD_OVIK_LOAD_SPECTRUM.") + "result 1\n"},
        {"empty block", [] { return Tell(13, nullptr); }, "result 0\n"},
        {"unknown command", [] { return Tell(7, "x"); }, "result 0\n"},
        {"calibration in", [] { return Tell(32, "2:keV:1:100,5.9;200,11.8;"); }, "result 1\n"},
        {"save", [] { return Tell(30, "run1,Saved"); }, "result 1\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), c.out) << c.what;

    // What the commands left, read back through queries.
    // (Group 1 was cleared before its first four channels were set.)
    const std::string data = Ask(2, 0);
    EXPECT_EQ(data.substr(0, 53), "reply msg=0x004a wParam=0 dwData=2 data=\"1,2,3,0,0,0,");
    const std::string fit = Ask(18, 0);
    const std::size_t quote = fit.find('"');
    ASSERT_NE(quote, std::string::npos) << fit;
    double a = 0, b = 0, c = 1;
    ASSERT_EQ(std::sscanf(fit.c_str() + quote + 1, "%lf,%lf,%lf", &a, &b, &c), 3) << fit;
    EXPECT_NEAR(a, 0.0, 1e-5);
    EXPECT_NEAR(b, 0.059, 1e-6);
    EXPECT_EQ(c, 0.0);
    EXPECT_EQ(List().m_apSpectra[1]->m_header.m_strTag, "FromQalixWit");
    EXPECT_EQ(m_window->capabilityText, "FP, KVD, Gauss");

    // The saved live spectrum was written and opened as one more spectrum.
    const std::string saved = m_spectra.File("run1.mca");
    struct stat st {};
    EXPECT_EQ(stat(saved.c_str(), &st), 0);
    EXPECT_EQ(m_window->opened, std::vector<std::string>{saved});
    ASSERT_EQ(List().m_nCount, 3);
    EXPECT_EQ(List().m_apSpectra[2]->m_header.m_strTag, "Saved");
    EXPECT_EQ(Ask(20, 2), Reply(20, "1") + "result 0\n");
}

// Another program opening a file cut short hears why at once, as for a
// file that is not there; no box waits on this side for someone to click
// it, and the program goes on answering.
TEST_F(FpEndpointTest, OpeningAFileCutShortRepliesWhyWithoutABox)
{
    MakeGroups(1, 6);
    const std::string whole = m_spectra.File("whole.mca");
    ASSERT_TRUE(List().m_apSpectra[1]->SaveToFile(whole));
    const std::string bytes = testsupport::ReadFile(whole);
    const std::string cut = m_spectra.File("cut.mca");
    ASSERT_TRUE(testsupport::WriteFile(cut, bytes.substr(0, bytes.size() / 2)));
    const int before = List().m_nCount;

    EXPECT_EQ(Tell(31, "cut"),
              Reply(100, "Can not open the file " + cut +
                             ". Load file failure! The file ends after 8800 of the 16384 channels its GAIN line asks "
                             "for. - CMD_OVIK_LOAD_SPECTRUM.") +
                  "result 1\n");
    EXPECT_TRUE(m_prompter.shown.empty()) << m_prompter.Texts().front();
    EXPECT_EQ(List().m_nCount, before);
    EXPECT_EQ(Ask(27, 0), Reply(27, "2") + "result 0\n");
    EXPECT_EQ(Tell(31, "whole"), "result 1\n");
    EXPECT_EQ(List().m_nCount, before + 1);
}

// Command 30 on the live spectrum of a device: the file is written once
// the device's configuration and status have come, and only then does the
// other program have its answer: the reason of a refusal first, then the
// result. The program serves others meanwhile.
TEST_F(FpEndpointTest, ASaveOfTheDevicesSpectrumRepliesItsFailureBeforeItsResult)
{
    MakeGroups(1);
    Profile().device_type = 6;
    const std::string block = "<<TQ4 CONFIGURATION>>\r\nMCAC=1024;\r\n<<TQ4 CONFIGURATION END>>\r\n";
    // The device answers a while after it is asked, naming the unit and the
    // channel count of the record its status came with.
    CDeviceFileBlock answer{block, 4711, 1024};
    int asked = 0;
    SpectrumHooks().readDeviceConfigurationForFile = [&](CDeviceFileWrite write) {
        ++asked;
        platform::CallAfter(200, [write, answer] { write(answer); });
    };
    // Another unit's block: the live spectrum's data are not its.
    const std::string out = Tell(30, "run7,Tag7");
    EXPECT_EQ(asked, 1);
    const std::string failure = "reply msg=0x004a wParam=0 dwData=100 data=\"The live spectrum was not saved:";
    EXPECT_EQ(out.rfind(failure, 0), 0u) << out;
    EXPECT_NE(out.find(" - CMD_OVIK_SAVE_SPECTRUM.\\x00\"\nresult 1\n"), std::string::npos) << out;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(m_spectra.File("run7.mca"))));
    EXPECT_TRUE(m_prompter.shown.empty()) << m_prompter.Texts().front();

    // A record that knows nothing of the unit yet names no other data:
    // written with the block, opened, and the result alone.
    answer = CDeviceFileBlock{block, 0, 0};
    EXPECT_EQ(Tell(30, "run8,Tag8"), "result 1\n");
    EXPECT_NE(testsupport::ReadFile(m_spectra.File("run8.mca")).find(block), std::string::npos);
    EXPECT_EQ(m_window->opened.back(), m_spectra.File("run8.mca"));
    SpectrumHooks().readDeviceConfigurationForFile = nullptr;
}

TEST_F(FpEndpointTest, MisbehavingPeersCostOnlyTheirOwnConnection)
{
    MakeGroups(2, 6);
    peertest::CheckMisbehavingPeers([] { return Ask(27, 0) == Reply(27, "2") + "result 0\n"; }, 2, 5);
    testsupport::PumpUntil([&] { return m_endpoint->Connections() == 0; }, 2000);
    EXPECT_EQ(m_endpoint->Connections(), 0);
}
