/*
 * Keeps the window's two flags and mirrors the filled state into the shared configLoaded: Open
 * resets both flags, TableFilled sets filled, Ok, ApplyNow and Cancel decide through MaySend or
 * mark closing.
 */
#include "dppconfig/ConfigWindowState.h"

CConfigWindowState::CConfigWindowState(int& configLoaded) : m_configLoaded(configLoaded)
{
}

void CConfigWindowState::Open(bool connected)
{
    m_bFilled = false;
    m_bClosing = false;
    // Disconnected, configLoaded keeps its earlier value.
    if (connected)
        m_configLoaded = 0;
}

void CConfigWindowState::TableFilled()
{
    m_bFilled = true;
    m_configLoaded = 1;
}

bool CConfigWindowState::MaySend(bool connected, std::string& message) const
{
    message.clear();
    if (!connected)
        return false;
    if (!m_bFilled) {
        message = kNotReadMessage;
        return false;
    }
    return true;
}

bool CConfigWindowState::Ok(bool connected, std::string& message)
{
    m_bClosing = true;
    return MaySend(connected, message);
}

bool CConfigWindowState::ApplyNow(bool connected, std::string& message)
{
    return MaySend(connected, message);
}

void CConfigWindowState::Cancel()
{
    m_bClosing = true;
}
