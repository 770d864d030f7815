#pragma once
// A spectrum saved as a procedure saves it, the test waiting until the save
// has ended: the live spectrum of a device is written only once the device's
// configuration has been read, from the program's message loop.
#include "spectrum/Spectrum.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace testsupport {

// Whether the file was written (a failure has been told in a box).
inline bool SaveNow(CSpectrum& s, const std::string& path, int ms = 30000)
{
    auto written = std::make_shared<std::optional<bool>>();
    s.SaveToFile(path, [written](bool w) { *written = w; });
    EXPECT_TRUE(PumpUntil([&] { return written->has_value(); }, ms)) << "the save of " << path << " never ended";
    return written->value_or(false);
}

} // namespace testsupport
