#pragma once
// The DPP menu's commands that act without the configuration window: the
// gain step and its delta, Display Settings, the DPP toolbar buttons, and
// the texts of the configuration message box (split over its two fields and
// copied to the clipboard). The main window runs the commands with these.
#include "dppconfig/DeviceFacts.h"
#include "dppconfig/ReadbackHandler.h"

#include <string>

namespace DppMenu {

// "Multiplty Delta By 10": an OrvelD steps by 1; else below 10 times 10.
double MultiplyDelta(double delta, int deviceType);
// "Divide Delta By 10": an OrvelD steps by 1; else above 0.01 divided by 10,
// at 0.01 or less 0.01.
double DivideDelta(double delta, int deviceType);

// One gain step: whether it acts, the gain text shown afterwards and the
// command sent as a part of a configuration.
struct GainStep {
    bool bActed = false;
    std::string strGainText;
    std::string strCommand;
};
// "Increment Gain By Delta" (increment) or "Decrement Gain By Delta" from the
// gain text last read back or set. Nothing without a connection or a gain
// text. An OrvelD switches between its two input ranges ("1V", "10V"); any
// other model steps its total gain by delta within its gain range.
GainStep StepGain(const std::string& gainText, double delta, bool increment, const CDeviceFacts& facts);

// Display Settings.
enum class DisplayAction {
    None,
    SpectrumInformation, // a plain box: caption and the stored text
    ConfigurationBox,    // the configuration message box
    ReadBack,            // ask the device; its reply opens the box
};
struct DisplaySettings {
    DisplayAction action = DisplayAction::None;
    std::string strCaption;  // SpectrumInformation
    CConfigBoxTexts box;     // ConfigurationBox
};
// activeIndex: the active spectrum's slot (0 the live one); deviceClass and
// storedText: a stored spectrum's device class and configuration text;
// modelName: the model name of that device class.
DisplaySettings ChooseDisplaySettings(int activeIndex, int deviceClass, const std::string& spectrumTag,
                                      const std::string& storedText, const std::string& modelName,
                                      int deviceType, bool connected);

// The DPP buttons of the main toolbar.
enum class DppButton {
    Oscilloscope,
    TuneThresholds,
    DeltaMode,
    DisplaySettings,
    DecrementGain,
    IncrementGain,
    MultiplyDelta,
    DivideDelta,
};
// Shown with show; the two delta buttons stay hidden for device type 1.
bool ToolbarButtonVisible(DppButton button, bool show, int deviceType);

// The two fields of the configuration message box for a text.
struct SplitText {
    bool bSetFirst = false;  // false: the field keeps what it had
    bool bSetSecond = false;
    std::string strFirst;
    std::string strSecond;
};
// A text of up to 99 characters goes whole into the first field; a longer
// one is split after its middle at the separator (split flag set), or with
// the flag clear at the line that holds the first "=" after the middle. An
// empty text changes nothing.
SplitText SplitBoxText(const std::string& text, const std::string& separator, bool splitAtSeparator);
// What "Copy Configuration as FILE" puts on the clipboard.
std::string FileClipboardText(const std::string& fileText);

} // namespace DppMenu
