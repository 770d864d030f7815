/*
 * Defines the style records as globals: one record per early list slot, plus a single shared
 * record. SpectrumStyleFor picks a record by spectrum count, and SpectrumStyleFields hands the
 * settings profile pointers into those records, so loading edits them in place.
 */
#include "spectrum/SpectrumStyle.h"

#include <utility>

CSpectrumStyle::CSpectrumStyle(int width, COLORREF color, std::string tag)
    : m_nWidth(width), m_crColor(color), m_strTag(std::move(tag))
{
}

CSpectrumStyle g_spectrumStyles[kSpectrumStyleSlots] = {
    {1, RGB(0, 0, 0), "live_data"},
    {1, RGB(0, 128, 0), "S1"},
    {1, RGB(128, 0, 128), "S2"},
    {1, RGB(0, 128, 192), "S3"},
    {1, RGB(255, 255, 0), "S4"},
    {2, RGB(0, 127, 0), "S5"},
    {2, RGB(0, 127, 0), "S6"},
    {2, RGB(0, 127, 0), "S7"},
    {2, RGB(0, 127, 0), "S8"},
    {2, RGB(0, 127, 0), "S9"},
};

CSpectrumStyle g_commonSpectrumStyle{2, RGB(0, 128, 128), "S"};

CSpectrumStyle& SpectrumStyleFor(int count)
{
    // Counts outside 0..kSpectrumStyleSlots-1, negatives included, fall to the common record.
    if (count >= 0 && count < kSpectrumStyleSlots)
        return g_spectrumStyles[count];
    return g_commonSpectrumStyle;
}

CStyleFields SpectrumStyleFields(int slot)
{
    CSpectrumStyle& s = SpectrumStyleFor(slot);
    // The pointers refer to global records, so they remain valid for the program's whole life.
    return CStyleFields{&s.m_nWidth, &s.m_crColor, &s.m_strTag};
}
