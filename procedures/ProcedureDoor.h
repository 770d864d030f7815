#pragma once
// A procedure's own door to the device: the session's part for procedures,
// passed through, with two things added. It keeps what the procedure sent
// that changes what the device holds (a configuration, the fast
// threshold's tuning, the next sample) since the device was last found as
// the procedure left it: when the device turns out to have been restarted,
// or another unit answers, that is what may be on it unseen, and the
// procedure's end says so. And once shut (the device lost, restarted, or
// found holding settings of another's), nothing that changes the device (a
// start, a stop and Delete Data among it) goes through it any more;
// questions (a status, a read-back) still do.
//
// UI thread only.
#include "device/IDeviceSession.h"

#include <string>
#include <vector>

class CRunningProcedures;

class CProcedureDoor : public IDeviceControl {
public:
    explicit CProcedureDoor(IDeviceControl& device) : m_device(device) {}

    // A new run of the procedure: open, nothing kept.
    void Open();
    // Nothing that changes the device goes from here on.
    void Shut() { m_bShut = true; }
    bool IsShut() const { return m_bShut; }
    // The device was found as the procedure left it: what went before
    // reached it.
    void Confirmed() { m_sent.clear(); }
    // What went since then, in the operator's words ("THSL=1.50;", "the
    // tuning of its fast threshold", ...), in the order it went.
    const std::vector<std::string>& SentSinceConfirmed() const { return m_sent; }
    // Those words joined ("MCAS=FAST;MCAC=1024;, the tuning of its fast
    // threshold").
    static std::string Joined(const std::vector<std::string>& sent);
    // While its procedure is under way, the owner of the procedures keeps
    // what goes through this door in the doors of those it runs inside as
    // well, so that their ends tell all that went to the device (null: it
    // is not under way).
    void SetOwner(CRunningProcedures* owner) { m_owner = owner; }
    // What went through the door of a procedure this one holds.
    void Keep(const std::string& what) { m_sent.push_back(what); }

    // ---- IDeviceControl ----
    bool IsConnected() const override { return m_device.IsConnected(); }
    int AcqStatus() const override { return m_device.AcqStatus(); }
    bool DeviceNotResponding() const override { return m_device.DeviceNotResponding(); }
    bool DeviceSilent() const override { return m_device.DeviceSilent(); }
    DWORD ReplyWindowMs() const override { return m_device.ReplyWindowMs(); }
    void ToggleAcquisition() override;
    void StartStopAcquisition(bool stop) override;
    void Clear() override;
    void ClearRunningAcquisition() override;
    void UpdateDataFromMca() override { m_device.UpdateDataFromMca(); }
    void ReadFinalSpectrum() override { m_device.ReadFinalSpectrum(); }
    void SendRequest(int kind) override;
    void SendTextRequest(int kind, const std::string& text) override;
    void PostConfiguration(const std::string& commands, bool full) override;
    void ClearPendingConfiguration() override { m_device.ClearPendingConfiguration(); }
    void ReadBackConfiguration() override { m_device.ReadBackConfiguration(); }
    void PostReadBackSetting(const std::string& queries) override { m_device.PostReadBackSetting(queries); }
    bool TakeReadback(std::string& text) const override { return m_device.TakeReadback(text); }
    CReadbackTicket AskReadbackTicket(int kind, bool takeValues) override
    {
        return m_device.AskReadbackTicket(kind, takeValues);
    }
    CReadbackTicket AskReadbackTicketOf(const std::string& queries, bool takeValues) override
    {
        return m_device.AskReadbackTicketOf(queries, takeValues);
    }
    void AskReadback(int kind, bool takeValues, ReadbackDone done) override
    {
        m_device.AskReadback(kind, takeValues, std::move(done));
    }
    void AskReadbackOf(const std::string& queries, bool takeValues, ReadbackDone done) override
    {
        m_device.AskReadbackOf(queries, takeValues, std::move(done));
    }
    void WhenCarriedOut(std::function<void()> then) override { m_device.WhenCarriedOut(std::move(then)); }
    // What the program keeps of the device's state, not the device itself.
    void SetSlowThreshold(double percent, BYTE step) override { m_device.SetSlowThreshold(percent, step); }
    void SetDeltaMode(bool on) override { m_device.SetDeltaMode(on); }
    void MarkFastThresholdPending() override { m_device.MarkFastThresholdPending(); }
    void SetAscEnabled(bool enabled) override { m_device.SetAscEnabled(enabled); }

private:
    // Whether a change may go; it is kept when it does.
    bool Goes(const std::string& what);

    IDeviceControl& m_device;
    CRunningProcedures* m_owner = nullptr;
    bool m_bShut = false;
    std::vector<std::string> m_sent;
};
