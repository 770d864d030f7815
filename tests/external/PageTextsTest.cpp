// The texts and checks of the hardware, performance data and system pages.
#include "external/HardwareSelection.h"
#include "external/PerformanceNotes.h"
#include "external/SystemSelection.h"
#include "tests/external/ProductionFixture.h"

namespace {

// Every field of the file name filled in.
CSystemSelection CompleteFields()
{
    // Starts from a default selection, so customerReturn and returnLabel keep their defaults; with
    // these six fields BuildFileName gives "JQ1234_7mm2_500uM_0.8uS_Fe55_Acme.mca", and only the
    // cases that want a return part set one.
    CSystemSelection s;
    s.serialName = "JQ1234";
    s.area = "7mm2";
    s.thickness = "500uM";
    s.peakingTime = "0.8uS";
    s.tag = "Fe55";
    s.customer = "Acme";
    return s;
}

} // namespace

// Each case fills the four device slots and checks CollectDevices' verdict, its list or message,
// and the prefix and serial name that BuildSerialName derives; the list joins every checked slot
// as upper-cased "MODEL S/N: serial" with ", ".
TEST(HardwarePageText, DeviceListPrefixAndSerialName)
{
    using Slots = std::array<CHardwareSlot, 4>;
    // When ok is FALSE, list holds the expected message instead of the device list.
    const struct {
        const char* name;
        Slots devices;
        BOOL ok;
        const char* list;    // or the message
        const char* prefix;
        const char* serialName;
    } cases[] = {
        {"devices 2 and 4",
         Slots{{{false, "TQ4-X", "1"}, {true, "KB7", " 123 "}, {false, "RM3", "3"}, {true, "Pellam CdTe", "77"}}},
         TRUE, "KB7 S/N: 123, PELLAM CDTE S/N: 77", "Quirn", "Quirn 123 "},
        {"slot 1 in lower case", Slots{{{true, "tq4-x", "5"}, {}, {}, {}}}, TRUE, "TQ4-X S/N: 5", "JQ", "JQ5"},
        {"slot 3, digit third", Slots{{{}, {}, {true, "RM3", "9"}, {}}}, TRUE, "RM3 S/N: 9", "RM3_", "RM3_9"},
        {"slot 3, letter third", Slots{{{}, {}, {true, "NORDA", "9"}, {}}}, TRUE, "NORDA S/N: 9", "NOR", "NOR9"},
        {"slot 4 model cannot name a folder", Slots{{{}, {}, {}, {true, "../RM3", "9"}}}, TRUE, "../RM3 S/N: 9", "",
         "9"},
        {"typed serial cannot name a folder", Slots{{{true, "VN2", "../47/11"}, {}, {}, {}}}, TRUE,
         "VN2 S/N: ../47/11", "JQ", "JQ4711"},
        {"no slot", Slots{}, FALSE, "Please select a device to test.", "", ""},
        {"missing serial", Slots{{{true, "TQ4-X", "  "}, {true, "KB7", "2"}, {}, {}}}, FALSE,
         "Please enter serial number for device TQ4-X.", "JQ", "JQ  "},
    };
    for (const auto& c : cases) {
        CHardwareSelection h;
        h.devices = c.devices;
        // list starts as "stale" so the check below can tell whether a failing CollectDevices
        // wrote to it at all.
        std::string list = "stale", message, prefix;
        EXPECT_EQ(h.CollectDevices(list, message), c.ok) << c.name;
        EXPECT_EQ(c.ok ? list : message, c.list) << c.name;
        if (!c.ok) {
            // With no slot checked the list is left as it was; with slot 1 checked but a blank
            // serial it has already been emptied before the failure is found.
            EXPECT_EQ(list, c.devices[0].checked ? "" : "stale") << c.name << ": a missing serial empties the list";
        }
        // BuildSerialName runs even after a failed CollectDevices: prefix plus the typed serial,
        // untrimmed ("JQ" + "  " gives "JQ  "), with '.' and '/' dropped ("../47/11" gives
        // "4711"), and an empty prefix when no usable model gives one.
        EXPECT_EQ(h.BuildSerialName(prefix), c.serialName) << c.name;
        EXPECT_EQ(prefix, c.prefix) << c.name;
    }
}

// FamilyOf searches the notes case-insensitively ("sdd" counts as SDD); a note holding both FAST
// and SDD counts as fast, and empty notes give the standard family.
TEST(PerformancePageText, PreampFamilies)
{
    const struct {
        const char* notes;
        CPerformanceNotes::Family family;
        const char* first;
        bool fourthEnabled;
    } cases[] = {
        {"TQ4-X S/N: 1, FAST SDD S/N: 2", CPerformanceNotes::kFastFamily, "Lyt-1FAST", true},
        {"vn2 s/n: 1, sdd", CPerformanceNotes::kSddFamily, "Lyt-1SDD", true},
        {"KB7 S/N: 3 CdTe", CPerformanceNotes::kCdTeFamily, "Lyt-3", false},
        {"", CPerformanceNotes::kStandardFamily, "Lyt-1", true},
    };
    for (const auto& c : cases) {
        CPerformanceNotes p;
        // The fourth preamp is chosen before the captions change, so the test sees
        // SetPreampCaptions drop a choice whose caption goes away: CdTe disables it and preamp
        // falls back to 0.
        p.preamp = 3;
        p.SetPreampCaptions(c.notes);
        EXPECT_EQ(CPerformanceNotes::FamilyOf(c.notes), c.family) << c.notes;
        // The first caption carries the family suffix, "Lyt-1FAST" or "Lyt-1SDD", none for
        // standard, and CdTe's first caption is "Lyt-3".
        EXPECT_EQ(p.captions[0], c.first) << c.notes;
        EXPECT_EQ(p.PreampEnabled(3), c.fourthEnabled) << c.notes;
        // A choice without a caption cannot stay selected.
        EXPECT_EQ(p.preamp, c.fourthEnabled ? 3 : 0) << c.notes;
    }
    // Preamp 3 is reset to 0 by the CdTe captions, so the text names caption 0, "Lyt-3", followed
    // by " Preamp".
    CPerformanceNotes cdte;
    cdte.preamp = 3;
    cdte.ticked[CPerformanceNotes::kPreampType] = true;
    cdte.SetPreampCaptions("CDTE");
    EXPECT_EQ(cdte.BuildPerformanceText(), "Lyt-3 Preamp");
}

TEST(PerformancePageText, MissingValuesAndNotes)
{
    CPerformanceNotes p;
    // A default object has nothing ticked, so there is neither text nor anything missing.
    EXPECT_EQ(p.BuildPerformanceText(), "") << "nothing ticked";
    EXPECT_EQ(p.CheckMissingData(), "");

    // The preamp type alone gives no text while no preamplifier is chosen, and it is never
    // reported as missing.
    p.ticked[CPerformanceNotes::kPreampType] = true;
    EXPECT_EQ(p.BuildPerformanceText(), "") << "no preamplifier chosen";
    EXPECT_EQ(p.CheckMissingData(), "") << "the type needs no value";

    // With every option ticked and no values, each option that needs a value is listed once, in
    // option order, joined by "\n" without a trailing one; Replaced and the preamp type need none
    // and are absent.
    p.ticked.fill(true);
    EXPECT_EQ(p.CheckMissingData(), "Temperature Monitor Data Missing\nResolution data (FWHM) Data Missing\n"
                                    "Reset Time Data Missing\nPeaking Time Data Missing\nHV Bias Data Missing\n"
                                    "Velmor Code Data Missing\nPreamp Serial Number Data Missing");

    // Values in option order; the empty entries are Replaced and the preamp type, which take no
    // value, and FormatTemperature(230.0) and FormatHighVoltage(-110.0) become "T = 230.0 Degrees
    // K" and "HV Bias: -110.0 Volts" in the text.
    p.values = {CPerformanceNotes::FormatTemperature(230.0), "FWHM@5.895keV:139eV", "12", "0.8uS",
                CPerformanceNotes::FormatHighVoltage(-110.0), "S152-GB13AAA-0N", "", "P77", ""};
    p.SetPreampCaptions("SDD");
    // Choice 1 of the SDD captions reads "Lyt-2SDD", so choice i is named Lyt-(i+1) plus the
    // family suffix.
    p.preamp = 1;
    EXPECT_EQ(p.CheckMissingData(), "");
    // Items are joined by ", " and a "\r\n" follows the separator after the fourth and eighth
    // items; the last item has no separator.
    EXPECT_EQ(p.BuildPerformanceText(),
              "T = 230.0 Degrees K, FWHM@5.895keV:139eV, Reset Time: 12 Seconds, Tested with 0.8uS Peak Time, "
              "\r\nHV Bias: -110.0 Volts, Velmor Code # S152-GB13AAA-0N, Replaced Detector, Preamp SN: P77, "
              "\r\nLyt-2SDD Preamp");

    // Items appear in option order, not in the order they were ticked: Reset Time before Replaced
    // Detector, and two items get no line break.
    CPerformanceNotes few;
    few.ticked[CPerformanceNotes::kReplaced] = true;
    few.ticked[CPerformanceNotes::kResetTime] = true;
    few.values[CPerformanceNotes::kResetTime] = "4";
    EXPECT_EQ(few.BuildPerformanceText(), "Reset Time: 4 Seconds, Replaced Detector");
    // Clearing a ticked value makes it missing; a single entry has no trailing newline.
    few.values[CPerformanceNotes::kResetTime].clear();
    EXPECT_EQ(few.CheckMissingData(), "Reset Time Data Missing");
}

// BuildFileName always builds the name, joining serial, area, thickness, peaking time, tag, an
// optional ReturnN and the customer with '_' plus ".mca", even when fields are empty; each empty
// field adds its label and "\r\n" to missing and makes the result FALSE.
TEST(SystemPageText, SixFieldFileName)
{
    const CSystemSelection full = CompleteFields();
    const struct {
        const char* name;
        CSystemSelection fields;
        BOOL ok;
        const char* file;
        const char* missing;
    } cases[] = {
        {"all fields", full, TRUE, "JQ1234_7mm2_500uM_0.8uS_Fe55_Acme.mca", ""},
        {"customer return 3",
         [&] {
             CSystemSelection s = full;
             s.customerReturn = true;
             // The label is trimmed, " 3 " giving "_Return3" just before the customer.
             s.returnLabel = " 3 ";
             return s;
         }(),
         TRUE, "JQ1234_7mm2_500uM_0.8uS_Fe55_Return3_Acme.mca", ""},
        {"no serial name",
         [&] {
             CSystemSelection s = full;
             s.serialName.clear();
             return s;
         }(),
         FALSE, "_7mm2_500uM_0.8uS_Fe55_Acme.mca", "Serial Number\r\n"},
        {"typed fields confined to one name",
         [&] {
             // '.' and '/' are dropped from every typed field: "JQ../12" gives "JQ12", "1/../2"
             // gives "Return12", "A/S" gives "AS".
             CSystemSelection s = full;
             s.serialName = "JQ../12";
             s.tag = "../x";
             s.customer = "A/S";
             s.customerReturn = true;
             s.returnLabel = "1/../2";
             return s;
         }(),
         TRUE, "JQ12_7mm2_500uM_0.8uS_x_Return12_AS.mca", ""},
        {"a customer of separators only is missing",
         [&] {
             // Dropping the separators leaves the customer empty, so it is reported missing under
             // the label "Customer " with its trailing space.
             CSystemSelection s = full;
             s.customer = "../";
             return s;
         }(),
         FALSE, "JQ1234_7mm2_500uM_0.8uS_Fe55_.mca", "Customer \r\n"},
        {"nothing", CSystemSelection{}, FALSE, "_____.mca",
         "Serial Number\r\nDetector Area\r\nDetector Thickness\r\nPeaking Time\r\nTag\r\nCustomer \r\n"},
    };
    for (const auto& c : cases) {
        std::string file, missing;
        EXPECT_EQ(c.fields.BuildFileName(file, missing), c.ok) << c.name;
        EXPECT_EQ(file, c.file) << c.name;
        EXPECT_EQ(missing, c.missing) << c.name;
    }
}

// CheckSerialFileName needs the serial to begin with the prefix and go on past it; on success it
// adds "_Return3" for a return and ".mca", while on failure file holds the bare serial with no
// extension and missing names the fault.
TEST(SystemPageText, SerialNumberFileName)
{
    const struct {
        const char* serial;
        const char* prefix;
        bool customerReturn;
        BOOL ok;
        const char* file;
        const char* missing;
    } cases[] = {
        {"JQ1234", "JQ", false, TRUE, "JQ1234.mca", ""},
        {"JQ1234", "JQ", true, TRUE, "JQ1234_Return3.mca", ""},
        {"", "JQ", false, FALSE, "", "Serial Number\r\n"},
        {"1234", "JQ", false, FALSE, "1234", "Serial Number missing prefix\r\n"},
        {"JQ", "JQ", false, FALSE, "JQ", "Serial Number missing digits\r\n"},
        {"JQ/../12", "JQ", false, TRUE, "JQ12.mca", ""},
    };
    for (const auto& c : cases) {
        CSystemSelection s;
        s.serialName = c.serial;
        s.customerReturn = c.customerReturn;
        // The label is set in every case; only rows with customerReturn show it in the name.
        s.returnLabel = "3";
        std::string file, missing;
        EXPECT_EQ(s.CheckSerialFileName(c.prefix, file, missing), c.ok) << c.serial;
        EXPECT_EQ(file, c.file) << c.serial;
        EXPECT_EQ(missing, c.missing) << c.serial;
    }
}

// ClampReturnLabel returns replacement text for a typed label out of 1..20 or not a number ("0"
// and "abc" become "1", "25" becomes "20") and sets position to it; a valid label, trimmed,
// returns "" and sets position to its number.
TEST(SystemPageText, ReturnLabelStaysWithinRange)
{
    const struct {
        const char* typed;
        const char* replaced;
        int position;
    } cases[] = {{"0", "1", 1}, {"25", "20", 20}, {"abc", "1", 1}, {"7", "", 7}, {" 3 ", "", 3}, {"", "", -5}};
    for (const auto& c : cases) {
        // Position starts at -5 so the empty case shows it is left untouched.
        int position = -5;
        EXPECT_EQ(CSystemSelection::ClampReturnLabel(c.typed, position), c.replaced) << c.typed;
        EXPECT_EQ(position, c.position) << c.typed;
    }
}

using SystemPageData = ProductionTest;

// GetSystem looks the part up in the station's designator data and fills the description; in the
// first case the text says 500uM while the thickness field reads 450uM, so the two come from
// separate lookups.
TEST_F(SystemPageData, GetSystemChoosesTheDescription)
{
    const struct {
        const char* part;
        const char* typeOfSystem;
        const char* thickness;
    } cases[] = {
        {"S152-GB13AAA-0N", "7mm2 SDD, 500uM, 2 stage cooler", "450uM"},
        // A long description of exactly 15 characters is not used.
        {"S152-HBJ1AAA-0N", "Fast SDD", "500uM"},
        {"X152-GB13AAA-0N",
         "Type - Si-PIN, Area - 7mm2, Thickness - 450uM, Cooler - 2 stage, Package - TO-8, Window - Be 0.5mil, "
         "\r\nCollimator - Internal, Preamp - Reset, Test - Standard, Revision - Rev 0, Extension - Normal",
         "450uM"},
    };
    for (const auto& c : cases) {
        // A fresh data object per case, so the designator check cannot pass on a value left by an
        // earlier case.
        auto data = MakeData();
        CSystemSelection::Description d;
        EXPECT_TRUE(CSystemSelection::GetSystem(*data, c.part, true, d)) << c.part;
        EXPECT_EQ(d.typeOfSystem, c.typeOfSystem) << c.part;
        EXPECT_EQ(d.area, "7mm2") << c.part;
        EXPECT_EQ(d.thickness, c.thickness) << c.part;
        // GetSystem also records the part as the data's designator.
        EXPECT_EQ(data->m_strDesignator, c.part);
    }

    auto data = MakeData();
    CSystemSelection::Description d;
    // An empty part fails and leaves the description text empty.
    EXPECT_FALSE(CSystemSelection::GetSystem(*data, "", true, d));
    EXPECT_EQ(d.typeOfSystem, "");

    // Flags of the description: the customer build with its notes option,
    // the SDD and fast families.
    CSystemSelection::GetSystem(*data, "S152-G2J4SB7-0N", true, d);
    // With the third argument true the cooler text gains "Low Profile/Bimetal Shield", and the SDD
    // family ends the text with ", SDD".
    EXPECT_NE(d.typeOfSystem.find("Cooler - 2 stage Low Profile/Bimetal Shield"), std::string::npos);
    EXPECT_EQ(d.typeOfSystem.substr(d.typeOfSystem.size() - 5), ", SDD");
    // With false the same part's text has no "Low Profile" addition.
    CSystemSelection::GetSystem(*data, "S152-G2J4SB7-0N", false, d);
    EXPECT_EQ(d.typeOfSystem.find("Low Profile"), std::string::npos);
    // A fast-family part ends with ", Fast" instead.
    CSystemSelection::GetSystem(*data, "S152-HBJ1AAB-0N", false, d);
    EXPECT_EQ(d.typeOfSystem.substr(d.typeOfSystem.size() - 6), ", Fast");
}

TEST_F(SystemPageData, PartNumberFieldsCannotNameAFolder)
{
    auto data = MakeData();
    // Entries with path separators are written where the test's part number looks up its area and
    // thickness.
    ASSERT_TRUE(data->m_iniDesignator.WriteString("../../tmp", "9", "Detector Area"));
    ASSERT_TRUE(data->m_iniDesignator.WriteString("a/b", "7", "Detector Thickness"));
    CSystemSelection::Description d;
    // GetSystem strips '.' and '/' from the looked-up fields, giving "tmp" and "ab".
    CSystemSelection::GetSystem(*data, "S972-GB13AAA-0N", false, d);
    EXPECT_EQ(d.area, "tmp");
    EXPECT_EQ(d.thickness, "ab");
}

// Next checks that a system is chosen, that its notes are not empty, the file name fields and the
// folder, in that order of messages; on success it stores the folder joined to the file name, the
// customer and the tag.
TEST_F(SystemPageData, NextChecksAndStores)
{
    const CSystemSelection fields = CompleteFields();
    const struct {
        const char* name;
        const char* designator;
        const char* typeOfSystem;
        const char* tag;
        const char* folder;
        const char* errors;
        // Failing cases expect no file, so the default is empty.
        const char* file = "";
    } cases[] = {
        {"no system chosen", "", "SDD", "Fe55", "/s/", "Please select the system type.\r\n"},
        {"notes emptied", "S152-GB13AAA-0N", "", "Fe55", "/s/",
         "Please reselect the system type and verify the system notes.\r\n"},
        {"tag and folder missing", "S152-GB13AAA-0N", "SDD", "", "", "Tag\r\n Please choose a spectra folder\r\n"},
        {"complete", "S152-GB13AAA-0N", "SDD", "Fe55", "/s/", "", "/s/JQ1234_7mm2_500uM_0.8uS_Fe55_Acme.mca"},
        {"typed folder without its '/'", "S152-GB13AAA-0N", "SDD", "Fe55", "data/wiz", "",
         "data/wiz/JQ1234_7mm2_500uM_0.8uS_Fe55_Acme.mca"},
    };
    for (const auto& c : cases) {
        auto data = MakeData();
        data->m_strDesignator = c.designator;
        CSystemSelection s = fields;
        s.tag = c.tag;
        std::string errors;
        // Next is expected to succeed exactly when no error text is expected.
        EXPECT_EQ(s.Next(*data, c.typeOfSystem, c.folder, "Acme Corp", c.tag, errors), *c.errors == '\0') << c.name;
        EXPECT_EQ(errors, c.errors) << c.name;
        // The system notes are stored whether or not Next succeeds.
        EXPECT_EQ(data->m_strSystemNotes, c.typeOfSystem) << c.name;
        if (errors.empty()) {
            EXPECT_EQ(data->m_strFileName, c.file) << c.name;
            EXPECT_EQ(data->m_strCustomer, "Acme Corp");
            EXPECT_EQ(data->m_strTag, "Fe55");
            std::string stored;
            // The customer can also be read back through GetCustomerName after a successful Next.
            EXPECT_TRUE(data->GetCustomerName(stored));
            EXPECT_EQ(stored, "Acme Corp");
        } else {
            // On failure the customer is not stored.
            EXPECT_EQ(data->m_strCustomer, "") << c.name;
        }
    }
}
