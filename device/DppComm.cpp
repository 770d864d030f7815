#include "device/DppComm.h"

#include "core/AppMessages.h"
#include "platform/MsgTarget.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The error text was formatted into a fixed buffer of this size.
constexpr std::size_t kErrorTextBuffer = 200;

// Names of the set-up steps as the operator knows them from the port
// settings they stand for.
const char* StepName(platform::SerialStep step)
{
    switch (step) {
    case platform::SerialStep::GetState: return "GetCommState()";
    case platform::SerialStep::SetState: return "SetCommState()";
    // The modem lines are part of the port state that is written.
    case platform::SerialStep::ModemLines: return "SetCommState()";
    case platform::SerialStep::Purge: return "PurgeComm()";
    default: return "";
    }
}

} // namespace

CDppComm::CDppComm() = default;

CDppComm::~CDppComm()
{
    m_bStopping = true;
    m_port.Close();
    m_bActive = 0;
}

std::string CDppComm::FormatErrorText(const char* stepName, int error)
{
    char text[kErrorTextBuffer];
    std::snprintf(text, sizeof text, "DppComm %s Error: \n%s\n", stepName, std::strerror(error));
    return text;
}

void CDppComm::ReportError(const char* stepName, int error) const
{
    if (m_report)
        m_report(FormatErrorText(stepName, error));
}

int CDppComm::OpenPort(HWND owner, int portNumber, int baud, char parity, int dataBits, int stopBits,
                       DWORD eventMask, DWORD txBufferSize)
{
    // Stop the reader and close the old port: nothing read on it may reach
    // the new owner.
    m_bStopping = true;
    m_port.Close();
    m_bActive = 0;
    m_bStopping = false;

    m_hOwner = owner;
    m_txBuffer.assign(txBufferSize, 0);
    m_dwTxBufferSize = txBufferSize;
    m_dwEventMask = eventMask;

    const std::string path = platform::SerialPortPath(portNumber);
    if (path.empty()) {
        m_nPortNumber = 0;
        return 0;
    }

    char settingsText[64];
    std::snprintf(settingsText, sizeof settingsText, "baud=%d parity=%c data=%d stop=%d", baud, parity, dataBits,
                  stopBits);
    platform::SerialSettings settings;
    const bool built = platform::BuildSerialSettings(settingsText, settings);

    // Opened with the defaults when the text is refused, so that a port
    // that is absent or in use still fails silently, as it would without
    // the bad settings.
    const platform::SerialOpenResult result = m_port.Open(path, built ? settings : platform::SerialSettings{});
    if (!result) {
        m_nPortNumber = 0;
        if (result.step == platform::SerialStep::Open || result.step == platform::SerialStep::Exclusive)
            return 0;
        ReportError(StepName(result.step), result.error);
        return 0;
    }
    if (!built) {
        m_port.Close();
        m_nPortNumber = 0;
        ReportError("BuildCommDCB()", EINVAL);
        return 0;
    }
    m_portState = settings;
    m_nPortNumber = portNumber;
    return 1;
}

int CDppComm::StartReaderThread()
{
    const bool started = m_port.StartReader([this](BYTE byte) { OnByte(byte); },
                                            [this](platform::SerialEnd how, int error) { OnEnd(how, error); });
    m_bActive = started ? 1 : 0;
    return m_bActive;
}

void CDppComm::OnByte(BYTE byte)
{
    if (m_bStopping)
        return;
    ::SendMessage(m_hOwner, WM_SERIAL_DATA, byte, 1);
}

void CDppComm::OnEnd(platform::SerialEnd how, int error)
{
    if (m_bStopping)
        return;
    // The reader has ended for good: a dead line is not kept open (another
    // program may want the port, and nothing more is written into it), and
    // the owner hears of it once, after this handler has returned.
    char name[64];
    std::snprintf(name, sizeof name, "COM%d", m_nPortNumber);
    m_strLostPort = name;
    if (!m_port.Path().empty())
        m_strLostPort += " (" + m_port.Path() + ")";
    m_bStopping = true;
    m_port.Close();
    m_bActive = 0;
    m_bStopping = false;
    ::PostMessage(m_hOwner, WM_SERIAL_LINK_LOST, static_cast<WPARAM>(how), static_cast<LPARAM>(error));
}

void CDppComm::WriteToPort(const BYTE* bytes, int count)
{
    if (m_bStopping || !m_port.IsOpen() || count <= 0 || !bytes)
        return;
    if (static_cast<std::size_t>(count) > m_txBuffer.size())
        return;
    std::memset(m_txBuffer.data(), 0, static_cast<std::size_t>(count));
    std::memcpy(m_txBuffer.data(), bytes, static_cast<std::size_t>(count));
    // Whatever came in and was not yet handed over belongs to an earlier
    // exchange. What is still queued to go out stays: a request sent just
    // before this one (a start followed by a read-back) must reach the
    // device too.
    m_port.FlushInput();
    m_port.Write(m_txBuffer.data(), static_cast<std::size_t>(count));
}

int CDppComm::ClosePort()
{
    m_bStopping = true;
    m_port.Close();
    m_bActive = 0;
    m_bStopping = false;
    return 1;
}
