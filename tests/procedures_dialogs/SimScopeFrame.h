/*
 * Each request is built into a DPP packet and exchanged with the simulator synchronously in
 * Exchange, which classifies the reply and applies it before the call returns. Status replies fill
 * the data record and may fetch a waiting trace. Traces are copied and sent to the registered
 * scope window. Read-backs are parsed into the data record and handed to a ticket's waiter or a
 * pending callback. Posted configurations wait in m_pending until the message loop handles
 * kSendPosted, and read-back callbacks run later through PostCall. The frame installs the
 * simulator's USB backend while it lives, so it must not outlive the simulator it was given.
 */
#pragma once
// A small main window for the oscilloscope's tests against the simulated
// device: it talks to the simulator in this process over the program's USB
// link and packet classes, hands replies on as the main window does
// (status, traces, read-backs, acknowledges), sends posted configurations
// when its message loop gets to them, and runs the noise test's scope
// poll. Records and fakes that do not matter here come from the
// procedures' fakes.
#include "core/AppMessages.h"
#include "core/DeviceDataRecord.h"
#include "core/SProfile.h"
#include "device/Acq.h"
#include "device/DppPacketBuilder.h"
#include "device/DppPacketIo.h"
#include "device/DppProtocol.h"
#include "device/DppStatus.h"
#include "device/DppUsb.h"
#include "dppconfig/ReadbackHandler.h"
#include "dppconfig/ReadbackValues.h"
#include "platform/Clock.h"
#include "platform/Deferred.h"
#include "platform/MsgTarget.h"
#include "platform/UsbBackend.h"
#include "procedures/ProgramClock.h"
#include "procedures/dialogs/ScopeFrame.h"
#include "sim/Simulator.h"
#include "tests/procedures/ProcedureFakes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace scopesim {

// Private message that makes WindowProc send the pending configuration. It is posted rather than
// sent, so tests must pump the message loop before configsSent shows a posted text.
constexpr UINT kSendPosted = WM_USER + 305; // WM_SEND_CONFIGURATION

// Answers the oscilloscope dialog's calls to the main window. The procedure fakes supply the
// records that play no part here, and MsgTarget gives the frame a message queue for deferred
// sends.
class SimScopeFrame : public IScopeFrame,
                      public proctest::FakeControlRecords,
                      public proctest::FakeScopeRecords,
                      public platform::MsgTarget {
public:
    // The backend must be installed before Connect, because the link reaches the simulator through
    // it. connected is true only when Connect returns exactly 1, and every test asserts it before
    // going on.
    SimScopeFrame(sim::Simulator& device, CSProfile& profile, CDeviceDataRecord& data, CDppStatus& status)
        : FakeControlRecords(data, status), FakeScopeRecords(data), m_profile(profile)
    {
        platform::SetUsbBackend(&device.Usb());
        connected = m_link.Connect(0) == 1;
        InitDppParamTable(params);
    }
    // Closes the link before clearing the backend, because closing still goes through the
    // simulator's USB backend.
    ~SimScopeFrame() override
    {
        m_link.Close();
        platform::SetUsbBackend(nullptr);
    }
    // A copy would share the link and the global backend, and its destructor would close and clear
    // them under the original.
    SimScopeFrame(const SimScopeFrame&) = delete;
    SimScopeFrame& operator=(const SimScopeFrame&) = delete;

    // ---- the device ----
    bool IsConnected() const override { return connected; }
    // Taken from the acquiring flag, which only StartStopAcquisition changes. The device's own MCA
    // state is never read back into it.
    int AcqStatus() const override { return acquiring ? ACQ_ACQUIRING : ACQ_STOPPED; }
    // Fixed at 300 ms. Every exchange here is answered before it returns, so the window only
    // bounds callers that wait on the status.
    DWORD ReplyWindowMs() const override { return 300; }
    // A kind that BuildRequest does not turn into a packet (result other than 1) is dropped
    // silently: nothing is sent and no reply is applied.
    void SendRequest(int kind) override
    {
        std::vector<BYTE> packet(DPP_TX_PACKET_SIZE);
        if (CDppPacketBuilder().BuildRequest(packet.data(), kind) == 1)
            Exchange(packet.data());
    }
    // Configuration kinds go out under the configuration PID and every other kind goes out as a
    // read-back of the given queries. The text is carried in DATA with LEN set to its length.
    void SendTextRequest(int kind, const std::string& text) override
    {
        PACKET_OUT out;
        const DppPid pid = kind == REQ_CONFIG_TEXT || kind == REQ_CONFIG_TEXT_FILTERED ? PID_REQ_CONFIG_TEXT
                                                                                      : PID_REQ_READBACK;
        out.PID1 = pid.pid1;
        out.PID2 = pid.pid2;
        out.LEN = static_cast<WORD>(text.size());
        std::memcpy(out.DATA, text.data(), text.size());
        std::vector<BYTE> packet(DPP_TX_PACKET_SIZE);
        CDppPacketBuilder::BuildPacket(out, packet.data());
        Exchange(packet.data());
        // Recorded after the exchange, whether or not the device acknowledged it, so configsSent
        // lists what was sent, not what was taken.
        if (kind == REQ_CONFIG_TEXT || kind == REQ_CONFIG_TEXT_FILTERED)
            configsSent.push_back(text);
    }
    // Empties the pending text, so a kSendPosted that is already queued then sends nothing.
    void ClearPendingConfiguration() override { m_pending.clear(); }
    // A later post replaces the earlier text, so the message loop sends the latest text. The
    // second argument is ignored.
    void PostConfiguration(const std::string& text, bool) override
    {
        m_pending = text;
        PostMessage(kSendPosted);
    }
    // Asks for the full list of keys. The reply's values land in the data record through Exchange.
    void ReadBackConfiguration() override { SendRequest(REQ_READBACK_FULL); }
    // Both do nothing here: no single setting is queued, and TakeReadback always reports that no
    // read-back is waiting.
    void PostReadBackSetting(const std::string&) override {}
    bool TakeReadback(std::string&) const override { return false; }
    // The waiter is made before the request is sent, because the reply arrives inside the
    // synchronous exchange and must find it there. A new ticket replaces any earlier waiter that
    // never got a reply.
    CReadbackTicket AskReadbackTicket(int kind, bool) override
    {
        CReadbackTicket ticket = NewTicket();
        SendRequest(kind);
        return ticket;
    }
    // Same as above, but the device answers only the given queries, sent as a pending read-back.
    CReadbackTicket AskReadbackTicketOf(const std::string& queries, bool) override
    {
        CReadbackTicket ticket = NewTicket();
        SendTextRequest(REQ_READBACK_PENDING, queries);
        return ticket;
    }
    // The USB exchange is answered before it returns: the asker hears from
    // the message loop, after what was posted before.
    void AskReadback(int kind, bool, ReadbackDone done) override
    {
        // The answer state is reset before the send, so only a read-back reply to this request
        // fills m_answer. If the exchange fails or brings another kind of reply, the callback
        // hears NoneCame.
        m_answered = done;
        m_answer.clear();
        m_bAnswered = false;
        SendRequest(kind);
        Tell();
    }
    void AskReadbackOf(const std::string& queries, bool, ReadbackDone done) override
    {
        // Same sequence as AskReadback, but the request carries the asker's own queries.
        m_answered = done;
        m_answer.clear();
        m_bAnswered = false;
        SendTextRequest(REQ_READBACK_PENDING, queries);
        Tell();
    }
    // Every exchange is already finished when this is called, so posting only orders the work
    // after messages posted earlier, such as a pending kSendPosted.
    void WhenCarriedOut(std::function<void()> then) override { platform::PostCall(std::move(then)); }
    // The flag follows the request whether or not the device acknowledged it; stop true disables
    // the MCA.
    void StartStopAcquisition(bool stop) override
    {
        SendRequest(stop ? REQ_DISABLE_MCA : REQ_ENABLE_MCA);
        acquiring = !stop;
    }
    // Passes the current state as the stop flag: an acquiring frame stops, and a stopped one
    // starts.
    void ToggleAcquisition() override { StartStopAcquisition(acquiring); }
    // Neither clear touches the device, so counts and accumulation time go on.
    void Clear() override {}
    void ClearRunningAcquisition() override {}
    // Both only ask for the status, which refreshes the fast count and accumulation time in the
    // data record; no spectrum is read.
    void UpdateDataFromMca() override { SendRequest(REQ_STATUS); }
    void ReadFinalSpectrum() override { SendRequest(REQ_STATUS); }

    // On kSendPosted the pending text goes out filtered, and a standard read-back follows so the
    // data record shows what the device holds. The text is kept afterwards. Every other message
    // goes to MsgTarget.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == kSendPosted) {
            if (!m_pending.empty()) {
                SendTextRequest(REQ_CONFIG_TEXT_FILTERED, m_pending);
                SendRequest(REQ_READBACK_STANDARD);
            }
            return 0;
        }
        return MsgTarget::WindowProc(msg, wParam, lParam);
    }

    // ---- the scope ----
    DppParamTable Params() override { return params; }
    // Always false here, so the dialog never uses a loaded configuration or the 80 MHz clock.
    bool ConfigLoaded() override { return false; }
    bool Config80MHz() override { return false; }
    const std::uint8_t* ScopeTrace() override { return trace.data(); }
    void SetScopeWindow(HWND w) override { window = w; }
    // Arming only sends the request. The trace is fetched later, when a status reply shows
    // ScopeDataReady.
    void ArmScopeTrigger() override { SendRequest(REQ_ARM_SCOPE_TRIGGER); }
    // Does nothing without a link, a registered window and an active noise test, so polls counts
    // only polls that reached the device. ackSeen is cleared first, so after the call it tells
    // whether the device answered with an acknowledge. The aux-output trigger fires the scope, and
    // the re-arm read brings the trace to the window before PollScope returns.
    void PollScope() override
    {
        if (!connected || !window || !noiseActive)
            return;
        ++polls;
        ackSeen = false;
        SendRequest(REQ_AUX_SCOPE_TRIGGER);
        SendRequest(REQ_SCOPE_DATA_REARM);
    }
    bool NoiseTestActive() override { return noiseActive; }
    void SetNoiseTestActive(bool on) override { noiseActive = on; }
    CNoiseCalibration ActiveCalibration() override { return calibration; }
    void ShowHelp(int) override {}

    // Filled by InitDppParamTable in the constructor.
    std::array<CDppParamInfo, 100> params;
    // Last trace copied from a scope reply. The window reads it through ScopeTrace while handling
    // WM_SCOPE_DATA.
    std::array<std::uint8_t, 2048> trace{};
    HWND window = nullptr;
    bool connected = false;
    bool acquiring = false;
    bool noiseActive = false;
    bool ackSeen = false;
    // The first value is the eV per channel the noise tests multiply by. The tests replace the
    // whole value before starting the noise test.
    CNoiseCalibration calibration{10.0, true, 8192};
    int polls = 0;
    // Counts scope replies long enough to be taken as a trace, whether or not a window was
    // registered.
    int traces = 0;
    std::vector<std::string> configsSent;

private:
    // Nothing happens when the USB send fails or the reply does not check out as RX_OK; the caller
    // is not told either way.
    void Exchange(const BYTE* packet)
    {
        std::vector<BYTE> rx(DPP_RX_BUFFER_SIZE);
        if (!m_io.SendUsb(packet, m_link, rx.data()))
            return;
        PACKET_IN in;
        CDppProtocol::CheckPacket(rx.data(), static_cast<std::size_t>(m_io.m_nUsbReceived), &in);
        if (in.STATUS != RX_OK)
            return;
        switch (CDppProtocol::ClassifyReply(in.PID1, in.PID2)) {
        // The status is decoded only when SetRawStatus takes it. Fast count and accumulation time
        // go into the data record, where the noise test's rate check reads the count.
        case RPL_STATUS:
            if (CDppStatus::SetRawStatus(in, 0, &m_status)) {
                CDppStatus::DecodeStatus(&m_status);
                m_data.dFastCount = m_status.FastCount;
                m_data.dAccumulationTime = m_status.AccumulationTime;
                // The local flag is cleared first so the same status does not fetch twice. The
                // fetch is a nested exchange that completes inside this one, and the profile's
                // ScopeAutoReArm chooses between the re-arm read and the plain read.
                if (window && m_status.ScopeDataReady) {
                    m_status.ScopeDataReady = 0;
                    SendRequest(m_profile.ScopeAutoReArm ? REQ_SCOPE_DATA_REARM : REQ_SCOPE_DATA);
                }
            }
            break;
        case RPL_SCOPE_DATA:
        case RPL_SCOPE_DATA_REARM:
            // A reply shorter than a full trace of 2048 bytes is dropped without counting.
            if (in.LEN >= trace.size()) {
                std::memcpy(trace.data(), in.DATA, trace.size());
                ++traces;
                if (window)
                    ::SendMessage(window, WM_SCOPE_DATA, 0, in.PID2 == PID_RPL_SCOPE_DATA_REARM.pid2 ? 1 : 0);
            }
            break;
        case RPL_CONFIG_READBACK: {
            std::string text;
            // Zero bytes are skipped so padding does not end up in the text.
            for (int i = 0; i < in.LEN; ++i)
                if (in.DATA[i])
                    text += static_cast<char>(in.DATA[i]);
            // The values are parsed for the profile's device type. The waiter is then taken out
            // and answered once, and a pending AskReadback callback also gets the text, so one
            // reply can serve both.
            ParseReadbackValues(m_data, text, m_profile.device_type, nullptr);
            if (const auto waiter = std::exchange(m_waiter, nullptr))
                waiter->Answered(text);
            if (m_answered) {
                m_answer = text;
                m_bAnswered = true;
            }
            break;
        }
        // Other replies, such as spectra, are ignored.
        case RPL_ACK: ackSeen = true; break;
        default: break;
        }
    }

    void Tell()
    {
        // The callback is taken out now, so the next ask can set its own. The result and text are
        // captured at post time, and the callback runs later from the message loop.
        platform::PostCall([done = std::exchange(m_answered, nullptr), answered = m_bAnswered, text = m_answer] {
            if (done)
                done(answered ? CReadbackAnswer::Came(text) : CReadbackAnswer::NoneCame());
        });
    }

    // Shared with the tests, so the ScopeAutoReArm setting and the device type can be changed
    // between exchanges.
    CSProfile& m_profile;
    // The asker of the read-back under way and its answer.
    ReadbackDone m_answered;
    std::string m_answer;
    bool m_bAnswered = false;
    CDppUsb m_link;
    // m_nUsbReceived holds the length of the last reply. Exchange checks only that many bytes.
    CDppPacketIo m_io;
    // The last posted configuration. An empty value means there is nothing to send.
    std::string m_pending;
    // The requester's read-back, for the next read-back reply.
    std::shared_ptr<CReadbackWaiter> m_waiter;
    // Every ticket gets a fresh waiter, so a reply answers only the most recent ticket.
    CReadbackTicket NewTicket()
    {
        m_waiter = std::make_shared<CReadbackWaiter>();
        return CReadbackTicket(m_waiter);
    }
};

} // namespace scopesim
