/*
 * Maps the width and centroid method numbers and the region statuses to the headings and words of
 * the ROI report. It also formats a value with a given number of decimals.
 */
#include "spectrum/RoiTexts.h"

#include "core/Format.h"
#include "spectrum/Roi.h"

// Unknown method numbers read as method 0, which is also how CRoiEntry::Calculate treats them.
std::string RoiWidthHeading(int fwhmMethod, int fwhmNoSmooths)
{
    switch (fwhmMethod) {
    case 1: return fwhmNoSmooths ? "FWHM (SM5)" : "FWHM (SM3)";
    case 2: return "FWHM (%)";
    case 3: return "FWHM (G)";
    case 4: return "FWHM (V)";
    case 5: return "FW16 (N16)";
    default: return "FWHM (N)";
    }
}

std::string RoiCentroidHeading(int centroidMethod)
{
    switch (centroidMethod) {
    case 1: return "Centroid (M)";
    case 2: return "Centroid (G)";
    default: return "Centroid (N)";
    }
}

// Unlike CRoiEntry::StatusText, this gives bare words. ROI_STATUS_NONE and any unknown value read
// INVALID.
std::string RoiStatusWord(int status)
{
    switch (status) {
    case ROI_STATUS_BAD: return "BAD";
    case ROI_STATUS_MARGINAL: return "MARGINAL";
    case ROI_STATUS_GOOD: return "GOOD";
    default: return "INVALID";
    }
}

std::string RoiValueText(double value, int decimals)
{
    char buf[512];
    FormatDouble(buf, sizeof buf, value, nullptr, decimals);
    return buf;
}
