#pragma once
// The values the settings profile stores, one descriptor each: the name as
// stored, how it is stored, the default Load gives when it is missing, and
// where it lives in memory. Load and Save walk this one table in its order,
// so a value is added or changed in one place.
#include "platform/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

class CSProfile;

enum class SettingKind {
    Int,       // an integer
    Flag,      // an integer, held as a byte that is 1 when it is non-zero
    Double,    // text written with "%g", read with strtod (not a number: 0)
    Text,      // text
    PositionW, // an int in 1/10000 of the screen width, held in pixels
    PositionH, // the same of the screen height
    LowByte,   // an integer of which only the low byte is held
};

// Which field of a spectrum style a style value is.
enum class StyleField { Width, Color, Tag };

struct SettingDesc {
    std::string name;
    SettingKind kind = SettingKind::Int;
    int intDefault = 0;           // Int, Flag, Position*, LowByte
    std::string textDefault;      // Double (as text) and Text
    // Where the value lives: one member of the profile ...
    int CSProfile::*intMember = nullptr;
    BYTE CSProfile::*byteMember = nullptr;
    double CSProfile::*doubleMember = nullptr;
    std::string CSProfile::*textMember = nullptr;
    // ... or a field of a spectrum style (slot 0..9, 10 the common style),
    // whose current value is its default.
    int styleSlot = -1;
    StyleField styleField = StyleField::Width;
};

// The spectrum style slots: one for each of the first ten spectra of the
// list, then the common one.
constexpr int kSpectrumStyleSlots = 10;
constexpr int kCommonStyleSlot = 10;

// Where the three fields of a spectrum style slot (0..9, kCommonStyleSlot)
// live. The styles belong to the spectrum model; its owner installs the
// source. While there is none, style values are neither loaded nor saved.
struct CStyleFields {
    int* width = nullptr;
    COLORREF* color = nullptr;
    std::string* tag = nullptr;
};
void SetStyleFieldsSource(std::function<CStyleFields(int slot)> source);

// Every stored value in Load and Save order (not "Profile" and not the pane
// fonts, which the profile handles itself).
const std::vector<SettingDesc>& SettingsTable();
// The descriptor of name, or nullptr.
const SettingDesc* FindSetting(const std::string& name);

// Position conversions between 1/10000 of a screen dimension and pixels,
// with the 32-bit wrap-around of the stored format: a negative pixel value
// is stored as a large unsigned number and loads back within one pixel. A
// screen dimension of 0 or less converts to 0.
int PositionToPixels(int stored, int screen);
int PixelsToPosition(int pixels, int screen);

// One value between the store and memory.
void LoadSetting(CSProfile& profile, const SettingDesc& desc, int screenWidth, int screenHeight);
void SaveSetting(CSProfile& profile, const SettingDesc& desc, int screenWidth, int screenHeight);
