// The printer settings file's blocks: every field comes back as it was
// written, and bad numbers or unknown keys leave the defaults.
#include "core/PrinterSettingsFile.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Compares every printer mode field, so a field lost in encoding or decoding fails by name.
void ExpectSameMode(const CDevMode& a, const CDevMode& b)
{
    EXPECT_EQ(a.deviceName, b.deviceName);
    EXPECT_EQ(a.pageSize, b.pageSize);
    EXPECT_EQ(a.orientation, b.orientation);
    EXPECT_EQ(a.copies, b.copies);
    EXPECT_EQ(a.colorMode, b.colorMode);
    EXPECT_EQ(a.duplex, b.duplex);
    EXPECT_EQ(a.resolution, b.resolution);
    EXPECT_EQ(a.outputPdf, b.outputPdf);
    EXPECT_EQ(a.outputFile, b.outputFile);
}

} // namespace

TEST(PrinterSettingsFile, EveryFieldComesBack)
{
    // No field at its default, so that one that is not written or not read
    // shows.
    CDevMode mode;
    mode.deviceName = "Lab printer";
    mode.pageSize = 5;
    mode.orientation = 1;
    mode.copies = 4;
    mode.colorMode = 0;
    mode.duplex = 2;
    mode.resolution = 600;
    mode.outputPdf = 1;
    mode.outputFile = "/data/out file.pdf";
    const CDevNames names{"CUPS", "lab", "usb://x"};

    std::shared_ptr<CDevMode> m;
    std::shared_ptr<CDevNames> n;
    // Decode returns 0 on success and fills both shared pointers from the bytes Encode made.
    ASSERT_EQ(CPrinterSettingsFile::Decode(CPrinterSettingsFile::Encode(&mode, &names), m, n), 0);
    ASSERT_TRUE(m && n);
    ExpectSameMode(*m, mode);
    EXPECT_EQ(n->driver, names.driver);
    EXPECT_EQ(n->device, names.device);
    EXPECT_EQ(n->output, names.output);

    // Without names, and without a mode: an empty mode block.
    ASSERT_EQ(CPrinterSettingsFile::Decode(CPrinterSettingsFile::Encode(&mode, nullptr), m, n), 0);
    ASSERT_TRUE(m);
    // Without names the names pointer stays empty while the mode is still set, and a null mode
    // decodes to a default CDevMode.
    EXPECT_FALSE(n);
    ASSERT_EQ(CPrinterSettingsFile::Decode(CPrinterSettingsFile::Encode(nullptr, nullptr), m, n), 0);
    ASSERT_TRUE(m);
    ExpectSameMode(*m, CDevMode{});
}

// Parse reads key=value lines with exact, case-sensitive keys. A value that is not wholly an int,
// is empty or is out of range keeps the default. Resolution accepts -1000000 but not -1000001, and
// a later bad line for the same key leaves the earlier good value.
TEST(PrinterSettingsFile, BadNumbersAndUnknownKeysKeepTheDefaults)
{
    const CDevMode defaults;
    const struct {
        const char* text;
        // Pointer to the int member that the row checks.
        int CDevMode::*field;
        int expected;
    } cases[] = {
        {"copies=7\n", &CDevMode::copies, 7},
        {"copies=seven\n", &CDevMode::copies, defaults.copies},
        {"copies=7x\n", &CDevMode::copies, defaults.copies},
        {"copies=\n", &CDevMode::copies, defaults.copies},
        {"copies=99999999999\n", &CDevMode::copies, defaults.copies},
        {"resolution=-1000001\n", &CDevMode::resolution, defaults.resolution},
        {"resolution=-1000000\n", &CDevMode::resolution, -1000000},
        {"color=0\ncolor=x\n", &CDevMode::colorMode, 0},
        {"Copies=7\n", &CDevMode::copies, defaults.copies},
        {"copiesx=7\n", &CDevMode::copies, defaults.copies},
    };
    for (const auto& c : cases) {
        const CDevMode m = CDevMode::Parse(c.text);
        EXPECT_EQ(m.*c.field, c.expected) << c.text;
    }
    // Only the first '=' splits, so a file name may contain '='.
    EXPECT_EQ(CDevMode::Parse("file=a=b.pdf\n").outputFile, "a=b.pdf");
}

// Empty bytes, a size field cut short, a size with nothing behind it, or a block after a valid
// encoding that claims more bytes than follow are all refused with EINVAL, and both pointers are
// left empty.
TEST(PrinterSettingsFile, BlockSizesBeyondTheBytesAreRefused)
{
    std::shared_ptr<CDevMode> m;
    std::shared_ptr<CDevNames> n;
    const std::string whole = CPrinterSettingsFile::Encode(nullptr, nullptr) + std::string("\x05\0\0\0" "abcd", 8);
    for (const std::string& bytes : {std::string(), std::string("\x01\0\0", 3), std::string("\x01\0\0\0", 4), whole}) {
        EXPECT_EQ(CPrinterSettingsFile::Decode(bytes, m, n), EINVAL) << bytes.size();
        EXPECT_FALSE(m);
        EXPECT_FALSE(n);
    }
}
