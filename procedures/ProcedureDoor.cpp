#include "procedures/ProcedureDoor.h"

#include "device/Acq.h"
#include "device/DppConstants.h"
#include "procedures/RunningProcedures.h"

namespace {

// A request that changes what the device holds, as the operator reads it;
// "" for a question, or for a start, a stop or a clear.
std::string ChangeOf(int kind)
{
    switch (kind) {
    case REQ_TUNE_FAST_THRESHOLD: return "the tuning of its fast threshold";
    case REQ_AUX_NEXT_SAMPLE: return "the request for the next sample";
    case REQ_ARM_SCOPE_TRIGGER: return "the arming of its scope trigger";
    case REQ_WRITE_MISC_DATA: return "its notes";
    case REQ_RAW_PACKET: return "a raw packet";
    default: return std::string();
    }
}

} // namespace

void CProcedureDoor::Open()
{
    m_bShut = false;
    m_sent.clear();
}

std::string CProcedureDoor::Joined(const std::vector<std::string>& sent)
{
    std::string text;
    for (const std::string& what : sent)
        text += (text.empty() ? "" : ", ") + what;
    return text;
}

bool CProcedureDoor::Goes(const std::string& what)
{
    if (m_bShut)
        return false;
    // A start, a stop or a clear leaves nothing on a unit that restarts
    // after it (it comes back stopped, with nothing counted): what may be
    // on it is what changes its settings.
    if (what.empty())
        return true;
    m_sent.push_back(what);
    if (m_owner)
        m_owner->KeptBy(*this, what);
    return true;
}

void CProcedureDoor::ToggleAcquisition()
{
    if (Goes(std::string()))
        m_device.ToggleAcquisition();
}

void CProcedureDoor::StartStopAcquisition(bool stop)
{
    if (Goes(std::string()))
        m_device.StartStopAcquisition(stop);
}

void CProcedureDoor::Clear()
{
    if (Goes(std::string()))
        m_device.Clear();
}

void CProcedureDoor::ClearRunningAcquisition()
{
    if (Goes(std::string()))
        m_device.ClearRunningAcquisition();
}

void CProcedureDoor::SendRequest(int kind)
{
    const bool changes = kind == REQ_ENABLE_MCA || kind == REQ_DISABLE_MCA || kind == REQ_SPECTRUM_STATUS_CLEAR;
    const std::string change = ChangeOf(kind);
    if ((change.empty() && !changes) || Goes(change))
        m_device.SendRequest(kind);
}

void CProcedureDoor::SendTextRequest(int kind, const std::string& text)
{
    const bool changes = kind == REQ_CONFIG_TEXT || kind == REQ_CONFIG_TEXT_FILTERED;
    if (!changes || Goes(text))
        m_device.SendTextRequest(kind, text);
}

void CProcedureDoor::PostConfiguration(const std::string& commands, bool full)
{
    if (Goes(commands))
        m_device.PostConfiguration(commands, full);
}
