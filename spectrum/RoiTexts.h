#pragma once
// The texts that the region tables share: the clipboard text of a
// spectrum, the ROI report and the floating ROI table. Each takes the
// setting it depends on, so that callers decide where it comes from.
#include <string>

// The heading of the width column for the profile's width method and its
// smoothing choice.
std::string RoiWidthHeading(int fwhmMethod, int fwhmNoSmooths);
// The heading of the centroid column for the profile's centroid method.
std::string RoiCentroidHeading(int centroidMethod);
// "INVALID", "BAD", "MARGINAL" or "GOOD" for the statuses 0 to 3 (any other
// value reads "INVALID").
std::string RoiStatusWord(int status);
// A value as the tables show it: decimals >= 0 that many decimals, -1 the
// automatic choice of FormatDouble.
std::string RoiValueText(double value, int decimals = -1);
