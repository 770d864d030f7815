#pragma once
// The main window connecting through the real connection dialog: Connect
// (F2) answered by a test's choice in the dialog, with the choices for each
// link and what the window shows when connected or not.
#include "tests/app/DeviceFixture.h"
#include "tests/support/HubDeviceState.h"

#include "app/info/InfoRows.h"
#include "device/dialogs/SelectTQ4.h"
#include "platform/SerialPort.h"
#include "tests/support/DialogAnswerer.h"
#include "tests/support/NetNamespace.h"
#include "ui/controls/Label.h"

#include <QAbstractButton>
#include <QComboBox>

#include <cstring>
#include <functional>

namespace apptest {

inline std::string Dotted(std::uint32_t address)
{
    return platform::UdpAddressText(address);
}

// The label the info pane shows at a row ("" for none).
inline std::string InfoLabel(int row)
{
    for (const CInfoItem& item : CInfoRows::Build(CInfoRows::Gather(g_Data.acqSession)))
        if (item.row == row && item.column == InfoColumn::Label)
            return item.text;
    return std::string();
}

class ConnectingFrame : public DeviceFrame {
protected:
    void SetUp() override
    {
        DeviceFrame::SetUp();
        // A search goes to a loopback address of this test, never out as a
        // broadcast.
        ::setenv("PIVLAR_DISCOVERY_ADDR", (Dotted(testsupport::OwnLoopback(250)) + ":9").c_str(), 1);
    }
    void TearDown() override
    {
        DeviceFrame::TearDown();
        ::unsetenv("PIVLAR_DISCOVERY_ADDR");
    }

    // Connect (F2) with the dialog answered by choose; returns when the
    // whole connect sequence has run: the window's part, and what it asked
    // of the device once it is answered.
    void ConnectWith(const std::function<void(CSelectTQ4&)>& choose)
    {
        testsupport::DialogAnswerer<CSelectTQ4> answer(choose);
        Command(ID_MCA_CONNECT);
        EXPECT_EQ(answer.Answered(), 1);
        EXPECT_FALSE(Frame().m_bConnecting);
        Settle();
    }

    static void Click(CSelectTQ4& d, int id) { d.Controls().Get<QAbstractButton>(id)->click(); }
    static bool Found(CSelectTQ4& d, int link)
    {
        return testsupport::HubDevice().bLinkConnected[link] != 0 && d.FoundLabel(link).isVisibleTo(&d);
    }
    // The address and port typed into the dialog's edits.
    static void TypeAddress(CSelectTQ4& d, std::uint32_t address, int port)
    {
        std::uint8_t b[4];
        std::memcpy(b, &address, 4);
        const int edits[4] = {IDC_IP_OCTET1, IDC_IP_OCTET2, IDC_IP_OCTET3, IDC_IP_OCTET4};
        for (int i = 0; i < 4; ++i)
            d.Controls().SetText(edits[i], std::to_string(b[i]));
        d.Controls().SetText(IDC_IP_PORT, std::to_string(port));
    }
    // The device at address:port found by the Ethernet search (discovery
    // at discoveryPort of the same address), then Connect.
    static std::function<void(CSelectTQ4&)> OnEthernet(std::uint32_t address, int port, int discoveryPort)
    {
        return [=](CSelectTQ4& d) {
            ::setenv("PIVLAR_DISCOVERY_ADDR", (Dotted(address) + ":" + std::to_string(discoveryPort)).c_str(), 1);
            TypeAddress(d, address, port);
            Click(d, IDC_LINK_ETHERNET);
            ASSERT_TRUE(PumpUntil([&] { return Found(d, LINK_ETHERNET); }, 15000));
            Click(d, IDC_CONNECT);
        };
    }
    static std::function<void(CSelectTQ4&)> OnSerial(const std::string& path, const std::function<void()>& beforeConnect = {})
    {
        return [=](CSelectTQ4& d) {
            Click(d, IDC_LINK_RS232);
            auto* combo = d.Controls().Get<QComboBox>(IDC_COM_PORT_LIST);
            // Each entry carries its port number beside the text naming the device.
            const int index = combo->findData(platform::SerialPortNumber(path));
            ASSERT_GE(index, 0) << path << " is not in the port list";
            combo->setCurrentIndex(index);
            Click(d, IDC_OPEN_PORT);
            ASSERT_TRUE(PumpUntil([&] { return Found(d, LINK_RS232); }, 15000));
            if (beforeConnect)
                beforeConnect();
            Click(d, IDC_CONNECT);
        };
    }
    static void OnUsb(CSelectTQ4& d)
    {
        Click(d, IDC_LINK_USB);
        ASSERT_TRUE(Found(d, LINK_USB));
        Click(d, IDC_CONNECT);
    }

    void ExpectConnected(int link, const std::string& linkText)
    {
        EXPECT_EQ(testsupport::HubDevice().bConnected, 1);
        EXPECT_EQ(testsupport::HubDevice().nLinkType, link);
        EXPECT_EQ(testsupport::HubDevice().nConnState, 1 + 2 * link);
        EXPECT_EQ(Pane(2), linkText);
        EXPECT_EQ(g_Data.pProfile->CurrentInterface, link);
        EXPECT_NE(testsupport::HubDevice().deviceData.nSerialNumber, 0);
        EXPECT_EQ(State(), ACQ_STOPPED);
        EXPECT_EQ(ToolbarImage(CMainFrame::kRowConnect), Frame().ButtonState(CMainFrame::kRowConnect).ownImage);
    }
    void ExpectNotConnected()
    {
        EXPECT_EQ(testsupport::HubDevice().bConnected, 0);
        EXPECT_EQ(Pane(2), "Set Communications");
        EXPECT_EQ(State(), ACQ_DISCONNECTED);
        EXPECT_EQ(Pane(0), "Dpp device disconnected...");
        EXPECT_EQ(testsupport::HubDevice().nConnState, 2 * testsupport::HubDevice().nLinkType);
        EXPECT_EQ(ToolbarImage(CMainFrame::kRowConnect), Frame().ButtonState(CMainFrame::kRowConnect).companionImage);
    }
    int ToolbarImage(int row)
    {
        CToolBar& bar = Frame().ToolBar();
        return bar.GetImageIndex(bar.CommandToIndex(Frame().ButtonState(row).command));
    }
};

} // namespace apptest
