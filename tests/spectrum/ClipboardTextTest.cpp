/*
 * Tests the plain-text export of a spectrum built by BuildClipboardText, the library-line lookup
 * MatchLibraryLine, and CopyAsText, which passes the text to the installed ITextClipboard. The
 * fixture makes a 256-channel spectrum with a known triangular peak and fixed header fields. The
 * text is then compared whole or searched for fragments. It holds header lines, then calibration
 * and ROI blocks when there are points or regions, then one tab-separated row per channel. Profile
 * settings for calibration, FWHM and centroid methods change the ROI headings and columns.
 */
#include "spectrum/Lib.h"
#include "spectrum/TextClipboard.h"
#include "tests/spectrum/SpectrumFixture.h"

#include <cmath>
#include <cstring>

namespace {

// Keeps the last text and a call count, and returns accept so a test can make the clipboard
// refuse.
class RecordingClipboard : public ITextClipboard {
public:
    bool SetText(const std::string& t) override
    {
        text = t;
        ++calls;
        return accept;
    }
    std::string text;
    int calls = 0;
    bool accept = true;
};

class ClipboardText : public SpectrumTestBase {
protected:
    void TearDown() override
    {
        // The recorder is a local of its test, so the global pointer is cleared before a later
        // test could reach a destroyed object; the library is emptied for the same reason.
        SetTextClipboard(nullptr);
        Lib().Clear();
        SpectrumTestBase::TearDown();
    }
    // 256 channels: a triangle of net area 2500 at channel 100 on 10 counts.
    CSpectrum* PeakSpectrum()
    {
        AddLive();
        // The triangle above the flat 10 counts is 500 at channel 100, falling by 100 per channel,
        // to zero five channels out: net area 500 + 2 * (400 + 300 + 200 + 100) = 2500.
        CSpectrum* s = AddFilled(0, [](int i) { return 10.0 + std::max(0, 500 - 100 * std::abs(i - 100)); }, "S1");
        s->m_header.m_strPath = "S1.mca";
        s->m_header.m_strDescription = "d";
        std::strcpy(s->m_szStartTime, "01/02/2024 10:11:12");
        return s;
    }
    static std::string DataRows(const CSpectrum& s)
    {
        // %g keeps six significant digits, so 1234567 is written as 1.23457e+06. Every row ends in
        // LF alone.
        std::string rows = "\nSpectral Data Information\nChannel\tData\n";
        for (int i = 0; i < s.m_nChannels; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "%d\t%g\n", i, s.m_pData[i]);
            rows += line;
        }
        return rows;
    }
};

} // namespace

TEST_F(ClipboardText, ABareSpectrumHasTheHeaderAndTheDataOnly)
{
    CSpectrum* s = PeakSpectrum();
    s->m_pData[3] = 0.125;
    s->m_pData[4] = 1234567.0;
    const std::string text = s->BuildClipboardText();
    // With no calibration points and no regions, only the three header lines and the data follow.
    EXPECT_EQ(text, "Filename:  S1.mca\nDescription:  d\nTimeStamp:  01/02/2024 10:11:12\n" + DataRows(*s));
    EXPECT_NE(text.find("\n3\t0.125\n4\t1.23457e+06\n"), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos) << "rows end with LF alone";
}

TEST_F(ClipboardText, CalibrationRegionsAndTheLibraryMatch)
{
    CSpectrum* s = PeakSpectrum();
    s->m_calibrate.m_strLabel = "keV";
    s->m_calibrate.Add(0, 0);
    s->m_calibrate.Add(100, 100);
    s->m_calibrate.m_nPoints = 2;
    // Two points give a line even with quadratic asked: A = 0, B = 1, C = 0, so channel 100 is
    // energy 100.
    ASSERT_EQ(s->m_calibrate.Fit(1), 1);
    s->m_roi.Append(90, 110);
    // The centroid at 100 lies 1.0 from X1 and 0.3 from X2, so the Element column names X2.
    Lib().InsertLine(99.0, "X1");
    Lib().InsertLine(100.3, "X2");

    const std::string expected = "Filename:  S1.mca\nDescription:  d\nTimeStamp:  01/02/2024 10:11:12\n"
                                 "\nCalibration Information\nLabel:  keV\nChannel\tValue\n0\t0\n100\t100\n"
                                 "A\tB\tC\n0\t1\t0\n"
                                 "\nROI Information\n"
                                 "Start\tEnd\tFWHM (N)\tNet Area\tGross Area\tCentroid (N)\tUncertainty\tStatus\tElement\n"
                                 "90\t110\t5.000\t2500\t2690\t100\t2.15\tGOOD\tX2\n" +
                                 DataRows(*s);
    EXPECT_EQ(s->BuildClipboardText(), expected);
    EXPECT_EQ(s->m_roi.ElementAt(0).m_nStatus, ROI_STATUS_GOOD) << "the regions were recalculated";

    // With the calibration switched off: channels, and no Element column.
    Profile().calibrate_enable = 0;
    const std::string off = s->BuildClipboardText();
    EXPECT_NE(off.find("Uncertainty\tStatus\n90\t110\t5.000\t2500\t2690\t100\t2.15\tGOOD\n"), std::string::npos);
    EXPECT_EQ(off.find("Element"), std::string::npos);
}

// The FWHM method picks the width heading. Method 1 gives SM3 or SM5 by the smoothing count, and 5
// gives FW16 (N16). An unknown method (9) falls back to "FWHM (N)". Centroid methods 1 and 2 give
// M and G, and 7 falls back to N.
TEST_F(ClipboardText, HeadingsFollowTheMethods)
{
    CSpectrum* s = PeakSpectrum();
    s->m_roi.Append(90, 110);
    struct Case {
        int fwhm, smooths, centroid;
        const char* width;
        const char* centre;
    } cases[] = {
        {0, 0, 0, "FWHM (N)", "Centroid (N)"},   {1, 0, 1, "FWHM (SM3)", "Centroid (M)"},
        {1, 1, 2, "FWHM (SM5)", "Centroid (G)"}, {2, 0, 0, "FWHM (%)", "Centroid (N)"},
        {3, 0, 0, "FWHM (G)", "Centroid (N)"},   {4, 0, 0, "FWHM (V)", "Centroid (N)"},
        {5, 0, 7, "FW16 (N16)", "Centroid (N)"}, {9, 0, 0, "FWHM (N)", "Centroid (N)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Profile().m_nFWHMCalcMethod = c.fwhm;
        Profile().m_nFWHMNoSmooths = c.smooths;
        Profile().m_nCentroidCalcMethod = c.centroid;
        const std::string row = std::string("Start\tEnd\t") + c.width + "\tNet Area\tGross Area\t" + c.centre +
                                "\tUncertainty\tStatus\n";
        EXPECT_NE(s->BuildClipboardText().find(row), std::string::npos);
    }
}

TEST_F(ClipboardText, LibraryLineMatch)
{
    CSpectrum* s = PeakSpectrum();
    // With an empty library the answer is "None", which differs from "No match" when nothing lies
    // near.
    EXPECT_EQ(s->MatchLibraryLine(0.1, 5.895), "None") << "no library";
    Lib().InsertLine(5.888, "B");
    Lib().InsertLine(5.899, "A");
    Lib().InsertLine(7.0, "far");
    // B is 0.007 from 5.895 and A is 0.004 from it, so the nearer line wins whatever their
    // insertion order.
    EXPECT_EQ(s->MatchLibraryLine(0.1, 5.895), "A") << "0.004 away beats 0.007";
    EXPECT_EQ(s->MatchLibraryLine(0.0001, 5.895), "No match");
    Profile().library_sens = 1.0;
    // 7.9 lies 0.9 from 7.0 and matches, but 8.0 lies exactly 1.0 away and does not: the test is
    // strictly less than.
    EXPECT_EQ(s->MatchLibraryLine(1.0, 7.9), "far");
    EXPECT_EQ(s->MatchLibraryLine(1.0, 8.0), "No match") << "exactly the tolerance away is not near";
    Lib().Clear();
    Lib().InsertLine(7.5, "high");
    Lib().InsertLine(6.5, "low");
    // Both lines are 0.5 away, and the line inserted second is expected, so "first" here is not
    // insertion order.
    EXPECT_EQ(s->MatchLibraryLine(1.0, 7.0), "low") << "of equally near lines the first";
    Profile().calibrate_enable = 0;
    EXPECT_EQ(s->MatchLibraryLine(0.1, 5.895), "None");
}

TEST_F(ClipboardText, CopyAsTextHandsTheTextToTheClipboard)
{
    CSpectrum* s = PeakSpectrum();
    // The return codes are -2 with no clipboard installed, 0 when the text is taken, and -4 when
    // SetText refuses it.
    EXPECT_EQ(s->CopyAsText(), -2) << "no clipboard";
    RecordingClipboard clipboard;
    SetTextClipboard(&clipboard);
    EXPECT_EQ(s->CopyAsText(), 0);
    EXPECT_EQ(clipboard.text, s->BuildClipboardText());
    clipboard.accept = false;
    EXPECT_EQ(s->CopyAsText(), -4);
}
