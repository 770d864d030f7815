#pragma once
// Line width, colour and default tag of a new spectrum, chosen by how many
// spectra are open: each of the first ten list slots has its own record,
// every later spectrum shares the common one. The settings profile loads
// and saves them; the plot preferences edit them, which affects only spectra
// created afterwards. UI thread only.
#include "core/SettingsTable.h"
#include "platform/WinTypes.h"

#include <string>

class CSpectrumStyle {
public:
    CSpectrumStyle(int width, COLORREF color, std::string tag);

    int m_nWidth;
    COLORREF m_crColor;
    std::string m_strTag;
};

extern CSpectrumStyle g_spectrumStyles[kSpectrumStyleSlots];
extern CSpectrumStyle g_commonSpectrumStyle;

// The record for a new spectrum when the list holds count spectra.
CSpectrumStyle& SpectrumStyleFor(int count);

// Where the settings profile loads and saves the fields of a style slot
// (0..9, kCommonStyleSlot); the owner of the styles installs it with
// SetStyleFieldsSource.
CStyleFields SpectrumStyleFields(int slot);
