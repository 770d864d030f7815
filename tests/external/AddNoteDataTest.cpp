// The part-number and notes data: the designator file's status, the
// position walk, descriptions, validation, system flags, wrapping, FWHM
// texts, the summary, the lists and the remembered page settings.
#include "tests/external/ProductionFixture.h"

#include <cstdio>

namespace {

// The description the walk gives for "S152-GB13AAA-0N", with "\r\n" after the Window and the
// Revision entries; the custom case below expects it with ", Custom" added.
constexpr const char* kFullDescription =
    "Type - Silicon Drift, Area - 7mm2, Thickness - 500uM, Cooler - 2 stage, Package - TO-8, Window - Be 0.5mil, "
    "\r\nCollimator - Internal, Preamp - Reset, Test - Standard, Revision - Rev 0, \r\nExtension - Normal";

} // namespace

using AddNoteDataTest = ProductionTest;

// An eight-digit date, trimmed of spaces, is shown as MM/DD/YYYY after "Running"; a five-digit
// date or a one-character version gives the error text that asks for the latest designator file
// instead.
TEST_F(AddNoteDataTest, DesignatorStatusText)
{
    const struct {
        const char* date;
        const char* version;
        const char* text;
    } cases[] = {
        {"20240315", "B2", "Running Detector Part Number Designator 03/15/2024 Rev. B2"},
        {" 20231101 ", "Rev7", "Running Detector Part Number Designator 11/01/2023 Rev. Rev7"},
        {"20245", "B2", "Detector Part Number Designator Error -->  Please get the latest /DetPnd_PIVLAR.ini"},
        {"20240315", "B", "Detector Part Number Designator Error -->  Please get the latest /DetPnd_PIVLAR.ini"},
    };
    // Each case writes the file and then makes a fresh data object, so the status text comes from
    // the file just written.
    for (const auto& c : cases) {
        ASSERT_TRUE(testsupport::WriteFile(Files().designatorIni, std::string("[Current Version]\r\nDate=") + c.date +
                                                                      "\r\nVersion=" + c.version + "\r\n"));
        EXPECT_EQ(MakeData()->GetDesignatorStatusText(), c.text) << c.date << " " << c.version;
    }
    // With the file gone, the object reports it missing and the status text still carries " Error
    // ".
    std::remove(Files().designatorIni.c_str());
    auto data = MakeData();
    EXPECT_FALSE(data->DesignatorFileExists());
    EXPECT_NE(data->GetDesignatorStatusText().find(" Error "), std::string::npos);
}

// Describing a designator also fills the area and thickness members, so each case checks them on a
// fresh object.
TEST_F(AddNoteDataTest, DescriptionWalksThePositions)
{
    const struct {
        const char* designator;
        std::string description;
        const char* area;
        const char* thickness;
    } cases[] = {
        {"S152-GB13AAA-0N", kFullDescription, "7mm2", "500uM"},
        // Custom: the "C" is not walked and "Custom" ends the text.
        {"CS152-GB13AAA-0N", std::string(kFullDescription) + ", Custom", "7mm2", "500uM"},
        // Sixteen characters without "C": walked whole, position 1 takes two.
        {"S152-GB13AAA-0NX",
         "Type - Silicon Drift, Area - 7mm2, Thickness - 500uM, Cooler - 2 stage, Package - TO-8, Window - Be 0.5mil, "
         "\r\nCollimator - Internal, Preamp - Reset, Test - Standard, Revision - Rev 0, \r\nExtension - Extended",
         "7mm2", "500uM"},
        // Lower case is looked up upper-cased; a code without a key takes the
        // section's default, or leaves the meaning empty.
        {"x235-hc13zaa-0n",
         "Type - Si-PIN, Area - 25mm2, Thickness - 300uM, Cooler -, Package - TO-8 Fast, Window - C2, \r\nCollimator - "
         "Internal, Preamp - Reset, Filter - Standard, Test - Standard, Revision - Rev 0, \r\nExtension - Normal",
         "25mm2", "300uM"},
        // Twelve characters end at position 4.
        {"S152-GB13AAA", "Type - Silicon Drift, Area - 7mm2, Thickness - 500uM, Cooler - 2 stage, Package - TO-8, Window "
                         "- Be 0.5mil, \r\nCollimator - Internal, Preamp - Reset, Test - Standard",
         "7mm2", "500uM"},
    };
    // A fresh object per case keeps the area and thickness of one designator from showing up in
    // the next.
    for (const auto& c : cases) {
        auto data = MakeData();
        EXPECT_EQ(data->DescribeDesignator(c.designator), c.description) << c.designator;
        EXPECT_EQ(data->m_strDetectorArea, c.area) << c.designator;
        EXPECT_EQ(data->m_strDetectorThickness, c.thickness) << c.designator;
    }
    // Leading and trailing spaces are trimmed before the designator is stored.
    auto data = MakeData();
    data->DescribeDesignator("  S152-GB13AAA-0N ");
    EXPECT_EQ(data->m_strDesignator, "S152-GB13AAA-0N");
}

// Only fifteen-character designators, or sixteen with a leading "C", pass; a wrong right dash is
// listed before a wrong left dash. Positions count from the right: in "S952-GB13ZAA-0N", position
// 14 is the '9' and position 6 is the 'Z'.
TEST_F(AddNoteDataTest, ValidationErrorTexts)
{
    const struct {
        const char* designator;
        const char* errors;
    } cases[] = {
        {"S152-GB13AAA-0N", ""},
        {"CS152-GB13AAA-0N", ""},
        {"S152-GB13", "Size Error: S152-GB13 is 9 characters in length. \r\n"},
        {"S152-GB13AAA-0NXYZ", "Size Error: S152-GB13AAA-0NXYZ is 18 characters in length. \r\n"},
        {"S152XGB13AAA-0N", "Dash Error: S152XGB13AAA-0N right dash incorrect. \r\n"},
        {"S152-GB13AAAX0N", "Dash Error: S152-GB13AAAX0N left dash incorrect. \r\n"},
        {"S152XGB13AAAX0N",
         "Dash Error: S152XGB13AAAX0N right dash incorrect. \r\nDash Error: S152XGB13AAAX0N left dash incorrect. \r\n"},
        {"S952-GB13ZAA-0N", "Errors In Designator Position Counted From Right to Left \r\n"
                            "Incorrect Designator at Position: 14 -> Detector Area = 9 \r\n"
                            "Incorrect Designator at Position: 6 -> Filter = Z \r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeData()->ValidateDesignator(c.designator), c.errors) << c.designator;
}

// With TRUE, six flags come from the second dash field. "S152-GB13AAA-0N" gives the SDD family,
// area 7 and thin 450; "S152", which has no second field, gives none. With FALSE, the SDD family,
// fast and special build flags stay cleared.
TEST_F(AddNoteDataTest, SystemFlagsFromFieldTwo)
{
    const struct {
        const char* designator;
        BOOL a, b, c, d, e, f;
    } cases[] = {
        {"S152-GB13AAA-0N", 0, 1, 1, 0, 1, 0},
        {"S152-GB15AAA-0N", 0, 1, 1, 0, 0, 0},
        {"S152-HBJ1AAA-0N", 0, 1, 0, 1, 0, 1},
        {"S152-XB13AAA-0N", 0, 0, 0, 0, 0, 0},
        {"CS152-hbj1aaa-0N", 0, 1, 0, 1, 0, 1},
        {"S152-G2J4SB7-0N", 1, 1, 0, 1, 0, 0},
        {"S152", 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto data = MakeData();
        data->DecodeSystemFlags(c.designator, TRUE);
        // The six flags are compared as one vector, in the order special build, SDD family, area
        // 7, area 25, thin 450, fast, so a mismatch shows all of them at once.
        EXPECT_EQ(std::vector<BOOL>({data->m_bSpecialBuild, data->m_bSddFamily, data->m_bArea7, data->m_bArea25,
                                     data->m_bThin450, data->m_bFast}),
                  std::vector<BOOL>({c.a, c.b, c.c, c.d, c.e, c.f}))
            << c.designator;
        data->DecodeSystemFlags(c.designator, FALSE);
        EXPECT_FALSE(data->m_bSddFamily || data->m_bFast || data->m_bSpecialBuild) << c.designator;
    }
}

// Fields count from 1 and are trimmed of spaces, and a field past the last gives "". With first
// and count both 0 the whole field comes back. Otherwise first counts from 1, so field 2 "CDE"
// with first 2 and count 2 gives "DE", and a count past the end is clipped. A first of -1 or one
// past the field gives "".
TEST(AddNoteText, DashFields)
{
    const struct {
        const char* text;
        int field, first, count;
        const char* result;
    } cases[] = {
        {"AB-CDE-F", 1, 0, 0, "AB"}, {"AB-CDE-F", 2, 0, 0, "CDE"}, {"AB-CDE-F", 3, 0, 0, "F"},
        {"AB-CDE-F", 4, 0, 0, ""},   {"AB- CDE -F", 2, 0, 0, "CDE"}, {"AB-CDE-F", 2, 2, 2, "DE"},
        {"AB-CDE-F", 2, 3, 5, "E"},  {"AB-CDE-F", 2, -1, 1, ""},   {"AB-CDE-F", 2, 9, 1, ""},
        {"", 1, 0, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAddNoteData::GetDashField(c.text, c.field, c.first, c.count), c.result)
            << c.text << " " << c.field << " " << c.first;
    // The "C" is dropped only from a sixteen-character text that begins with it: an "X" prefix and
    // the fifteen-character "CS152-GB13AAA-0" are kept as they are.
    EXPECT_EQ(CAddNoteData::StripCustomPrefix("CS152-GB13AAA-0N"), "S152-GB13AAA-0N");
    EXPECT_EQ(CAddNoteData::StripCustomPrefix("XS152-GB13AAA-0N"), "XS152-GB13AAA-0N");
    EXPECT_EQ(CAddNoteData::StripCustomPrefix("CS152-GB13AAA-0"), "CS152-GB13AAA-0");
}

// The cases show a break of "\r\n" once a line would pass 90 characters. An 89-character line plus
// "x" gives 90 and joins, while ", x" would reach 92 and breaks first. Each "\r\n" already in the
// text allows 90 more, up to five.
TEST(AddNoteText, Wrapping)
{
    const std::string line95(95, 'a');
    const std::string line89(89, 'a');
    // 100 + 2 + 70 = 172 characters, so ", x" still fits under the 180 that two lines allow; the
    // 80-character variant reaches 182 and breaks.
    const std::string twoLines = std::string(100, 'a') + "\r\n" + std::string(70, 'b');
    const std::string twoLinesLong = std::string(100, 'a') + "\r\n" + std::string(80, 'b');
    // Seven breaks and 600 characters make 621 in all. That is under the 720 that eight lines
    // would allow, but over the 540 that the cap of five breaks gives.
    std::string eightLines;
    for (int i = 0; i < 7; ++i)
        eightLines += "a\r\n";
    eightLines += std::string(600, 'f');
    const struct {
        std::string text;
        std::string piece;
        BOOL comma;
        std::string result;
    } cases[] = {
        {"", "x", FALSE, "x"},
        {"a", "x", TRUE, "a, x"},
        {line95, "x", TRUE, line95 + ", \r\nx"},
        {line95, "x", FALSE, line95 + "\r\nx"},
        {line89, "x", FALSE, line89 + "x"},
        {line89, "x", TRUE, line89 + ", \r\nx"},
        // Two lines break only past 180 characters.
        {twoLines, "x", TRUE, twoLines + ", x"},
        {twoLinesLong, "x", TRUE, twoLinesLong + ", \r\nx"},
        // The count stops at five: eight lines break past 540 characters
        // already.
        {eightLines, "x", TRUE, eightLines + ", \r\nx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAddNoteData::AppendWrapped(c.text, c.piece, c.comma), c.result) << c.text.size();
    // Only "\r\n" pairs count, not a lone "\r" or "\n"; seven pairs still count as five.
    EXPECT_EQ(CAddNoteData::CountLineBreaks("a\r\nb\rc\nd\r\n"), 2);
    EXPECT_EQ(CAddNoteData::CountLineBreaks("\r\n\r\n\r\n\r\n\r\n\r\n\r\n"), 5);
}

// The unit is matched without regard to case. In keV the centroid shows three decimals; an FWHM
// below 1 keV shows as whole eV (0.139 gives 139eV), and 1.2 stays in keV. In eV, and with an
// empty unit, both values are rounded to whole eV.
TEST_F(AddNoteDataTest, FwhmTexts)
{
    const struct {
        const char* unit;
        double centroid, fwhm;
        const char* text;
    } cases[] = {
        {"keV", 5.8951, 0.139, "FWHM@5.895keV:139eV"},
        {"KEV", 5.8951, 1.2, "FWHM@5.895keV:1.200keV"},
        {"keV", 0.0, 0.0, "FWHM@0.000keV:0eV"},
        {"eV", 5895.4, 139.4, "FWHM@5895eV:139eV"},
        {"", 14.4, 0.2, "FWHM@14eV:0eV"},
    };
    // One object serves all cases; only the unit changes between them.
    auto data = MakeData();
    for (const auto& c : cases) {
        data->m_strUnit = c.unit;
        EXPECT_EQ(data->FormatFwhmText(c.centroid, c.fwhm), c.text) << c.unit << " " << c.fwhm;
    }
}

// Each block heading is underlined with as many '=' as it has characters, "File: " with six and
// "Performance: " with thirteen. The tag and the company sit on one line after tabs instead.
TEST_F(AddNoteDataTest, SummaryText)
{
    auto data = MakeData();
    data->m_strFileName = "/s/a.mca";
    data->m_strTag = "Fe55";
    data->m_strCustomer = "Acme";
    data->m_strHardwareNotes = "TQ4-X S/N: 1";
    data->m_strSystemNotes = "SDD";
    data->m_strPerformanceNotes = "FWHM@5.895keV:139eV";
    data->BuildSummaryText();
    EXPECT_EQ(data->m_strSummary, "File: \n======\n/s/a.mca\n\nTag: \t\tFe55\n\nCompany: \tAcme\n\n"
                                  "Hardware: \n==========\nTQ4-X S/N: 1\n\nDetector: \n==========\nSDD\n\n"
                                  "Performance: \n=============\nFWHM@5.895keV:139eV\n\n");
}

// The fixture's table loads with the unit "keV" and prompts nothing. A file without the header, or
// no file at all, leaves the flag clear and the unit empty, and shows one message that names the
// file, the reason and the hint.
TEST_F(AddNoteDataTest, PartTableMustHoldItsHeader)
{
    {
        auto data = MakeData();
        EXPECT_TRUE(data->m_bPartTableLoaded);
        EXPECT_EQ(data->m_strUnit, "keV");
        EXPECT_TRUE(m_prompter.shown.empty());
    }
    // The error names the file and the key that makes it.
    const std::string hint = " Ctrl+W in the plot makes it from M1PartNumberTable.csv beside the program.";
    const struct {
        const char* text; // nullptr: no file
        const char* says;
    } cases[] = {
        {"[S152-GB13AAA-0N]\r\nIMPPARTID=x\r\n", " does not hold the part-number table."},
        {nullptr, " is missing."},
    };
    // The prompter is cleared and the file removed before each case, so only that case's message
    // and file count.
    for (const auto& c : cases) {
        m_prompter.shown.clear();
        std::remove(Files().partTableIni.c_str());
        if (c.text) {
            ASSERT_TRUE(testsupport::WriteFile(Files().partTableIni, c.text));
        }
        auto data = MakeData();
        EXPECT_FALSE(data->m_bPartTableLoaded);
        EXPECT_EQ(data->m_strUnit, "");
        EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"M1 Part Number Table INI File Data Load Error\n\n" +
                                                               Files().partTableIni + c.says + hint});
    }
}

// The stored choice is found without regard to case ("x152-gb13aaa-0n" selects 2) or by its
// beginning ("S152-H" selects 1); a missing or unknown one selects 0. Whatever the list then shows
// is written back to the profile.
TEST_F(AddNoteDataTest, PartNumberListRemembersTheChoice)
{
    const struct {
        const char* stored; // nullptr: none
        int selected;
    } cases[] = {
        {nullptr, 0},
        {"x152-gb13aaa-0n", 2},
        {"S152-H", 1},
        {"unknown", 0},
    };
    for (const auto& c : cases) {
        Store().DeleteSection(CAddNoteData::kProfileSection);
        if (c.stored)
            Store().WriteString(CAddNoteData::kProfileSection, "Current Detector", c.stored);
        VectorList list;
        MakeData()->FillPartNumberList(list);
        EXPECT_EQ(list.items, (std::vector<std::string>{"S152-GB13AAA-0N", "S152-HBJ1AAA-0N", "X152-GB13AAA-0N"}));
        EXPECT_EQ(list.selected, c.selected) << (c.stored ? c.stored : "none");
        EXPECT_EQ(Store().GetString(CAddNoteData::kProfileSection, "Current Detector", ""), list.GetWindowText());
    }

    // A part number that is added is listed last on the next fill.
    auto data = MakeData();
    EXPECT_TRUE(data->AddPartNumber("S999-GB13AAA-0N"));
    VectorList list;
    data->FillPartNumberList(list);
    EXPECT_EQ(list.items.back(), "S999-GB13AAA-0N");
}

// A stored index within the list is selected and kept; a negative one selects 0 and writes 0. One
// past the list (5 of two items) selects nothing (-1) and leaves 5 stored.
TEST_F(AddNoteDataTest, DeviceListsOfTheSlots)
{
    const struct {
        int slot;
        int stored;
        std::vector<std::string> items;
        int selected;
        int written;
    } cases[] = {
        {1, 1, {"TQ4-X", "VN2"}, 1, 1},
        {1, -3, {"TQ4-X", "VN2"}, 0, 0},
        {1, 5, {"TQ4-X", "VN2"}, -1, 5},
        {3, 0, {"RM3", "NORDA"}, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string key = "Device Index " + std::to_string(c.slot);
        Store().WriteInt(CAddNoteData::kProfileSection, key, c.stored);
        VectorList list;
        MakeData()->FillDeviceList(list, c.slot);
        EXPECT_EQ(list.items, c.items);
        EXPECT_EQ(list.selected, c.selected) << c.stored;
        EXPECT_EQ(Store().GetInt(CAddNoteData::kProfileSection, key, 99), c.written) << c.stored;
    }
    // A slot without devices in the file lists nothing and stores nothing.
    ASSERT_TRUE(testsupport::WriteFile(Files().designatorIni, "[General Devices 1]\r\n"));
    VectorList list;
    list.AddString("stale");
    Store().DeleteSection(CAddNoteData::kProfileSection);
    MakeData()->FillDeviceList(list, 1);
    EXPECT_TRUE(list.items.empty());
    EXPECT_FALSE(Store().Contains(CAddNoteData::kProfileSection, "Device Index 1"));
}

// The first entry that equals the text or begins with it, without regard to case, is found: "bet"
// finds "beta" at 1, "BETAMAX" finds 2, and "delta" finds none (-1).
TEST_F(AddNoteDataTest, ListEntriesAreFoundByNameOrBeginning)
{
    VectorList list;
    for (const char* s : {"Alpha", "beta", "Betamax", "gamma"})
        list.AddString(s);
    const struct {
        const char* text;
        int index;
    } cases[] = {{"BETAMAX", 2}, {"bet", 1}, {"Gam", 3}, {"delta", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(CAddNoteData::FindListEntry(list, c.text), c.index) << c.text;
    // Selecting a text that nothing matches selects the first entry.
    CAddNoteData::SelectListEntry(list, "delta");
    EXPECT_EQ(list.selected, 0);
}

// With nothing stored, the customer name and directory report false. The tag reports true with
// "Fe55", and the tag fix reads 1; neither default is written. The filename type and the flag
// defaults are written back. Values set here are read back by a second object, and an unset device
// index reads 0.
TEST_F(AddNoteDataTest, RememberedPageSettings)
{
    auto data = MakeData();
    const std::string section = CAddNoteData::kProfileSection;
    std::string text;
    EXPECT_FALSE(data->GetCustomerName(text));
    EXPECT_FALSE(data->GetCustomerSpectraDirectory(text));
    EXPECT_TRUE(data->GetSpectrumTag(text));
    EXPECT_EQ(text, "Fe55");
    EXPECT_FALSE(Store().Contains(section, "Spectrum Tag")) << "the default tag is not written back";
    EXPECT_EQ(data->GetSpectrumListTagFix(), 1);
    EXPECT_FALSE(Store().Contains(section, "SpectrumList Tag Fix"));
    EXPECT_EQ(data->GetFilenameType(), 0);
    EXPECT_TRUE(Store().Contains(section, "Filename Type")) << "the default type is written back";
    EXPECT_EQ(data->GetFlag("Preamp Type"), 0);
    EXPECT_TRUE(Store().Contains(section, "Preamp Type"));

    data->SetCustomerName("Acme");
    data->SetSpectrumTag("Mn54");
    data->SetFilenameType(2);
    data->SetDeviceEnabled(3, 1);
    data->SetPerfDataEnabled(8, 1);
    data->SetFlag("Preamp Type", 3);
    auto again = MakeData();
    EXPECT_TRUE(again->GetCustomerName(text));
    EXPECT_EQ(text, "Acme");
    again->GetSpectrumTag(text);
    EXPECT_EQ(text, "Mn54");
    EXPECT_EQ(again->GetFilenameType(), 2);
    EXPECT_EQ(again->GetDeviceEnabled(3), 1);
    EXPECT_EQ(again->GetDeviceEnabled(2), 0);
    EXPECT_EQ(again->GetPerfDataEnabled(8), 1);
    EXPECT_EQ(again->GetFlag("Preamp Type"), 3);
}

// Exclusion matches whole values with case: "None" removes the whole "Filter - None" segment but
// not "none". Empty entries in the list exclude nothing.
TEST_F(AddNoteDataTest, ExcludedSegmentsAndPathFields)
{
    EXPECT_EQ(CAddNoteData::ApplyExcludeList("Filter - None", {"None"}), "");
    EXPECT_EQ(CAddNoteData::ApplyExcludeList("Filter - none", {"None"}), "Filter - none");
    EXPECT_EQ(CAddNoteData::ApplyExcludeList("Filter - Std", {"", "x"}), "Filter - Std")
        << "an empty exclusion excludes nothing";

    // Loading replaces the list with the section's values, each taken whole after its first '='
    // ("Two=2"), and returns how many it holds; without the section the old two stay and 2 is
    // returned.
    std::vector<std::string> list{"kept"};
    ASSERT_TRUE(testsupport::WriteFile(Files().designatorIni, "[Detector Exclude]\r\na=One\r\nb=Two=2\r\n"));
    EXPECT_EQ(MakeData()->LoadExcludeList(list), 2);
    EXPECT_EQ(list, (std::vector<std::string>{"One", "Two=2"}));
    ASSERT_TRUE(testsupport::WriteFile(Files().designatorIni, "[Other]\r\na=1\r\n"));
    EXPECT_EQ(MakeData()->LoadExcludeList(list), 2) << "without the section the list stays";

    // Slashes, backslashes and doubled dots are dropped, so "../../etc" becomes "etc" and ".../x"
    // keeps one dot as ".x"; a single dot, as in "1.5mm", stays.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"7mm2", "7mm2"}, {"../../etc", "etc"}, {"a/b\\c", "abc"}, {"1.5mm", "1.5mm"}, {".../x", ".x"}};
    for (const auto& c : cases)
        EXPECT_EQ(CAddNoteData::PathField(c.in), c.out) << c.in;
}
