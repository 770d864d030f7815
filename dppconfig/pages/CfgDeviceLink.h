#pragma once
// What the configuration window asks of the program's device session. The
// window never talks to a link itself: it asks for read-backs, each heard by
// a callback with its own answer, and it hands the texts to send to the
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

    // Hears, from the program's message loop, how this request ended: its
    // own answer with its raw text, lost, or refused by the device (no
    // device connected: nothing is asked, and it hears that it is lost).
    using ReadbackAnswer = std::function<void(const CReadbackAnswer& answer)>;
    // The whole configuration read back (the device record's values
    // refreshed from it too).
    virtual void AskConfiguration(ReadbackAnswer answer) = 0;
    // The SCA settings read back.
    virtual void AskScaSettings(ReadbackAnswer answer) = 0;
    // The settings queries asks for ("KEY=?;" items) read back.
    virtual void AskSettings(const std::string& queries, ReadbackAnswer answer) = 0;
    // Forgets a configuration text not sent yet.
    virtual void ClearPendingConfiguration() = 0;
    // The parts to the device, in order; answered hears how the device
    // answered each.
    virtual void SendConfiguration(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered = {}) = 0;
    // then runs, from the program's message loop, once the device has
    // carried out everything asked of it before (the parts handed over and
    // their read-backs included).
    virtual void WhenCarriedOut(std::function<void()> then) = 0;
};

// The program's side: every request is a call on the device session.
class CSessionCfgLink : public ICfgDeviceLink {
public:
    explicit CSessionCfgLink(IDeviceConfiguration& session);

    void AskConfiguration(ReadbackAnswer answer) override;
    void AskScaSettings(ReadbackAnswer answer) override;
    void AskSettings(const std::string& queries, ReadbackAnswer answer) override;
    void ClearPendingConfiguration() override;
    void SendConfiguration(const std::vector<ConfigPart>& parts, ConfigPartAnswer answered = {}) override;
    void WhenCarriedOut(std::function<void()> then) override;

private:
    IDeviceConfiguration& m_session;
};

// The plot's cursor position (in plot positions, 0..16383), when there is a
// plot to ask; the MCA page's "Cursor" button takes its channel from it.
using CfgPlotCursor = std::function<bool(double& position)>;
