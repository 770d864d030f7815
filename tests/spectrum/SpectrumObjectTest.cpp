/*
 * Tests of the spectrum object on its own. They cover the style a new spectrum takes from its list
 * slot, tag checks reported through the prompter, path handling against the spectra folder,
 * building an MCS spectrum from a source, CopyFrom and CopyAttributes. A spectrum reads the list
 * count of the fixture's private model when it is constructed or renamed. So each test adds
 * spectra through AddLive and AddPlain before making the object it checks, and the fixture deletes
 * what is left in the list.
 */
#include "spectrum/Expression.h"
#include "spectrum/SpectrumStyle.h"
#include "tests/spectrum/SpectrumFixture.h"

#include <QDir>

#include <cstring>
#include <thread>

namespace {

// Adds nothing to the base; it only names the test group.
class SpectrumObject : public SpectrumTestBase {};

} // namespace

// The live slot and two plain spectra make the count 3, so a spectrum constructed now takes the
// slot-3 style, tag "S3", with its path derived from the tag.
TEST_F(SpectrumObject, NewSpectraTakeTheStyleOfTheNextSlot)
{
    AddLive();
    AddPlain();
    AddPlain();
    CSpectrum fourth;
    EXPECT_EQ(fourth.m_header.m_strTag, "S3");
    EXPECT_EQ(fourth.m_header.m_strPath, "S3.mca");
    EXPECT_EQ(fourth.m_header.m_nGain, 2);
    EXPECT_EQ(fourth.m_header.m_nWidth, 1);
    EXPECT_EQ(fourth.m_header.m_crColor, RGB(0, 128, 192));
    EXPECT_EQ(fourth.m_header.m_bPrintNotes, 1);
    EXPECT_EQ(fourth.m_pen.m_crColor, RGB(0, 128, 192)) << "the pen follows the style";
    EXPECT_EQ(fourth.m_pData, nullptr) << "constructors allocate nothing";
    EXPECT_EQ(List().m_apSpectra[0]->m_header.m_strTag, "live_data");
    EXPECT_EQ(List().m_apSpectra[0]->m_header.m_crColor, RGB(0, 0, 0));

    // Fills slots 0 to 9. From a count of 10 on, every new spectrum gets the same common style:
    // tag "S", width 2 and one shared colour.
    while (List().m_nCount < 10)
        AddPlain();
    // Each one is constructed before the next AddPlain, so each sees the plain tag "S". The checks
    // below show that adding to the list makes duplicate tags unique as S, S_1, S_2.
    for (int i = 0; i < 3; ++i) {
        CSpectrum late;
        EXPECT_EQ(late.m_header.m_strTag, "S");
        EXPECT_EQ(late.m_header.m_nWidth, 2);
        EXPECT_EQ(late.m_header.m_crColor, RGB(0, 128, 128));
        AddPlain();
    }
    EXPECT_EQ(List().m_apSpectra[9]->m_header.m_strTag, "S9");
    EXPECT_EQ(List().m_apSpectra[10]->m_header.m_strTag, "S");
    EXPECT_EQ(List().m_apSpectra[11]->m_header.m_strTag, "S_1");
    EXPECT_EQ(List().m_apSpectra[12]->m_header.m_strTag, "S_2");

    // A style edited later affects only spectra created afterwards.
    CSpectrumStyle saved = g_commonSpectrumStyle;
    // The list already holds 13 spectra, so a new one reads g_commonSpectrumStyle. The saved copy
    // is restored afterwards so later tests see the default.
    g_commonSpectrumStyle.m_crColor = RGB(1, 2, 3);
    CSpectrum edited;
    EXPECT_EQ(edited.m_header.m_crColor, RGB(1, 2, 3));
    EXPECT_EQ(List().m_apSpectra[12]->m_header.m_crColor, RGB(0, 128, 128));
    g_commonSpectrumStyle = saved;
}

// With the live spectrum in slot 0 and this one in slot 1, the count is 2 and ResetNames gives
// "S2". Tag, path, description, notes and the expression flag are reset, while gain, width and the
// print-notes flag are kept.
TEST_F(SpectrumObject, ResetNamesKeepsGainAndStyle)
{
    AddLive();
    CSpectrum* s = AddPlain(4);
    s->m_header.m_nWidth = 3;
    s->m_header.m_strDescription = "d";
    s->m_header.m_strNotes = "n";
    s->m_header.m_bExpression = 1;
    s->m_header.m_bPrintNotes = 0;
    s->m_header.ResetNames();
    EXPECT_EQ(s->m_header.m_strTag, "S2") << "the style of the next slot";
    EXPECT_EQ(s->m_header.m_strPath, "S2.mca");
    EXPECT_EQ(s->m_header.m_nGain, 4);
    EXPECT_EQ(s->m_header.m_nWidth, 3);
    EXPECT_EQ(s->m_header.m_bPrintNotes, 0);
    EXPECT_EQ(s->m_header.m_bExpression, 0);
    EXPECT_TRUE(s->m_header.m_strDescription.empty());
    EXPECT_TRUE(s->m_header.m_strNotes.empty());
}

// Letters, digits and underscores pass, also with a leading digit. Empty, space, hyphen, newline
// and a byte outside plain ASCII fail.
TEST_F(SpectrumObject, TagRules)
{
    struct Case {
        const char* tag;
        bool valid;
    } cases[] = {{"S_1", true}, {"_", true},       {"a9", true},        {"live_data", true},
                 {"", false},   {"S 1", false},    {"S-1", false},      {"S\xe9", false},
                 {"S\n", false}, {"9lives", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // Cleared for each case, so one failing tag must produce exactly one topmost message.
        m_prompter.shown.clear();
        CSpectrumHeader h;
        h.m_strTag = c.tag;
        EXPECT_EQ(h.IsValidTag(), c.valid ? TRUE : FALSE);
        if (c.valid) {
            EXPECT_TRUE(m_prompter.shown.empty());
        } else {
            ASSERT_EQ(m_prompter.shown.size(), 1u);
            EXPECT_EQ(m_prompter.shown[0].text, "Invalid Tag!");
            EXPECT_TRUE(m_prompter.shown[0].style & MB_TOPMOST);
        }
    }
}

// The stored path is bare only when the spectra folder, ending in '/', is a prefix of the file's
// path.
TEST_F(SpectrumObject, PathFromFileIsBareOnlyInsideTheSpectraFolder)
{
    testsupport::TempDir dir;
    CSpectrum s;
    Profile().spectra_directory = dir.Path();
    s.SetPathFromFile(dir.File("x.mca"));
    EXPECT_EQ(s.m_header.m_strPath, "x.mca");

    // Without the final '/' the prefix test fails and the full path is kept.
    Profile().spectra_directory = dir.Path().substr(0, dir.Path().size() - 1);
    s.SetPathFromFile(dir.File("x.mca"));
    EXPECT_EQ(s.m_header.m_strPath, dir.File("x.mca")) << "no final '/': the full path";

    Profile().spectra_directory = dir.Path();
    // The "sub/.." step is normalised away before the comparison, so the file still counts as
    // inside the folder.
    s.SetPathFromFile(dir.Path() + "sub/../y.mcs");
    EXPECT_EQ(s.m_header.m_strPath, "y.mcs");

    const std::string cwd = QDir::currentPath().toStdString() + "/";
    // A relative name is resolved against the current working directory before being stored.
    s.SetPathFromFile("rel.mca");
    EXPECT_EQ(s.m_header.m_strPath, cwd + "rel.mca") << "a relative name is made absolute";
}

// SetupMcsSpectrum copies gain, channel count, times, serial number and start time from the
// source. It sets a fixed tag and description, marks the data valid and clears the target's ROIs
// and calibration points.
TEST_F(SpectrumObject, McsSpectrumFromASource)
{
    CSpectrum from;
    from.m_header.m_strPath = "run7.mca";
    from.m_header.m_nGain = 5;
    from.m_nChannels = 8192;
    from.m_dLiveTime = 12.5;
    from.m_nSerialNumber = 4242;
    std::strcpy(from.m_szStartTime, "01/02/2024 10:11:12");
    CSpectrum to;
    to.m_roi.Append(1, 5);
    to.m_calibrate.Add(1, 1);
    // Add stores a point, but the count is raised by hand, as elsewhere in these tests.
    ++to.m_calibrate.m_nPoints;

    // The folder is given without its final '/', and the call appends it to the profile setting
    // itself.
    Profile().spectra_directory = "/data/spectra";
    ASSERT_EQ(CSpectrum::SetupMcsSpectrum(&to, &from), 1);
    EXPECT_EQ(to.m_header.m_strTag, "Untitled_MCS");
    EXPECT_EQ(to.m_header.m_strPath, "/data/spectra/Untitled_MCS.mcs");
    EXPECT_EQ(Profile().spectra_directory, "/data/spectra/") << "the folder is given its final '/'";
    EXPECT_EQ(to.m_header.m_strDescription, "MCS Spectrum");
    EXPECT_EQ(to.m_header.m_nGain, 5);
    EXPECT_EQ(to.m_nChannels, 8192);
    EXPECT_EQ(to.m_dLiveTime, 12.5);
    EXPECT_EQ(to.m_nSerialNumber, 4242);
    EXPECT_STREQ(to.m_szStartTime, "01/02/2024 10:11:12");
    EXPECT_EQ(to.m_bDataValid, 1);
    EXPECT_EQ(to.m_roi.m_nCount, 0);
    EXPECT_EQ(to.m_calibrate.m_nPoints, 0);

    // A source path with a folder puts the MCS file in that folder instead of the spectra folder.
    from.m_header.m_strPath = "/x/run7.mca";
    CSpectrum::SetupMcsSpectrum(&to, &from);
    EXPECT_EQ(to.m_header.m_strPath, "/x/Untitled_MCS.mcs");

    // With no spectra folder and a bare source name, the path stays bare rather than becoming
    // "/Untitled_MCS.mcs".
    Profile().spectra_directory.clear();
    from.m_header.m_strPath = "run7.mca";
    CSpectrum::SetupMcsSpectrum(&to, &from);
    EXPECT_EQ(to.m_header.m_strPath, "Untitled_MCS.mcs") << "no spectra folder: never the root folder";
    EXPECT_EQ(CSpectrum::SetupMcsSpectrum(nullptr, &from), 0);
    EXPECT_EQ(CSpectrum::SetupMcsSpectrum(&to, nullptr), 0);
}

TEST_F(SpectrumObject, MainTitle)
{
    std::string title;
    // SetUp and TearDown reset the hooks, so this lambda holding a local does not outlive the
    // test. The title joins a fixed label, the path and the description, each separated by five
    // spaces.
    SpectrumHooks().setMainTitle = [&](const std::string& t) { title = t; };
    CSpectrum s;
    s.m_header.m_strPath = "S1.mca";
    s.m_header.m_strDescription = "test";
    s.UpdateMainTitle();
    EXPECT_EQ(title, "Velmor Pivlar     S1.mca     test");
}

// The listed spectrum has gain 2, so 1024 channels. CopyFrom's flags select the header and the
// data.
TEST_F(SpectrumObject, CopyFromBetweenChannelCountsStaysInsideTheBlocks)
{
    AddLive();
    CSpectrum* listed = AddFilled(2, [](int i) { return i + 1.0; });
    CSpectrum* other = AddPlain(2, "Other");
    listed->m_links.Add(other); // a plain spectrum's dependant stays
    other->m_links.Add(listed);

    // A file re-saved at a higher gain: 4096 channels into a 1024-channel
    // spectrum, and back down again.
    CSpectrum file;
    file.m_header.m_nGain = 4;
    file.m_header.m_strTag = "F";
    file.m_header.m_strDescription = "from file";
    file.m_nChannels = 4096;
    file.m_nThreshold = 77;
    file.m_dRealTime = 3.5;
    file.m_calibrate.Add(10, 1);
    ++file.m_calibrate.m_nPoints;
    file.m_roi.Append(5, 10);
    // The buffer is sized to the channel maximum, so copying 4096 channels stays inside both
    // blocks.
    file.m_pData = static_cast<double*>(ContextAlloc(SPECTRUM_CHANNELS_MAX * sizeof(double), 1));
    for (int i = 0; i < 4096; ++i)
        file.m_pData[i] = 1000.0 + i;

    // With both flags set, the channel count and gain follow the source. The link to the plain
    // spectrum stays, and width and colour are kept.
    listed->CopyFrom(TRUE, TRUE, file);
    EXPECT_EQ(listed->m_nChannels, 4096);
    EXPECT_EQ(listed->m_header.m_nGain, 4);
    EXPECT_EQ(listed->m_header.m_strTag, "F");
    EXPECT_EQ(listed->m_nThreshold, 77);
    EXPECT_EQ(listed->m_dRealTime, 3.5);
    EXPECT_EQ(listed->m_calibrate.m_nPoints, 1);
    EXPECT_EQ(listed->m_roi.m_nCount, 1);
    EXPECT_EQ(listed->m_pData[4095], 1000.0 + 4095);
    EXPECT_EQ(listed->m_links.m_nCount, 1);
    EXPECT_EQ(listed->m_header.m_nWidth, 1) << "width and colour stay";

    file.m_nChannels = 256;
    file.m_header.m_nGain = 0;
    // Data without the header, with 256 source channels against 4096, copies nothing.
    listed->CopyFrom(FALSE, TRUE, file);
    EXPECT_EQ(listed->m_pData[0], 1000.0) << "different counts without the header: no data";
    listed->m_pData[0] = -1;
    // The header alone sets 256 channels but leaves the data untouched.
    listed->CopyFrom(TRUE, FALSE, file);
    EXPECT_EQ(listed->m_nChannels, 256);
    EXPECT_EQ(listed->m_pData[0], -1.0);
}

TEST_F(SpectrumObject, CopyFromTurnsAnExpressionSpectrumIntoPlainData)
{
    AddLive();
    CSpectrum* a = AddPlain(2, "A");
    CSpectrum* b = AddPlain(2, "B");
    auto* e = new CSpectrum();
    e->m_header.m_strTag = "E";
    e->m_header.m_bExpression = 1;
    e->m_header.m_strExpression = "A+B";
    e->m_pExpression = std::make_unique<CExpression>();
    e->m_links.Add(a);
    e->m_links.Add(b);
    ASSERT_TRUE(List().AddSpectrum(e, FALSE));
    // AttachOperands links E into each operand's links, so A and B point back to E.
    List().AttachOperands(e);
    ASSERT_EQ(a->m_links.m_nCount, 1);

    CSpectrum file;
    file.m_header.m_strTag = "E";
    file.m_nChannels = 1024;
    // Copying into an expression spectrum makes it plain. The expression object is freed and the
    // links are cleared on both sides.
    e->CopyFrom(TRUE, TRUE, file);
    EXPECT_EQ(e->m_header.m_bExpression, 0);
    EXPECT_EQ(e->m_pExpression, nullptr);
    EXPECT_EQ(e->m_links.m_nCount, 0);
    EXPECT_EQ(a->m_links.m_nCount, 0);
    EXPECT_EQ(b->m_links.m_nCount, 0);

    // Closing both now needs no questions and cannot loop.
    List().SetActive(0);
    EXPECT_TRUE(List().CloseSpectrum(a));
    EXPECT_TRUE(List().CloseSpectrum(e));
    // No prompt means closing A did not warn about a dependant expression.
    EXPECT_TRUE(m_prompter.shown.empty());
}

// CopyAttributes copies the header, channel count, valid flag and times, and replaces the target's
// ROIs with the source's.
TEST_F(SpectrumObject, CopyAttributes)
{
    CSpectrum from, to;
    from.m_header.m_strTag = "T";
    from.m_header.m_strNotes = "n";
    from.m_nChannels = 2048;
    from.m_bDataValid = 1;
    from.m_dAccumulationTime = 9;
    from.m_roi.Append(1, 2);
    to.m_roi.Append(3, 4);
    to.m_calibrate.Add(1, 1);
    to.m_calibrate.m_nPoints = 1;
    to.m_calibrate.m_strLabel = "keV";
    ASSERT_EQ(CSpectrum::CopyAttributes(&to, &from), 1);
    EXPECT_EQ(to.m_header.m_strTag, "T");
    EXPECT_EQ(to.m_header.m_strNotes, "n");
    EXPECT_EQ(to.m_nChannels, 2048);
    EXPECT_EQ(to.m_bDataValid, 1);
    EXPECT_EQ(to.m_dAccumulationTime, 9);
    EXPECT_EQ(to.m_roi.ElementAt(0).m_nStart, 1);
    // The source has no calibration points, so the target's calibration is reset to zero points
    // and the "Channel" label.
    EXPECT_EQ(to.m_calibrate.m_nPoints, 0) << "no source points: reset";
    EXPECT_EQ(to.m_calibrate.m_strLabel, "Channel");
    // An empty source ROI list leaves the target with none.
    from.m_roi.RemoveAll();
    CSpectrum::CopyAttributes(&to, &from);
    EXPECT_EQ(to.m_roi.m_nCount, 0);
    EXPECT_EQ(CSpectrum::CopyAttributes(nullptr, &from), 0);
}
