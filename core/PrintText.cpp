#include "core/PrintText.h"

#include "core/AppMessages.h"
#include "core/GlobalData.h"
#include "core/SProfile.h"
#include "core/WaitTimer.h"
#include "platform/MsgTarget.h"
#include "spectrum/SpectraList.h"
#include "spectrum/Spectrum.h"

#include <ctime>

std::string CPrintText::HeaderLine1(const std::string& path, const std::string& tag)
{
    std::string line = "  " + path;
    if (path.size() < 60)
        line.append(60 - path.size(), ' ');
    return line + "    " + tag;
}

std::string CPrintText::HeaderLine2(const std::string& date, const std::string& description)
{
    return date + "  " + description;
}

std::string CPrintText::CurrentTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[64];
    // The form of ctime: "Wed Jun 30 21:49:08 1993\n", in local time.
    if (std::strftime(buf, sizeof buf, "%a %b %d %H:%M:%S %Y\n", &local) == 0)
        return {};
    if (buf[8] == '0')
        buf[8] = ' ';
    return buf;
}

std::string CPrintText::DateText(const std::string& startTime)
{
    return !startTime.empty() && startTime[0] != '\0' ? startTime : CurrentTimeText();
}

std::vector<std::string> CPrintText::SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cr = text.find('\r', start);
        if (cr == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, cr - start));
        start = cr + 2 <= text.size() ? cr + 2 : text.size();
    }
}

std::vector<std::pair<int, int>> CPrintText::TwoColumnPositions(int count, int y, int x2, int lineStep, int& nextY)
{
    std::vector<std::pair<int, int>> at;
    for (int i = 0; i < count; ++i) {
        const bool right = i % 2 == 1;
        at.emplace_back(right ? x2 : 0, y);
        if (right)
            y += lineStep;
    }
    nextY = y;
    return at;
}

std::string CPrintText::GetPrintConfigText()
{
    std::string text;
    if (!CGlobalData::Exists())
        return text;
    const CSpectraList& list = g_Data.spectraList;
    const CSpectrum* s = list.m_pActive;
    const int i = list.m_nActive;
    if (!s)
        return text;
    if (i > 0 && s->m_nDeviceClass > 0) {
        CSingleLock<CCriticalLock> lock(s->m_lock);
        return " \r\n \r\n Configuration\r\n_____________________ \r\n_____________________ \r\n" +
               s->m_strDeviceText[0];
    }
    const int deviceType = g_Data.pProfile ? g_Data.pProfile->device_type : 0;
    if (i != 0 || deviceType < 5 || deviceType > 10)
        return text;
    // Only a read-back asked for this printout is printed: an earlier one
    // (or none at all while not connected) is never shown as the device's
    // configuration now.
    bool asked = false;
    if (g_Data.g_bConnected) {
        g_Data.bPendingConfigFull = 0;
        g_Data.deviceData.bReadbackForPrint = 1;
        ::SendMessage(g_Data.hMainWnd, WM_READBACK_CONFIGURATION, 0, 0);
        asked = true;
    }
    CWaitTimer().Wait(500);
    if (asked && g_Data.bPendingConfigFull && !g_Data.deviceData.bReadbackForPrint)
        text = "Configuration \r\n_____________________ \r\n_____________________ \r\n" + g_Data.strReadbackText;
    g_Data.deviceData.bReadbackForPrint = 0;
    return text;
}
