/*
 * Works out what each DPP menu command should do from plain values (delta, gain text, device
 * facts, spectrum slot, box text) and returns it; nothing here talks to the device or the window,
 * which apply the results.
 */
#include "dppconfig/DppMenu.h"

#include "core/Format.h"
#include "device/DppConstants.h"
#include "dppconfig/GainRange.h"

#include <cstdlib>

namespace DppMenu {

double MultiplyDelta(double delta, int deviceType)
{
    if (deviceType == MODEL_ORVELD)
        return 1.0;
    // Example: 0.5 becomes 5 and 5 becomes 50; 10 or more stays as it is.
    return delta < 10.0 ? delta * 10.0 : delta;
}

double DivideDelta(double delta, int deviceType)
{
    if (deviceType == MODEL_ORVELD)
        return 1.0;
    // Example: 1 becomes 0.1; 0.01 or less gives 0.01.
    return delta > 0.01 ? delta / 10.0 : 0.01;
}

GainStep StepGain(const std::string& gainText, double delta, bool increment, const CDeviceFacts& f)
{
    GainStep step;
    if (!f.bConnected || gainText.empty())
        return step;
    // strtod stops at the first character that is not part of a number, so "1V" reads as 1 and
    // "2.50x" as 2.5.
    const double gain = std::strtod(gainText.c_str(), nullptr);
    if (f.nDeviceType == MODEL_ORVELD) {
        const double from = increment ? 1.0 : 10.0;
        // An increment acts only from 1V and a decrement only from 10V; delta plays no part.
        if (gain != from)
            return step;
        step.bActed = true;
        step.strGainText = CStringFormatter::Format("%.0fV", increment ? 10.0 : 1.0);
        step.strCommand = increment ? "GAIA=2;" : "GAIA=1;";
        return step;
    }
    const int type = CGainRange::GainTypeFor(f.nDeviceType, f.bExtendedGainOption != 0, f.bTQ4XOption != 0);
    // Example: "2.50x" plus 0.5 gives "3.00x" and "GAIN=3.000;" when ClampGain leaves 3 as it is
    // for that gain type.
    const double next = CGainRange::ClampGain(increment ? gain + delta : gain - delta, type);
    step.bActed = true;
    step.strGainText = CStringFormatter::Format("%.2fx", next);
    step.strCommand = CStringFormatter::Format("GAIN=%.3f;", next);
    return step;
}

DisplaySettings ChooseDisplaySettings(int activeIndex, int deviceClass, const std::string& spectrumTag,
                                      const std::string& storedText, const std::string& modelName,
                                      int deviceType, bool connected)
{
    DisplaySettings d;
    // Checked in order: stored spectra of device class 1 to 4 first, then the DPP classes, then
    // the read-back, which is only for the live slot 0.
    if (activeIndex >= 1 && deviceClass >= 1 && deviceClass <= 4) {
        d.action = DisplayAction::SpectrumInformation;
        d.strCaption = spectrumTag + " Spectrum Information";
    } else if (activeIndex >= 1 && deviceClass >= MODEL_FIRST_DPP && deviceClass <= MODEL_LAST_DPP) {
        d.action = DisplayAction::ConfigurationBox;
        d.box.m_strTitle = modelName + " Configuration";
        d.box.m_strText = storedText;
        d.box.m_strDescriptionText = storedText;
        d.box.m_strSeparator = "=";
        d.box.m_bSplitAtSeparator = 0;
    } else if (activeIndex == 0 && deviceType > 0 && connected) {
        d.action = DisplayAction::ReadBack;
    }
    return d;
}

bool ToolbarButtonVisible(DppButton button, bool show, int deviceType)
{
    if (button == DppButton::MultiplyDelta || button == DppButton::DivideDelta)
        return show && deviceType != 1;
    return show;
}

SplitText SplitBoxText(const std::string& text, const std::string& separator, bool splitAtSeparator)
{
    SplitText s;
    if (text.empty())
        return s;
    if (text.size() <= 99) {
        s.bSetFirst = s.bSetSecond = true;
        s.strFirst = text;
        return s;
    }
    const std::size_t half = text.size() / 2;
    std::size_t p = std::string::npos;
    if (splitAtSeparator && !separator.empty()) {
        p = text.find(separator, half);
    } else if (!splitAtSeparator && separator == "=") {
        p = text.find('=', half);
        // Back to the start of the line that holds it ("\r\nKEY=").
        if (p != std::string::npos && p > 5)
            p -= 6;
    }
    // No separator after the middle: both fields keep what they had.
    if (p == std::string::npos)
        return s;
    s.bSetFirst = s.bSetSecond = true;
    // Flag clear, with '=' at index e of "\r\nRESC=": p = e-6, the '\r', so the first field ends
    // with it and the second starts at the key, past the '\n'.
    s.strFirst = text.substr(0, p + 1);
    s.strSecond = p + 2 < text.size() ? text.substr(p + 2) : std::string();
    return s;
}

std::string FileClipboardText(const std::string& fileText)
{
    return "[TQ4 Configuration File]\r\n" + fileText + "\r\n" + "\r\n";
}

} // namespace DppMenu
