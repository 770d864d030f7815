#pragma once
// What the configuration window asks of the program's device session. The
// window never talks to a link itself: it asks for read-backs, whose replies
// the one read-back handler puts into the hub (strReadbackText, with
// bPendingConfigFull set as the sign that a reply arrived), and it hands the
// texts to send to the main window's send queue, which sends them one after
// the other's acknowledge and reads the standard settings back after each.
//
// Whoever runs the window gives it one: the main window's (CFrameCfgLink),
// or a test's.
#include "dppconfig/ConfigSend.h"
#include "platform/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

class ICfgDeviceLink {
public:
    virtual ~ICfgDeviceLink() = default;

    // The whole configuration read back into the hub's strReadbackText.
    virtual void RequestReadback() = 0;
    // The SCA settings read back into the hub's scaSettings.
    virtual void RequestScaReadback() = 0;
    // The settings queried by the hub's strPendingConfig ("KEY=?;" items)
    // read back into strReadbackText.
    virtual void RequestSettingReadback() = 0;
    // The parts to the device, in order.
    virtual void SendConfiguration(const std::vector<ConfigPart>& parts) = 0;
    // Parts handed over that the device has not answered yet.
    virtual bool SendPending() const = 0;
};

// The main window's side: the read-backs are messages to the window it names
// (WM_READBACK_CONFIGURATION and WM_READBACK_SCA sent, WM_READBACK_SETTING
// posted); sending goes to the send queue the main window gives.
class CFrameCfgLink : public ICfgDeviceLink {
public:
    using SendParts = std::function<void(const std::vector<ConfigPart>&)>;
    using Pending = std::function<bool()>;

    CFrameCfgLink(HWND frame, SendParts send, Pending pending);

    void RequestReadback() override;
    void RequestScaReadback() override;
    void RequestSettingReadback() override;
    void SendConfiguration(const std::vector<ConfigPart>& parts) override;
    bool SendPending() const override;

private:
    HWND m_hFrame;
    SendParts m_send;
    Pending m_pending;
};

// The plot's cursor position (in plot positions, 0..16383), when there is a
// plot to ask; the MCA page's "Cursor" button takes its channel from it.
using CfgPlotCursor = std::function<bool(double& position)>;
