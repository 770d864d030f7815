// The background test's report and clipboard offer, and the part-number
// table conversion of Ctrl+W.
#include "external/PlotTestTools.h"
#include "tests/hub/HubSpectrumFixture.h"

#include "spectrum/TextClipboard.h"

#include <QFile>
#include <QLocale>

#include <functional>

namespace {

// Registers itself as the text clipboard for its lifetime and records every text offered, always
// reporting success; the destructor unregisters it so no later call reaches a destroyed object.
struct RecordingClipboard : ITextClipboard {
    RecordingClipboard() { SetTextClipboard(this); }
    ~RecordingClipboard() override { SetTextClipboard(nullptr); }
    bool SetText(const std::string& t) override
    {
        texts.push_back(t);
        return true;
    }
    std::vector<std::string> texts;
};

// Header of every report that gets past the region and calibration checks.
constexpr const char* kHead = "Background Test Data\r\n--------------------\r\n";

} // namespace

class BackgroundTest : public HubSpectrumTestBase {
protected:
    void SetUp() override
    {
        HubSpectrumTestBase::SetUp();
        // The C locale makes every report use '.' as the decimal point, whatever an earlier test
        // set as default.
        QLocale::setDefault(QLocale::c());
    }

    // A spectrum of 256 << gain channels, calibrated linearly with slope
    // (energy per channel), with one region and the given counts.
    CSpectrum* Calibrated(int gain, double slope, const std::vector<std::pair<int, double>>& counts)
    {
        // Counts go into the channels given; only the slope is set and marked valid, and a region
        // 10..20 is added so the report does not stop at "No ROIs".
        CSpectrum* s = AddPlain(gain);
        for (const auto& [channel, value] : counts)
            s->m_pData[channel] = value;
        s->m_calibrate.m_dB = slope;
        s->m_calibrate.m_bValid = 1;
        s->m_roi.Append(10, 20);
        return s;
    }
};

TEST_F(BackgroundTest, ReportTexts)
{
    // 1/128 keV per channel: peak window 750..759, background 122..134,
    // valley 671..673.
    std::vector<std::pair<int, double>> fe55{{755, 1000.0}, {671, 20.0}, {672, 20.0}, {673, 20.0}};
    // Thirteen background channels of 10 average 10, so PB is 1000 / 10 = 100.0; the three valley
    // channels of 20 give PV 1000 / 20 = 50.0.
    for (int c = 122; c <= 134; ++c)
        fe55.emplace_back(c, 10.0);
    const std::string full = std::string(kHead) + "Peak Counts \r\n1000\r\n\r\nPeak to Background (PB) \r\n100.0\r\n"
                                                  "\r\nPeak to Valley (PV) \r\n50.0\r\n";
    // 1/256 keV per channel on 256 channels: everything lands on the last
    // channels; the windows end there.
    std::vector<std::pair<int, double>> atEnd;
    for (int c = 243; c <= 255; ++c)
        atEnd.emplace_back(c, c == 250 ? 900.0 : 10.0);

    const struct {
        const char* name;
        int gain;
        double slope;
        std::vector<std::pair<int, double>> counts;
        const char* autoCal;
        std::string report;
        std::function<void(CSpectrum&)> change;
    } cases[] = {
        {"keV calibration", 2, 1.0 / 128, fe55, "5.89", full, nullptr},
        {"eV calibration", 2, 1000.0 / 128, fe55, "5895", full, nullptr},
        {"662 still means keV", 2, 1000.0 / 128, fe55, "662",
         "Spectrum not correctly calibrated.\r\nAlpha Peak channel error.\r\nPlease calibrate before test.\r\n",
         nullptr},
        {"no regions", 2, 1.0 / 128, fe55, "5.89", "No ROIs in spectrum.\r\n, Please calibrate before test.",
         [](CSpectrum& s) { s.m_roi.RemoveAll(); }},
        {"not calibrated", 2, 1.0 / 128, fe55, "5.89", "Spectrum not calibrated.\r\n, Please calibrate before test.",
         [](CSpectrum& s) { s.m_calibrate.m_bValid = 0; }},
        {"no peak counts", 2, 1.0 / 128, {}, "5.89", std::string(kHead) + "Peak Counts \r\n0\r\n", nullptr},
        {"no background counts", 2, 1.0 / 128, {{755, 1000.0}, {672, 20.0}}, "5.89",
         std::string(kHead) + "Peak Counts \r\n1000\r\nNo 1Kev AVE Counts Found\r\n\r\nPeak to Valley (PV) \r\n150.0\r\n",
         nullptr},
        {"no valley counts", 2, 1.0 / 128, {{755, 1000.0}, {130, 13.0}}, "5.89",
         std::string(kHead) + "Peak Counts \r\n1000\r\n\r\nPeak to Background (PB) \r\n1000.0\r\n"
                              "No Valley AVE Counts Found\r\n",
         nullptr},
        {"coarse calibration leaves out both ratios", 2, 0.125, {{47, 500.0}, {8, 5.0}, {42, 5.0}}, "5.89",
         std::string(kHead) + "Peak Counts \r\n500\r\n", nullptr},
        {"windows clamped to the last channel", 0, 1.0 / 256, atEnd, "5.89",
         std::string(kHead) + "Peak Counts \r\n900\r\n\r\nPeak to Background (PB) \r\n11.5\r\n"
                              "\r\nPeak to Valley (PV) \r\n135.0\r\n",
         nullptr},
    };
    // The change runs after the spectrum is built and before the report, so it can undo the region
    // or the calibration.
    for (const auto& c : cases) {
        CSpectrum* s = Calibrated(c.gain, c.slope, c.counts);
        if (c.change)
            c.change(*s);
        // With only channel 672 in the valley, its average is 20 / 3 and PV is 150.0; with only
        // channel 130 at 13 among thirteen background channels, the average is 1 and PB is 1000.0.
        EXPECT_EQ(CPlotTestTools::BackgroundReport(*s, c.autoCal), c.report) << c.name;
    }
}

TEST_F(BackgroundTest, ReportIsOfferedToTheClipboard)
{
    // Installed before any run so that each copy made by RunBackgroundTest is recorded.
    RecordingClipboard clipboard;
    CSpectrum* s = AddPlain(2);
    const std::string report = CPlotTestTools::BackgroundReport(*s, "5.89");

    // Answers are used in order: the first run gets No, the second Yes.
    m_prompter.messageAnswers = {IDNO, IDYES};
    CPlotTestTools::RunBackgroundTest(s, "5.89");
    EXPECT_TRUE(clipboard.texts.empty()) << "No leaves the clipboard as it was";
    // Only the first run's prompt is checked here; shown holds every prompt.
    ASSERT_EQ(m_prompter.shown.size(), 1u);
    EXPECT_EQ(m_prompter.shown[0].text, report + "\r\n\r\nCopy to Clipboard?");
    EXPECT_EQ(m_prompter.shown[0].caption, "Background Test");
    // The default button is the second one, No.
    EXPECT_EQ(m_prompter.shown[0].style, MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2);

    CPlotTestTools::RunBackgroundTest(s, "5.89");
    // Yes copies the report framed by a "Background Test" title and a closing "\r\n".
    EXPECT_EQ(clipboard.texts, std::vector<std::string>{"Background Test\r\n\r\n" + report + "\r\n"});

    CPlotTestTools::RunBackgroundTest(nullptr, "5.89");
    // A null spectrum shows no prompt, so the count stays at the two prompts of the earlier runs.
    EXPECT_EQ(m_prompter.shown.size(), 2u) << "nothing without a spectrum";
}

TEST(PlotTestToolsText, FormatNumber)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // FormatNumber follows the default QLocale: German groups thousands with '.' and uses ',' for
    // the decimal point.
    EXPECT_EQ(CPlotTestTools::FormatNumber(12345.678, 1), "12.345,7");
    QLocale::setDefault(QLocale::c());
    // A negative precision gives six decimals; precision 0 rounds 2.45 to "2".
    EXPECT_EQ(CPlotTestTools::FormatNumber(2.5, -1), "2.500000");
    EXPECT_EQ(CPlotTestTools::FormatNumber(2.45, 0), "2");
}

TEST(PartNumberConversion, IniBytesOfTheTable)
{
    testsupport::TempDir dir;
    const std::string fixtures = PIVLAR_EXTERNAL_FIXTURES;
    const std::string target = dir.File("M1PartNumberTable.ini");

    // With false the call reports success but writes no file.
    EXPECT_TRUE(CPlotTestTools::ConvertPartNumberTable(false, fixtures + "M1PartNumberTable.csv", target));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(target))) << "without the table at start-up nothing is made";

    EXPECT_TRUE(CPlotTestTools::ConvertPartNumberTable(true, fixtures + "M1PartNumberTable.csv", target));
    // With true the CSV is converted to an INI equal, byte for byte, to the expected fixture.
    EXPECT_EQ(testsupport::ReadFile(target), testsupport::ReadFile(fixtures + "M1PartNumberTable.expected.ini"));

    // A table that cannot be read still reports success and leaves an empty INI.
    EXPECT_TRUE(CPlotTestTools::ConvertPartNumberTable(true, dir.File("gone.csv"), target));
    EXPECT_EQ(testsupport::ReadFile(target), "") << "an unreadable table gives an INI without sections";
}
