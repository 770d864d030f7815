// The configuration window on the program's own device session, as DPP Setup
// opens it, against a simulated device over UDP on loopback: a read-back the
// device answers with an error acknowledge in place of the configuration.
#include "CfgWindowFixture.h"
#include "tests/support/HubDeviceState.h"

#include "device/LinkTypes.h"
#include "sim/FaultPlan.h"
#include "ui/dialogs/WaitDlg.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

using namespace cfgpagestest;

namespace {

class WindowSessionTest : public CfgWindowTest {
protected:
    void TearDown() override
    {
        m_window.reset();
        g_Data.acqSession.CloseAllLinks();
        m_sessionLink.reset();
        CfgWindowTest::TearDown();
    }

    // A device of the model connected to the hub's session as the
    // connection dialog leaves it, its first status in; the window is then
    // opened on the session.
    void ConnectSession(int model)
    {
        StartDevice(model);
        CDeviceState& s = testsupport::HubDevice();
        s.socketLink.m_nDeviceAddress = m_address;
        s.socketLink.m_nDevicePort = m_device->Udp(0)->Port();
        s.nLinkType = LINK_ETHERNET;
        s.bLinkConnected[LINK_ETHERNET] = 1;
        CAcqSession& session = g_Data.acqSession;
        session.ConnectChosenLink();
        ASSERT_TRUE(session.IsConnected());
        ASSERT_TRUE(PumpUntil([&] { return session.DeviceData().nSerialNumber != 0 && session.QueueIdle(); }, 15000))
            << "no status came";
        m_sessionLink = std::make_unique<CSessionCfgLink>(session);
        m_windowLink = m_sessionLink.get();
    }
    void Refuse(const std::string& plan)
    {
        sim::FaultPlan faults;
        std::string error;
        ASSERT_TRUE(sim::FaultPlan::Parse(plan, faults, error)) << error;
        m_device->Faults() = faults;
    }
    static bool Busy()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<cWaitDlg*>(w) && w->isVisible())
                return true;
        return false;
    }

    std::unique_ptr<CSessionCfgLink> m_sessionLink;
};

} // namespace

// The request reached the device damaged: it is asked again, as a lost one
// is, until it comes whole or the asks run out; one the device refused is
// not asked again. A read-back that got no configuration says so, naming
// what the device said, ends its busy indicator and leaves the window
// usable: files open, and a command sent reads the device again.
TEST_F(WindowSessionTest, AReadBackAnsweredByAnErrorAcknowledgeEndsAndSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(ConnectSession(MODEL_TQ4));
    // asks: how many reached the device (-1: several, more than a device
    // that says so three times and then answers needs).
    const struct {
        const char* fault;
        int asks;
        bool loaded;
        const char* told; // "" nothing
    } cases[] = {
        {"refuse@READBACK=1:checksum", 2, true, ""},
        {"refuse@READBACK=3:checksum", 4, true, ""},
        {"refuse@READBACK=1000:checksum", -1, false,
         "The device's configuration was not read back: the device did not answer it, saying the request reached it "
         "damaged (DPP error: Checksum Error)."},
        {"refuse@READBACK=1000:length", -1, false,
         "The device's configuration was not read back: the device did not answer it, saying the request reached it "
         "damaged (DPP error: Length Error)."},
        {"refuse@READBACK=1:unknown", 1, false,
         "The device's configuration was not read back: the device refused the request (DPP error: Unrecognized "
         "Command)."},
        {"refuse@READBACK=1:parameter", 1, false,
         "The device's configuration was not read back: the device refused the request (DPP error: Bad Parameter)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        m_prompter.shown.clear();
        g_Data.configLoaded = 0;
        ASSERT_NO_FATAL_FAILURE(Refuse(c.fault));
        const int readbacks = Requests("REQ_READBACK");
        Open();
        ui::CControlMap& file = Window().m_filePage.Controls();
        ASSERT_TRUE(PumpUntil([&] { return file.IsEnabled(IDC_FILE_OPEN); }, 30000)) << "the read-back never ended";
        ASSERT_TRUE(PumpUntil([&] { return !Busy(); }, 5000)) << "the busy indicator stays";
        if (c.asks < 0)
            EXPECT_GT(Requests("REQ_READBACK") - readbacks, 4);
        else
            EXPECT_EQ(Requests("REQ_READBACK") - readbacks, c.asks);
        EXPECT_EQ(g_Data.configLoaded, c.loaded ? 1 : 0);
        EXPECT_TRUE(Window().isVisible());
        if (c.loaded) {
            EXPECT_TRUE(m_prompter.shown.empty()) << m_prompter.Texts()[0];
            EXPECT_EQ(file.GetText(IDC_FILE_CONFIG_NAME), "Hardware Configuration");
            EXPECT_TRUE(ButtonEnabled(PAGE_MCA));
            m_window.reset();
            continue;
        }
        ASSERT_EQ(m_prompter.Texts(), std::vector<std::string>{c.told});
        EXPECT_FALSE(ButtonEnabled(PAGE_MCA)) << "nothing was read to edit";
        EXPECT_TRUE(file.IsEnabled(IDC_FILE_SAVE));
        EXPECT_TRUE(file.IsEnabled(IDC_FILE_SEND_COMMAND));

        // The device answers again: a command sent (none typed) reads it.
        ASSERT_NO_FATAL_FAILURE(Refuse(""));
        m_prompter.shown.clear();
        QTest::mouseClick(file.Get<QAbstractButton>(IDC_FILE_SEND_COMMAND), Qt::LeftButton);
        ASSERT_TRUE(PumpUntil([] { return g_Data.configLoaded != 0; }, 30000));
        EXPECT_EQ(file.GetText(IDC_FILE_CONFIG_NAME), "Hardware Configuration");
        EXPECT_TRUE(ButtonEnabled(PAGE_MCA));
        EXPECT_TRUE(m_prompter.shown.empty()) << m_prompter.Texts()[0];
        m_window.reset();
    }
}

// Read COMMAND Setting answered by an error acknowledge says what the device
// said, and leaves no earlier answer shown.
TEST_F(WindowSessionTest, ReadCommandSettingRefusedSaysWhatTheDeviceSaid)
{
    ASSERT_NO_FATAL_FAILURE(ConnectSession(MODEL_TQ4));
    Open();
    ASSERT_TRUE(PumpUntil([] { return g_Data.configLoaded != 0; }, 15000));
    ui::CControlMap& file = Window().m_filePage.Controls();
    auto read = [&](const std::string& typed) {
        file.Get<QPlainTextEdit>(IDC_FILE_COMMAND_EDIT)->setPlainText(QString::fromStdString(typed));
        QTest::mouseClick(file.Get<QAbstractButton>(IDC_FILE_READ_COMMAND), Qt::LeftButton);
        return PumpUntil([&] { return file.IsEnabled(IDC_FILE_READ_COMMAND); }, 30000);
    };
    ASSERT_TRUE(read("TPEA=?;"));
    ASSERT_TRUE(file.IsShown(IDC_FILE_COMMAND_ANSWER));
    const struct {
        const char* fault;
        const char* told;
    } cases[] = {
        {"refuse@READBACK=1:parameter", "The device refused the read-back of TPEA=?; (DPP error: Bad Parameter)."},
        // Asked again, as a lost one is, until the asks run out.
        {"refuse@READBACK=1000:checksum",
         "The device did not answer the read-back of TPEA=?;: DPP error: Checksum Error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(read("TPEA=?;"));
        ASSERT_TRUE(file.IsShown(IDC_FILE_COMMAND_ANSWER));
        m_prompter.shown.clear();
        ASSERT_NO_FATAL_FAILURE(Refuse(c.fault));
        ASSERT_TRUE(read("TPEA=?;"));
        EXPECT_FALSE(file.IsShown(IDC_FILE_COMMAND_ANSWER));
        EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{c.told});
        ASSERT_NO_FATAL_FAILURE(Refuse(""));
    }
}
