// The wizard run around the pages: prefilled measured values, the device
// notes and what a finished wizard writes into the spectrum.
#include "external/AddNoteRun.h"
#include "external/DeviceNotes.h"
#include "tests/external/ProductionFixture.h"
#include "tests/hub/HubSpectrumFixture.h"

using AddNotePrefill = ProductionTest;

// Each row gives Prefill one source and the expected results. Live rows pass deviceType, peaking
// time, temperature text, high voltage and option code. File rows pass deviceClass and the stored
// strings. When hvValid is false the high voltage is expected to be -1.0. When tempValid is false
// the temperature is 0.0.
TEST_F(AddNotePrefill, MeasuredValuesBySource)
{
    using In = CAddNoteRun::Inputs;
    // Inputs as a live device would give them; the option code is 0 unless a row passes one.
    auto live = [](int type, double tpea, const char* tec, double hv, int option = 0) {
        In in;
        in.deviceType = type;
        in.peakingTime = tpea;
        in.tecTempText = tec;
        in.hvSetting = hv;
        in.optionCode = option;
        return in;
    };
    // Starts from live values (230.0K, 110.0) and then clears live. The file rows expect 225.0 and
    // -110.0, so Prefill must take the stored strings and ignore the live fields.
    auto file = [&](int cls, const char* tpea, const char* tec, const char* hv) {
        In in = live(10, 0.8, "230.0K", 110.0);
        in.live = false;
        in.deviceClass = cls;
        in.storedPeakingTime = tpea;
        in.storedTemperature = tec;
        in.storedHighVoltage = hv;
        return in;
    };
    const struct {
        const char* name;
        In in;
        const char* peaking;
        bool tempValid;
        double temp;
        bool hvValid;
        double hv;
    } cases[] = {
        {"live current processor", live(10, 0.8, "230.5K", 110.0), "0.8uS", true, 230.5, true, 110.0},
        {"live short peaking time", live(5, 0.05, "", 0.0), "0.05uS", true, 0.0, true, 0.0},
        {"live peaking time not set", live(8, 0.0, "230.0K", 0.0), "0.0", true, 230.0, true, 0.0},
        {"live VN2 with the germanium supply", live(6, 1.6, "230.0K", 1000.0, 1), "1.6uS", false, 0.0, true, 1000.0},
        {"live VN2 without it", live(6, 1.6, "230.0K", 1000.0, 0), "1.6uS", true, 230.0, true, 1000.0},
        {"live TQ4G with a temperature", live(7, 1.0, "240.0K", 99.0), "1.0uS", true, 240.0, false, -1.0},
        {"live WK5 without a temperature", live(9, 1.0, "", 99.0), "1.0uS", false, 0.0, false, -1.0},
        {"live older processor", live(2, 1.0, "230.0K", 99.0), "0.0uS", true, 230.0, true, 99.0},
        {"live oldest", live(1, 1.0, "230.0K", 99.0), "0.0uS", false, 0.0, false, -1.0},
        {"file with a device class", file(10, "3.20uS", "225.0K", "-110"), "3.20uS", true, 225.0, true, -110.0},
        {"file without a device class", file(0, "3.20uS", "225.0K", "-110"), "0.0uS", true, 225.0, true, -110.0},
    };
    // Each row gets new data with the peaking time set to "stale". This shows Prefill overwrites
    // it on every path, including the ones that give "0.0uS" or "0.0".
    for (const auto& c : cases) {
        auto data = MakeData();
        data->m_strPeakingTime = "stale";
        CAddNoteRun::Prefill(*data, c.in);
        EXPECT_EQ(data->m_strPeakingTime, c.peaking) << c.name;
        EXPECT_EQ(data->m_bTempValid, c.tempValid) << c.name;
        EXPECT_DOUBLE_EQ(data->m_dTemperature, c.temp) << c.name;
        EXPECT_EQ(data->m_bHvValid, c.hvValid) << c.name;
        EXPECT_DOUBLE_EQ(data->m_dHv, c.hv) << c.name;
        // None of these inputs marks a region as evaluated, so the resolution text stays at a zero
        // centroid and zero width from every source.
        EXPECT_EQ(data->FormatFwhmText(data->m_dCentroid, data->m_dFwhm), "FWHM@0.000keV:0eV") << c.name;
    }
}

// The unit is taken from the auto-calibration units. " keV " with blanks and an empty string both
// give keV, so 0.139 keV is shown as 139 eV. With "eV" the centroid 5.895 rounds to "6eV" and the
// width 139 stays 139 eV. A negative width is shown as 0eV.
TEST_F(AddNotePrefill, SelectedRegionGivesTheResolution)
{
    const struct {
        const char* units;
        double fwhm;
        const char* unit;
        const char* text;
    } cases[] = {
        {" keV ", 0.139, "keV", "FWHM@5.895keV:139eV"},
        {"", 0.139, "keV", "FWHM@5.895keV:139eV"},
        {"eV", 139.0, "eV", "FWHM@6eV:139eV"},
        {"keV", -0.5, "keV", "FWHM@5.895keV:0eV"},
    };
    for (const auto& c : cases) {
        // Only the region fields are set; every other input keeps its default.
        CAddNoteRun::Inputs in;
        in.roiEvaluated = true;
        in.centroidEnergy = 5.895;
        in.fwhmEnergy = c.fwhm;
        in.autoCalUnits = c.units;
        auto data = MakeData();
        CAddNoteRun::Prefill(*data, in);
        EXPECT_EQ(data->m_strUnit, c.unit) << c.units;
        EXPECT_EQ(data->FormatFwhmText(data->m_dCentroid, data->m_dFwhm), c.text) << c.units;
    }
}

// FilterNoteLine keeps the temperature and HV Bias fields only when more text follows them, and
// cuts at the comma after HV Bias. It keeps a Velmor code line only when the code is long enough,
// and cuts off what follows the code. A line that starts with HV Bias is dropped.
TEST(DeviceNotesText, NoteLines)
{
    const struct {
        const char* line;
        const char* kept;
    } filter[] = {
        {"<not>T = 230.0 Degrees K, HV Bias: -110.0 Volts, Preamp SN: P7\r\n",
         "<not>T = 230.0 Degrees K, HV Bias: -110.0 Volts, \r\n"},
        {"<not>T = 230.0 Degrees K, HV Bias: -110.0 Volts\r\n", ""},
        {"<not>T = 230.0 Degrees K, FWHM@5.895keV:139eV\r\n", ""},
        {"<not>Velmor Code # S152-GB13AAA-0N, Replaced Detector\r\n", "<not>Velmor Code # S152-GB13AAA-0N\r\n"},
        {"<not>Velmor Code # S1\r\n", ""},
        {"<not>HV Bias: -110.0 Volts, x\r\n", ""},
    };
    for (const auto& f : filter)
        EXPECT_EQ(CDeviceNotes::FilterNoteLine(f.line), f.kept) << f.line;

    // Each line gets the prefix and ends in CRLF. A final CRLF does not add an empty line, and
    // empty text gives empty output.
    EXPECT_EQ(CDeviceNotes::PrefixNoteLines("", "<gen>"), "");
    EXPECT_EQ(CDeviceNotes::PrefixNoteLines("A\r\nB", "<gen>"), "<gen>A\r\n<gen>B\r\n");
    EXPECT_EQ(CDeviceNotes::PrefixNoteLines("A\r\nB\r\n", "<gen>"), "<gen>A\r\n<gen>B\r\n");
    // Lines pass through the same filter: "Reset Time" is dropped and the Velmor code is cut to
    // its first 15 digits.
    EXPECT_EQ(CDeviceNotes::PrefixNoteLines("T = 1, HV Bias: 2, x\r\nReset Time: 3\r\nVelmor Code # 12345678901234567890",
                                            "<not>"),
              "<not>T = 1, HV Bias: 2, \r\n<not>Velmor Code # 123456789012345\r\n");

    // The match is case-sensitive: "vn2" and "Norda" are not found. "TQ4" counts only with the
    // "-X" suffix.
    for (const char* model : {"VN2", "NORDA", "KB7", "PELLAM", "TQ4-X"})
        EXPECT_TRUE(CDeviceNotes::ContainsKnownModel(std::string("RM3 S/N: 1, ") + model + " S/N: 2")) << model;
    EXPECT_FALSE(CDeviceNotes::ContainsKnownModel("vn2 S/N: 1, Norda S/N: 2, TQ4 S/N: 3"));

    // Without a known model in the hardware notes, Build returns nothing at all. With one, the
    // hardware line gets <gen> and the filtered notes get <not>, so the FWHM line is dropped.
    EXPECT_EQ(CDeviceNotes::Build("RM3 S/N: 1", "T = 1, HV Bias: 2, x"), "");
    EXPECT_EQ(CDeviceNotes::Build("VN2 S/N: 1", "T = 1, HV Bias: 2, x\r\nFWHM@1keV:1eV"),
              "<gen>VN2 S/N: 1\r\n<not>T = 1, HV Bias: 2, \r\n");
}

// Calibration slope 0.01 turns the region's centroid of 590 channels into 5.9 and its FWHM of 14
// into 0.14. Only MARGINAL and GOOD status count as evaluated.
TEST_F(HubSpectrumTestBase, AddNoteRunReadsAndWritesTheSpectrum)
{
    CSpectrum* s = AddPlain(2);
    s->m_calibrate.m_dB = 0.01;
    s->m_calibrate.m_bValid = 1;
    s->m_strDeviceText[CAddNoteRun::kStoredPeakingTime] = "3.20uS";
    s->m_nDeviceClass = 9;
    s->m_roi.Append(580, 600);
    s->m_roi.ElementAt(0).m_dCentroid = 590.0;
    s->m_roi.ElementAt(0).m_dFWHM = 14.0;

    const struct {
        int status;
        bool evaluated;
    } statuses[] = {{ROI_STATUS_NONE, false}, {ROI_STATUS_BAD, false}, {ROI_STATUS_MARGINAL, true},
                    {ROI_STATUS_GOOD, true}};
    for (const auto& st : statuses) {
        s->m_roi.ElementAt(0).m_nStatus = st.status;
        s->m_roi.m_nSelected = 0;
        CAddNoteRun::Inputs in;
        CAddNoteRun::FromSpectrum(*s, false, in);
        EXPECT_EQ(in.roiEvaluated, st.evaluated) << st.status;
        // The device class and stored peaking time are read whatever the region status.
        EXPECT_EQ(in.deviceClass, 9);
        EXPECT_EQ(in.storedPeakingTime, "3.20uS");
        if (st.evaluated) {
            EXPECT_NEAR(in.centroidEnergy, 5.9, 1e-9);
            EXPECT_NEAR(in.fwhmEnergy, 0.14, 1e-9);
        }
    }
    // A selection of -1 means no region, so nothing counts as evaluated even though the region
    // still has GOOD status.
    s->m_roi.m_nSelected = -1;
    CAddNoteRun::Inputs none;
    CAddNoteRun::FromSpectrum(*s, false, none);
    EXPECT_FALSE(none.roiEvaluated) << "no region selected";

    testsupport::TempDir station;
    platform::ProfileStore store("PivlarProductionTest", "Pivlar");
    CAddNoteData data(CProductionFiles::InFolder(station.Path()), store);
    data.m_strTag = "Fe55";
    data.m_strFileName = "/spectra/JQ1_7mm2.mca";
    data.m_strCustomer = "Acme";
    data.m_strHardwareNotes = "VN2 S/N: 1";
    data.m_strSystemNotes = "SDD";
    data.m_strPerformanceNotes = "FWHM@5.9keV:140eV";
    // Tag goes to the header tag, file name to the path, and customer to the description.
    // Hardware, system and performance notes go to the general, system and plain notes.
    CAddNoteRun::ApplyToSpectrum(*s, data);
    EXPECT_EQ(s->m_header.m_strTag, "Fe55");
    EXPECT_EQ(s->m_header.m_strPath, "/spectra/JQ1_7mm2.mca");
    EXPECT_EQ(s->m_header.m_strDescription, "Acme");
    EXPECT_EQ(s->m_header.m_strGenNotes, "VN2 S/N: 1");
    EXPECT_EQ(s->m_header.m_strSysNotes, "SDD");
    EXPECT_EQ(s->m_header.m_strNotes, "FWHM@5.9keV:140eV");
}
