#pragma once
// What the configuration window asks of the program's device session. The
// window never talks to a link itself: it asks for read-backs, whose replies
// the one read-back handler takes for it (the session then has their text
// and the sign that one came), and it hands the texts to send to the
// session's send queue, which sends them one after the other's acknowledge
// and reads the standard settings back after each.
//
// Whoever runs the window gives it one: the session's (CSessionCfgLink), or
// a test's.
#include "device/ReadbackTicket.h"
#include "dppconfig/ConfigSend.h"

#include <functional>
#include <string>
#include <vector>

class IDeviceConfiguration;

class ICfgDeviceLink {
public:
    virtual ~ICfgDeviceLink() = default;

    // The whole configuration read back into the session's read-back text.
    virtual void RequestReadback() = 0;
    // The SCA settings read back into the hub's scaSettings.
    virtual void RequestScaReadback() = 0;
    // The settings queries asks for ("KEY=?;" items) read back into
    // strReadbackText.
    virtual void RequestSettingReadback(const std::string& queries) = 0;
    // The same asked now, with a ticket that waits for this request's own
    // answer (its raw text) and says when none came.
    virtual CReadbackTicket AskSettingReadback(const std::string& queries) = 0;
    // Forgets a configuration text not sent yet and a read-back reply taken
    // before.
    virtual void ClearPendingConfiguration() = 0;
    // True, with the reply's text, once a read-back reply has been taken
    // since ClearPendingConfiguration.
    virtual bool TakeReadback(std::string& text) const = 0;
    // The parts to the device, in order; answered hears how the device
    // answered each.
    virtual void SendConfiguration(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered = {}) = 0;
    // Parts handed over that the device has not answered yet.
    virtual bool SendPending() const = 0;
    // How long the device's replies are waited for now.
    virtual int ReplyWindowMs() const = 0;
};

// The program's side: every request is a call on the device session.
class CSessionCfgLink : public ICfgDeviceLink {
public:
    explicit CSessionCfgLink(IDeviceConfiguration& session);

    void RequestReadback() override;
    void RequestScaReadback() override;
    void RequestSettingReadback(const std::string& queries) override;
    CReadbackTicket AskSettingReadback(const std::string& queries) override;
    void ClearPendingConfiguration() override;
    bool TakeReadback(std::string& text) const override;
    void SendConfiguration(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered = {}) override;
    bool SendPending() const override;
    int ReplyWindowMs() const override;

private:
    IDeviceConfiguration& m_session;
};

// The plot's cursor position (in plot positions, 0..16383), when there is a
// plot to ask; the MCA page's "Cursor" button takes its channel from it.
using CfgPlotCursor = std::function<bool(double& position)>;
