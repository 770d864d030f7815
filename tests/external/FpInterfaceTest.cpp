// The analysis-program interface without the transport: every query's
// answer and every command's effect on the spectra list, the settings and
// the main window, and the texts it builds.
#include "tests/external/FpFixture.h"

#include "spectrum/Lib.h"
#include "spectrum/SpectrumOpen.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <sstream>

namespace {

using Reply = RecordingFpHost::Reply;
using Replies = std::vector<Reply>;

// Splits at each separator with getline, so a separator at the very end adds no empty last item,
// an empty text gives no items, and two separators in a row give an empty item between them;
// "1,2," splits into {"1","2"}.
std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, sep))
        out.push_back(item);
    return out;
}

} // namespace

using FpQueries = FpTestBase;
using FpCommands = FpTestBase;

// Queries that need no group 1 (only the live spectrum is open): each must return 0 whatever it
// replies, unknown numbers are answered with code 100 naming the number, and query 33 replies
// nothing. Without group 1, queries 3 and 99 both get the missing-S1 error.
TEST_F(FpQueries, AnswersThatNeedNoGroup)
{
    AddLive();
    // Calibration on, a library folder without a trailing separator, and a library of one line
    // after a comment line named x.lib; query 24 joins folder and name as "/libs/x.lib".
    Profile().calibrate_enable = 1;
    Profile().library_directory = "/libs";
    g_Data.lib.LoadText("; comment\n6.4, Ka1-Fe\n");
    g_Data.lib.m_strFileName = "x.lib";
    struct Case {
        long long query;
        LPARAM option;
        Replies replies;
    };
    const Case cases[] = {
        {0, 0, {{100, "Error - Unknown command. Attempted command = 0"}}},
        {-5, 0, {{100, "Error - Unknown command. Attempted command = -5"}}},
        {27, 0, {{27, "2"}}},
        {22, 0, {{22, "1"}}},
        {24, 0, {{24, "/libs/x.lib"}}},
        {26, 0, {{26, "1"}}},
        {25, 0, {{25, "1"}}},
        {20, 1, {{20, "0"}}},
        {20, 0, {{20, "0"}}},
        {33, 0, {}},
        {3, 0, {{100, "Spectrum Group Mgmt Error - No spectrum define for the S1 group."}}},
        {99, 0, {{100, "Spectrum Group Mgmt Error - No spectrum define for the S1 group."}}},
    };
    // Both modes start nonzero so the checks after the loop show that a query in the table set
    // them back to 0.
    Profile().m_nAcquireMode = 2;
    Profile().m_nPresetMode = 1;
    // TakeReplies empties the record, so each case is compared only with the replies of its own
    // query, in table order.
    for (const Case& c : cases) {
        EXPECT_EQ(Query(c.query, c.option), 0);
        EXPECT_EQ(TakeReplies(), c.replies) << "query " << c.query;
    }
    // Query 24 leaves the separator it added in the stored profile folder.
    EXPECT_EQ(Profile().library_directory, "/libs/") << "the stored folder gets its separator";
    EXPECT_EQ(Profile().m_nAcquireMode, 0);
    EXPECT_EQ(Profile().m_nPresetMode, 0);

    // With calibration off, 22 and 25 answer "0" even with a library loaded, and after the library
    // is cleared 26 answers "0"; the first pass answered "1" for all three.
    Profile().calibrate_enable = 0;
    g_Data.lib.LoadText("6.4, Ka1-Fe\n");
    Query(22);
    Query(25);
    g_Data.lib.Clear();
    Query(26);
    EXPECT_EQ(TakeReplies(), (Replies{{22, "0"}, {25, "0"}, {26, "0"}}));
}

// Each case first makes the live spectrum active; every query except 1 leaves group 1 active
// afterwards. Query 1 without a second group replies the S1-only error, and an unknown number gets
// reply code 0 here instead of 100.
TEST_F(FpQueries, GroupAnswersComeFromTheGroupAndLeaveGroupOneActive)
{
    MakeGroups(1);
    CSpectrum& g1 = *List().m_apSpectra[1];
    // Preset 120 feeds query 3. A live time of 0 makes query 4 answer "Real" and query 15 answer
    // "0". A real time of 12.5 feeds query 16.
    g1.m_nPresetTime = 120;
    g1.m_dLiveTime = 0.0;
    g1.m_dRealTime = 12.5;
    // A bare file name is reported inside the spectra folder, as "/data/spectra/run7.mca" by query
    // 5.
    g1.m_header.m_strPath = "run7.mca";
    Profile().spectra_directory = "/data/spectra";
    // Query 18 writes the three coefficients in shortest form, so 1e-7 comes out as "1e-07"; the
    // two ROIs make query 21 answer "2", and gain 2 gives query 17's 1024 channels.
    g1.m_calibrate.m_dA = 0.5;
    g1.m_calibrate.m_dB = 0.0125;
    g1.m_calibrate.m_dC = 1e-7;
    g1.AddRoi(10, 20);
    g1.AddRoi(30, 40);
    struct Case {
        long long query;
        Replies replies;
    };
    const Case cases[] = {
        {1, {{100, "Spectrum Group Mgmt Error - Parameters retrieved for S1 group only."}}},
        {3, {{3, "120"}}},
        {4, {{4, "Real"}}},
        {5, {{5, "/data/spectra/run7.mca"}}},
        {12, {{12, "10"}}},
        {15, {{15, "0"}}},
        {16, {{16, "12.5"}}},
        {17, {{17, "1024"}}},
        {18, {{18, "0.5,0.0125,1e-07"}}},
        {21, {{21, "2"}}},
        {99, {{0, "Error - Unknown command. Attempted command = 99"}}},
    };
    for (const Case& c : cases) {
        List().SetActive(0);
        Query(c.query);
        EXPECT_EQ(TakeReplies(), c.replies) << "query " << c.query;
        EXPECT_EQ(List().m_nActive, c.query == 1 ? 0 : 1);
    }
    // A nonzero live time turns query 4 into "Live" and query 15 into that time; an absolute path
    // is reported as it stands, without the spectra folder.
    g1.m_dLiveTime = 3.25;
    g1.m_header.m_strPath = "/elsewhere/run8.mca";
    Query(4);
    Query(15);
    Query(5);
    EXPECT_EQ(TakeReplies(), (Replies{{4, "Live"}, {15, "3.25"}, {5, "/elsewhere/run8.mca"}}));
}

// Gain 6 gives group 2 its 4096 channels. Query 1 reads group 2, and query 2 reads group 1.
TEST_F(FpQueries, CountsAreCappedAndWrittenAsWholeNumbersOfAnySize)
{
    MakeGroups(2, 6);
    CSpectrum& dots = *List().m_apSpectra[2];
    // The four values check the conversion to integers: values beyond 32 bits are kept whole,
    // fractions are cut toward zero, values beyond 64 bits are capped at the largest signed 64-bit
    // value, and NaN becomes 0.
    dots.m_pData[0] = 3e9;   // beyond the int range
    dots.m_pData[1] = -2.7;  // truncated toward zero
    dots.m_pData[2] = 1e30;  // beyond every integer
    dots.m_pData[3] = std::nan("");
    Query(1);
    Query(2);
    const Replies r = TakeReplies();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].first, 1u);
    const std::vector<std::string> counts = Split(r[0].second, ',');
    ASSERT_EQ(counts.size(), 4096u);
    EXPECT_EQ(counts[0], "3000000000");
    EXPECT_EQ(counts[1], "-2");
    EXPECT_EQ(counts[2], "9223372036854775807");
    EXPECT_EQ(counts[3], "0");
    // Group 2's channel i holds 20 + i, so the last channel, 4095, is 4115; group 1's channel 5 is
    // 10 + 5 = 15.
    EXPECT_EQ(counts[4095], std::to_string(20 + 4095));
    const std::vector<std::string> group1 = Split(r[1].second, ',');
    ASSERT_EQ(group1.size(), 4096u);
    EXPECT_EQ(group1[5], "15");
}

// Query 28's option must be 0 or 1, or it gets the range error whatever the connection is. Option
// 1 always replies the state. Option 0 replies only with device type 6. A disconnected MCA is also
// shown on the main window, with its status text.
TEST_F(FpQueries, TheConnectionQueryTellsTheTruth)
{
    AddLive();
    struct Case {
        LPARAM option;
        int deviceType;
        bool connected;
        Replies replies;
        bool shownDisconnected;
    };
    const Case cases[] = {
        {5, 0, false, {{100, "Error - command option out of range. Attempted command = 28"}}, false},
        {-1, 6, true, {{100, "Error - command option out of range. Attempted command = 28"}}, false},
        {1, 0, false, {{28, "0"}}, true},
        {0, 0, false, {}, true},
        {0, 6, false, {{28, "0"}}, true},
        {1, 0, true, {{28, "1"}}, false},
        {0, 6, true, {{28, "1"}}, false},
        {0, 0, true, {}, false},
    };
    // The status and the shown counter are reset so each case sees only its own effects.
    for (const Case& c : cases) {
        Profile().device_type = c.deviceType;
        m_host.connected = c.connected;
        m_host.status.clear();
        m_host.disconnectedShown = 0;
        Query(28, c.option);
        EXPECT_EQ(TakeReplies(), c.replies) << "option " << c.option << " connected " << c.connected;
        EXPECT_EQ(m_host.disconnectedShown, c.shownDisconnected ? 1 : 0);
        EXPECT_EQ(m_host.status, c.shownDisconnected ? std::vector<std::string>{"MCA not connected..."}
                                                     : std::vector<std::string>{});
    }
}

// Query 14 clears the group its option names, here group 2, whose channel 7 held 27; group 1 keeps
// its 17, and group 1 ends up active even though the live spectrum was active before.
TEST_F(FpQueries, ClearingAGroupZeroesItAndRestoresTheActiveSpectrum)
{
    MakeGroups(2);
    List().SetActive(0);
    Query(14, 2);
    EXPECT_TRUE(TakeReplies().empty());
    EXPECT_EQ(List().m_apSpectra[2]->m_pData[7], 0.0);
    EXPECT_EQ(List().m_apSpectra[1]->m_pData[7], 17.0);
    EXPECT_EQ(List().m_nActive, 1);
    // Option 3 names no group, so nothing changes and nothing is replied.
    Query(14, 3); // no such group: nothing
    Query(14, 1);
    EXPECT_EQ(List().m_apSpectra[1]->m_pData[7], 0.0);
    EXPECT_EQ(List().m_nActive, 1);
    // Query 20 tells whether the group in its option exists: group 2 does ("1"), and group 3 does
    // not ("0").
    Query(20, 2);
    Query(20, 3);
    EXPECT_EQ(TakeReplies(), (Replies{{20, "1"}, {20, "0"}}));
}

// A Gaussian of height 1000 and sigma 5 channels at channel 400, on a background of 10.
TEST_F(FpQueries, TheRoiReportNamesTheNearestLibraryLine)
{
    AddLive();
    // A peak at channel 400 on a flat background; 16 eV per channel puts it
    // at 6.4 keV, next to the iron line of the library.
    CSpectrum& g1 = *AddFilled(2, [](int i) {
        const double d = (i - 400) / 5.0;
        return 10.0 + 1000.0 * std::exp(-0.5 * d * d);
    });
    // Points (0, 0) and (1000, 16) give 0.016 keV per channel, so channel 400 sits at 6.4 keV.
    // Fit(0) returns 1 when it succeeds.
    g1.m_calibrate.Add(0.0, 0.0);
    g1.m_calibrate.Add(1000.0, 16.0);
    g1.m_calibrate.m_nPoints = 2;
    ASSERT_EQ(g1.m_calibrate.Fit(0), 1);
    Profile().calibrate_enable = 1;
    Profile().library_sens = 1.0;
    // Of the three lines, 6.404 is the one closest to 6.4, so Ka1-Fe is the name expected in the
    // report.
    g_Data.lib.LoadText("6.2, Kb-Xx\n6.404, Ka1-Fe\n6.49, Kb-Mn\n");
    // The ROI spans channels 370 to 430, which is 370 × 0.016 = 5.92 and 430 × 0.016 = 6.88 keV,
    // the first two fields.
    g1.AddRoi(370, 430);
    Query(23);
    const Replies r = TakeReplies();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].first, 23u);
    ASSERT_EQ(r[0].second.substr(0, 2), "1:");
    ASSERT_EQ(r[0].second.back(), ';');
    // The report reads "count:" and then fields separated by commas, ending with ';'; the prefix
    // and the ';' are cut off before the nine fields are split.
    const std::vector<std::string> f = Split(r[0].second.substr(2, r[0].second.size() - 3), ',');
    ASSERT_EQ(f.size(), 9u) << r[0].second;
    EXPECT_EQ(f[0], "5.92");
    EXPECT_EQ(f[1], "6.88");
    const double fwhm = std::atof(f[2].c_str());
    // The FWHM is 2.3548 × sigma × keV per channel = 2.3548 × 5 × 0.016 ≈ 0.188, written with
    // three decimals.
    EXPECT_NEAR(fwhm, 2.3548 * 5 * 0.016, 0.01);
    EXPECT_EQ(f[2].size() - f[2].find('.'), 4u) << "three decimals";
    // The net area of the Gaussian is height × sigma × √(2π) ≈ 12533 counts, written as a whole
    // number.
    EXPECT_NEAR(std::atof(f[3].c_str()), 1000.0 * 5 * std::sqrt(2 * M_PI), 60.0);
    EXPECT_EQ(f[3].find('.'), std::string::npos) << "no decimals";
    EXPECT_NEAR(std::atof(f[5].c_str()), 6.4, 0.01);
    EXPECT_EQ(f[7], "GOOD");
    EXPECT_EQ(f[8], "Fe[26]-Ka1");

    // Without units the line stays empty; without ROIs the report is "0:".
    Profile().calibrate_enable = 0;
    // With calibration off, the line field is empty, so the reply ends in ",;" and its last
    // comma-separated item is ";".
    Query(23);
    EXPECT_EQ(Split(TakeReplies()[0].second, ',').back(), ";");
    g1.m_roi.RemoveAll();
    Query(23);
    EXPECT_EQ(TakeReplies(), (Replies{{23, "0:"}}));
}

// Symbols are matched without regard to case and with blanks trimmed ("lr " is 103); empty text,
// unknown symbols, inner blanks and three letters give -1.
TEST(FpTexts, LineLabelsAndElementSymbols)
{
    struct Symbol {
        const char* text;
        int number;
    };
    const Symbol symbols[] = {{"Kr", 36}, {" k ", 19}, {"H", 1}, {"LR", 103}, {"lr ", 103}, {"Fe", 26},
                              {"", -1},   {"Xx", -1},  {"K a", -1}, {"Uuo", -1}};
    for (const Symbol& s : symbols)
        EXPECT_EQ(CFPCmdInterface::ElementSymbolToNumber(s.text), s.number) << '"' << s.text << '"';

    struct Label {
        const char* text;
        const char* label;
    };
    // A label is "line-symbol". It becomes the symbol padded to two characters, the atomic number
    // in brackets, and then the line. An empty part, an unknown symbol, a missing dash or a second
    // dash give an empty label.
    const Label labels[] = {{"Ka1-Fe", "Fe[26]-Ka1"}, {"Ka-K", "K [19]-Ka"}, {"La1-Pb", "Pb[82]-La1"},
                            {"", ""},                 {"-Fe", ""},           {"Ka1-Xx", ""},
                            {"No match", ""},         {"None", ""},          {"Kb-Mn-x", ""}};
    for (const Label& l : labels)
        EXPECT_EQ(CFPCmdInterface::FormatLineLabel(l.text), l.label) << '"' << l.text << '"';

    struct Capability {
        int word;
        const char* text;
    };
    // 321 is 0x141, which is 0x1 (FP) + 0x40 (KVD) + 0x100 (Gauss), named in that order and joined
    // with ", ". Bit 0x2 alone gives no name.
    const Capability caps[] = {{321, "FP, KVD, Gauss"}, {1, "FP"}, {0x40, "KVD"}, {0x101, "FP, Gauss"}, {0, ""},
                               {2, ""}};
    for (const Capability& c : caps)
        EXPECT_EQ(CFPCmdInterface::CapabilityText(c.word), c.text) << c.word;
}

TEST_F(FpCommands, BlocksThatAreEmptyOrUnknownAreRefused)
{
    MakeGroups(1);
    COPYDATASTRUCT empty;
    empty.dwData = 13;
    EXPECT_EQ(m_fp->OnCopyData(&empty), FALSE);
    // A null block is refused with FALSE and does nothing.
    EXPECT_EQ(m_fp->OnCopyData(nullptr), FALSE);
    // 0x100000001 has 1 as its low 32 bits, the number of a known command, yet it is refused: the
    // whole number is compared, not its low part.
    for (ULONG_PTR n : {0ul, 6ul, 12ul, 33ul, 0x100000001ul})
        EXPECT_EQ(Command(n, "x"), FALSE) << n;
    // Commands 3, 4 and 5 are taken with TRUE but leave no reply and no status text.
    for (ULONG_PTR n : {3ul, 4ul, 5ul})
        EXPECT_EQ(Command(n, "x"), TRUE) << n;
    EXPECT_TRUE(TakeReplies().empty());
    EXPECT_TRUE(m_host.status.empty());

    // The text ends at its zero byte, or with the block.
    const char bytes[] = {'a', 'b', '\0', 'c'};
    COPYDATASTRUCT cds;
    // Command 13 sets the status text. With 4 bytes the text stops at the zero byte; with 2 bytes
    // there is no zero byte and the block's end ends the text. Both give "ab".
    cds.dwData = 13;
    cds.cbData = 4;
    cds.lpData = bytes;
    EXPECT_EQ(m_fp->OnCopyData(&cds), TRUE);
    cds.cbData = 2;
    EXPECT_EQ(m_fp->OnCopyData(&cds), TRUE);
    EXPECT_EQ(m_host.status, (std::vector<std::string>{"ab", "ab"}));
}

TEST_F(FpCommands, SpectrumDataGoesIntoGroupOne)
{
    MakeGroups(1);
    List().SetActive(0);
    // Commas, semicolons and blanks all separate values. -4 becomes 0, 99999999999 is capped at
    // 2147483647, "x" is read as 0, and channel 6 keeps the 16 it held.
    EXPECT_EQ(Command(2, "1, 2;3,-4,99999999999,x"), TRUE);
    const CSpectrum& g1 = *List().m_apSpectra[1];
    EXPECT_EQ(std::vector<double>(g1.m_pData, g1.m_pData + 7),
              (std::vector<double>{1, 2, 3, 0, 2147483647.0, 0, 16}));
    // The command makes group 1 active, raises the main window and replies nothing.
    EXPECT_EQ(List().m_nActive, 1);
    EXPECT_EQ(m_host.raised, 1);
    EXPECT_TRUE(TakeReplies().empty());
    Query(2);
    EXPECT_EQ(TakeReplies().at(0).second.substr(0, 20), "1,2,3,0,2147483647,0");

    // Values beyond the group's channels are left out.
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += std::to_string(i % 7) + ",";
    // 5000 values meet a 1024-channel group, so the rest are dropped: channel 1023 gets 1023 % 7 =
    // 1, and no spectrum is added.
    EXPECT_EQ(Command(2, many), TRUE);
    EXPECT_EQ(g1.m_pData[1023], 1023 % 7);
    EXPECT_EQ(List().m_nCount, 2);
}

// Group 1 stays the same object; groups 2 and 3 give way to a single new group 2 holding the data,
// so the count is 3.
TEST_F(FpCommands, DotsDataReplacesEveryGroupAfterGroupOneWithANewGroupTwo)
{
    MakeGroups(3);
    CSpectrum* g1 = List().m_apSpectra[1];
    g1->m_header.m_strPath = "/data/run.mca";
    g1->m_header.m_strDescription = "sample";
    g1->m_dLiveTime = 4.5;
    g1->AddRoi(3, 9);
    List().SetActive(1);
    EXPECT_EQ(Command(1, "1, 2;3,-4"), TRUE);
    EXPECT_TRUE(TakeReplies().empty());
    ASSERT_EQ(List().m_nCount, 3);
    EXPECT_EQ(List().m_apSpectra[1], g1);
    const CSpectrum& dots = *List().m_apSpectra[2];
    EXPECT_EQ(std::vector<double>(dots.m_pData, dots.m_pData + 4), (std::vector<double>{1, 2, 3, 0}));
    EXPECT_TRUE(dots.m_header.m_bExpression);
    // The new group is computed from group 1's tag ("Group1" from MakeGroups) and gets a tag of
    // its own. It takes group 1's description, live time and ROI, and its path gets "_1" before
    // the extension.
    EXPECT_EQ(dots.m_header.m_strExpression, "Group1");
    EXPECT_NE(dots.m_header.m_strTag, g1->m_header.m_strTag) << "tags stay unique";
    EXPECT_EQ(dots.m_header.m_strPath, "/data/run_1.mca");
    EXPECT_EQ(dots.m_header.m_strDescription, "sample");
    EXPECT_EQ(dots.m_dLiveTime, 4.5);
    EXPECT_EQ(dots.m_roi.m_nCount, 1);
    // Group 1 is hidden behind the new group, but it stays the active one.
    EXPECT_TRUE(g1->m_bHidden);
    EXPECT_FALSE(dots.m_bHidden);
    EXPECT_EQ(List().m_nActive, 1);
    EXPECT_EQ(m_host.raised, 1);
    Query(1);
    EXPECT_EQ(TakeReplies().at(0).second.substr(0, 8), "1,2,3,0,");

    // A bare path gets the spectra folder.
    g1->m_header.m_strPath = "run.mca";
    Profile().spectra_directory = "/s";
    // A second DOTS command again replaces group 2, so the count stays 3; the bare path of group 1
    // is put in the "/s" folder before "_1" is added.
    EXPECT_EQ(Command(1, "5"), TRUE);
    EXPECT_EQ(List().m_nCount, 3);
    EXPECT_EQ(List().m_apSpectra[2]->m_header.m_strPath, "/s/run_1.mca");
}

// Group 1 is made a computed spectrum over the live spectrum's tag; DOTS data then leaves its
// expression in place and adds no group 2.
TEST_F(FpCommands, DotsDataOnAComputedGroupOneKeepsItsExpression)
{
    MakeGroups(1);
    CSpectrum* g1 = List().m_apSpectra[1];
    const std::string liveTag = List().m_apSpectra[0]->m_header.m_strTag;
    ASSERT_TRUE(g1->SetExpression(liveTag));
    g1->m_header.m_bExpression = 1;
    EXPECT_EQ(Command(1, "7,8"), TRUE);
    EXPECT_TRUE(TakeReplies().empty());
    EXPECT_EQ(List().m_nCount, 2) << "no group 2";
    EXPECT_EQ(g1->m_header.m_strExpression, liveTag);
    EXPECT_EQ(m_host.raised, 1);

    // An expression that no longer compiles: group 1 stays as it is, and
    // why is the script's to hear, not the operator's to click away.
    g1->m_header.m_strExpression = "NoSuchTag";
    // The expression names no open spectrum, so the reason goes back as a code-100 reply and no
    // prompt is shown.
    EXPECT_EQ(Command(1, "7,8"), TRUE);
    EXPECT_EQ(TakeReplies(), (Replies{{100, "Error creating DOTS group. Invalid expression! No open spectrum has the "
                                            "tag \"NoSuchTag\"."}}));
    EXPECT_EQ(List().m_apSpectra[1], g1);
    EXPECT_TRUE(m_prompter.shown.empty());
}

// The three refusals are replied with code 100 in this order, and none of them raises the window.
TEST_F(FpCommands, DotsDataErrorsAreRepliedWithTheirTexts)
{
    AddLive();
    Command(1, "1,2");
    // Command 2 with empty text is refused as a spectrum of size 0.
    Command(2, "");
    AddPlain(2, "Group1");
    AddPlain(2, "Other");
    List().SetActive(2); // the operator works on a spectrum after group 1
    // With a spectrum after group 1 active, the DOTS group is refused because it would close that
    // active spectrum.
    Command(1, "1");
    EXPECT_EQ(TakeReplies(),
              (Replies{{100, "Spectrum Group Mgmt Error - No spectrum define for the S1 group."},
                       {100, "\"FP Error - Spectrum size is 0.\""},
                       {100, "Spectrum Group Mgmt Error - FP can only operate on the S1 group. The active spectrum "
                             "can't be closed!"}}));
    EXPECT_EQ(m_host.raised, 0);
    EXPECT_TRUE(m_prompter.shown.empty());
}

TEST_F(FpCommands, OptionsStatusTextAndTags)
{
    MakeGroups(2);
    // 321 gives both the word and its text, as CapabilityText builds it.
    Command(10, "321");
    EXPECT_EQ(m_host.capabilityWord, 321);
    EXPECT_EQ(m_host.capabilityText, "FP, KVD, Gauss");
    // Only the text before the first comma is kept as the version.
    Command(9, "2.1.0, extra");
    EXPECT_EQ(m_host.dllVersion, "2.1.0");
    // 65541 is 0x10005, and only its low 16 bits (5) reach the host's WORD option.
    Command(11, "65541");
    EXPECT_EQ(m_host.option, 5);
    m_host.option = -1;
    Command(11, "");
    EXPECT_EQ(m_host.option, -1) << "no argument, no change";
    Command(13, "Fitting...");
    EXPECT_EQ(m_host.status, std::vector<std::string>{"Fitting..."});

    List().SetActive(0);
    // Command 29 keeps the first 12 characters as group 1's tag; command 19 tags group 2; an empty
    // command 29 changes nothing, and the live spectrum stays active.
    Command(29, "ABCDEFGHIJKLMNOPQRST");
    Command(19, "Dots");
    Command(29, "");
    EXPECT_EQ(List().m_apSpectra[1]->m_header.m_strTag, "ABCDEFGHIJKL");
    EXPECT_EQ(List().m_apSpectra[2]->m_header.m_strTag, "Dots");
    EXPECT_EQ(List().m_nActive, 0);
    List().DeleteSpectrum(List().m_apSpectra[2]);
    // With group 2 deleted, command 19 finds no group 2 and adds none.
    Command(19, "Gone");
    EXPECT_EQ(List().m_nCount, 2);
    EXPECT_TRUE(TakeReplies().empty());
}

// The text reads "count:label:group:channel,energy;...". Group 0 is the live spectrum and group 1
// its first group; any other group number is refused.
TEST_F(FpCommands, CalibrationEntriesTakeOnlyThePointsTheTextHolds)
{
    MakeGroups(1);
    Profile().m_nCalibEquationType = 1;
    struct Case {
        const char* text;
        int group;     // the spectrum looked at
        int points;    // then held
        Replies replies;
    };
    // The count is not trusted: "5" with two pairs stores two points, and a count of 0 stores none
    // and leaves group 1's earlier two points in place.
    const Case cases[] = {
        {"2:keV:1:100,5.9;200,11.8;", 1, 2, {}},
        {"5:eV:1:100,5.9;200,11.8;", 1, 2, {}},
        {"1:keV:0:50, 3.1", 0, 1, {}},
        // Nothing below changes group 1's two points.
        {"0:keV:1:1,1;", 1, 2, {}},
        {"", 1, 2, {{100, "Invalid parameters - CMD_OVIK_PUT_CALIB_ENTRIES."}}},
        {"2::1:1,1;2,2;", 1, 2, {{100, "No calibration label  - CMD_OVIK_PUT_CALIB_ENTRIES."}}},
        {"2:keV:2:1,1;2,2;", 1, 2, {{100, "Invalid spectrum group - CMD_OVIK_PUT_CALIB_ENTRIES."}}},
        {"2:keV:-1:1,1;2,2;", 1, 2, {{100, "Invalid spectrum group - CMD_OVIK_PUT_CALIB_ENTRIES."}}},
        // Two points of one channel make no line: the points are kept, as
        // they are after the operator's own fit, and the fit is refused.
        {"2:keV:1:100,5.9;100,11.8;", 1, 2, {{100, "Invalid linear calibration keV - CMD_OVIK_PUT_CALIB_ENTRIES."}}},
    };
    for (const Case& c : cases) {
        List().SetActive(0);
        EXPECT_EQ(Command(32, c.text), TRUE);
        EXPECT_EQ(TakeReplies(), c.replies) << c.text;
        // The group that each case names is checked for its stored points and its point count,
        // which must agree.
        const CCalibrate& cal = List().m_apSpectra[c.group]->m_calibrate;
        EXPECT_EQ(cal.m_nPoints, c.points) << c.text;
        EXPECT_EQ(cal.GetSize(), c.points) << c.text;
        EXPECT_EQ(List().m_nActive, 0);
    }
    // The last case fitted the same channel twice, so group 1's calibration is left invalid though
    // its two points are kept.
    EXPECT_FALSE(List().m_apSpectra[1]->m_calibrate.m_bValid);
    EXPECT_TRUE(m_prompter.shown.empty());
    // Group 1's two points, fitted as a line, are what query 18 reports.
    Command(32, "2:keV:1:100,5.9;200,11.8;");
    const CCalibrate& cal = List().m_apSpectra[1]->m_calibrate;
    EXPECT_EQ(cal.m_strLabel, "keV");
    EXPECT_TRUE(cal.m_bValid);
    // Energies are stored in single precision, so 11.8 reads back as the float nearest 11.8.
    EXPECT_EQ(cal.GetAt(1).m_dEnergy, static_cast<double>(11.8f)) << "single precision, as stored";
    Query(18);
    const std::vector<std::string> coeffs = Split(TakeReplies().at(0).second, ',');
    ASSERT_EQ(coeffs.size(), 3u);
    EXPECT_NEAR(std::atof(coeffs[0].c_str()), 0.0, 1e-5);
    EXPECT_NEAR(std::atof(coeffs[1].c_str()), 0.059, 1e-6);
    EXPECT_EQ(coeffs[2], "0");
}

class FpFiles : public FpTestBase {
protected:
    // Reads a file into a fresh spectrum; reading must return 0.
    static std::unique_ptr<CSpectrum> ReadBack(const std::string& path)
    {
        auto s = std::make_unique<CSpectrum>();
        EXPECT_EQ(ReadSpectrumFile(path, s.get()), 0) << path;
        return s;
    }
    void SetUp() override
    {
        FpTestBase::SetUp();
        MakeGroups(1);
        // The spectra folder is the temporary folder without its last character, its trailing
        // separator.
        Profile().spectra_directory = m_dir.Path().substr(0, m_dir.Path().size() - 1);
        List().m_apSpectra[0]->m_header.m_strTag = "live_data";
        List().m_apSpectra[0]->m_header.m_strPath = "live.mca";
        // The live spectrum gets a known tag, path and channel-3 count, so saves of it can be
        // recognised when read back.
        List().m_apSpectra[0]->m_pData[3] = 33.0;
    }
    testsupport::TempDir m_dir;
};

TEST_F(FpFiles, LoadingNamesAFileInTheSpectraFolderOrAPath)
{
    const std::string found = m_dir.File("found.mca");
    ASSERT_TRUE(List().m_apSpectra[1]->SaveToFile(found));
    struct Case {
        std::string text;
        Replies replies;
        std::vector<std::string> opened;
    };
    // A bare name is found in the spectra folder with ".mca" added, and a full path is taken as it
    // stands. A folder counts as not found. The 300-character name is refused with the text shown
    // here.
    const Case cases[] = {
        {"found", {}, {found}},
        {found, {}, {found}},
        {"nope", {{100, "File not found - CMD_OVIK_LOAD_SPECTRUM."}}, {}},
        {m_dir.Path(), {{100, "File not found - CMD_OVIK_LOAD_SPECTRUM."}}, {}},
        {"", {{100, "Empty filename - CMD_OVIK_LOAD_SPECTRUM."}}, {}},
        {std::string(300, 'a'), {{100, "Filename too long ( > 255 char) - CMD_OVIK_SAVE_SPECTRUM."}}, {}},
    };
    for (const Case& c : cases) {
        m_host.opened.clear();
        const int before = List().m_nCount;
        EXPECT_EQ(Command(31, c.text), TRUE);
        EXPECT_EQ(TakeReplies(), c.replies) << c.text;
        EXPECT_EQ(m_host.opened, c.opened) << c.text;
        // The list grows by one spectrum per file opened, and by nothing when a load is refused.
        EXPECT_EQ(List().m_nCount, before + static_cast<int>(c.opened.size())) << c.text;
    }
    // The last file opened is the active spectrum, and its channel 7 holds group 1's 17.
    EXPECT_EQ(List().m_pActive->m_pData[7], 17.0) << "group 1's counts, opened";
    EXPECT_TRUE(m_prompter.shown.empty());
}

// A file the window does not open (cut short, damaged, no spectrum file)
// is the script's failure: the reply says why, no box waits for someone to
// click it, and nothing is added. The operator's own open of the same file
// still tells the operator.
TEST_F(FpFiles, AFileThatDoesNotOpenIsRepliedWithTheReasonAndNoBox)
{
    const std::string whole = m_dir.File("whole.mca");
    ASSERT_TRUE(List().m_apSpectra[1]->SaveToFile(whole));
    std::string bytes = testsupport::ReadFile(whole);
    // The data section is found by its first channel lines, 10, 11 and 12 (group 1's counts), each
    // line ending in "\r\n".
    const std::size_t data = bytes.find("<<DATA>>\r\n10\r\n11\r\n12\r\n");
    ASSERT_NE(data, std::string::npos);
    const std::string cut = m_dir.File("cut.mca");
    // After the 10-byte marker line, 90 bytes remain; at 4 bytes per line ("NN\r\n") that is 22
    // whole lines and half of the 23rd, hence 23 channels.
    ASSERT_TRUE(testsupport::WriteFile(cut, bytes.substr(0, data + 100)));
    // Channel 2 is line 15.
    const std::string damaged = m_dir.File("damaged.mca");
    // data + 18 is past the marker (10 bytes) and two 4-byte lines, so channel 2's "12" becomes
    // "-5".
    ASSERT_TRUE(testsupport::WriteFile(damaged, bytes.replace(data + 18, 2, "-5")));
    const std::string text = m_dir.File("notes.txt");
    ASSERT_TRUE(testsupport::WriteFile(text, "mine\n"));
    const std::string suffix = " - CMD_OVIK_LOAD_SPECTRUM.";
    // The cut keeps 23 channel lines, the last one in part.
    const std::string shortOf = " The file ends after 23 of the 1024 channels its GAIN line asks for.";
    struct Case {
        std::string name;
        std::string reason;
    };
    const Case cases[] = {
        {"cut", "Can not open the file " + cut + ". Load file failure!" + shortOf + suffix},
        {cut, "Can not open the file " + cut + ". Load file failure!" + shortOf + suffix},
        {"damaged", "Can not open the file " + damaged +
                        ". Load file failure! Line 15 (channel 2): \"-5\" is a negative count." + suffix},
        {text, "Invalid file extension; must be .mca, .mcs!" + suffix},
    };
    const int before = List().m_nCount;
    for (const Case& c : cases) {
        EXPECT_EQ(Command(31, c.name), TRUE);
        EXPECT_EQ(TakeReplies(), (Replies{{100, c.reason}})) << c.name;
        EXPECT_TRUE(m_prompter.shown.empty()) << c.name;
        EXPECT_TRUE(m_host.status.empty()) << c.name;
        // No refused load leaves a status text, a prompt or a new spectrum.
        EXPECT_EQ(List().m_nCount, before) << c.name;
    }

    // Loaded directly, the same file returns -1 and shows its reason in a prompt, without the
    // command suffix.
    EXPECT_EQ(LoadSpectrumFile(cut), -1);
    EXPECT_EQ(m_prompter.Texts(),
              std::vector<std::string>{"Can not open the file " + cut + ". Load file failure!" + shortOf});
}

// What the window tells while a file it opens does load (a calibration of
// the file that makes no line) is no failure of the script's: the file is
// opened, nothing is replied, and the status bar says it instead of a box.
TEST_F(FpFiles, WhatAnOpenThatWorkedToldGoesToTheStatusBar)
{
    // Two points of one channel make a calibration that cannot be fitted as a line; it is saved
    // with group 1 so that loading flat.mca reports it.
    CCalibrate& cal = List().m_apSpectra[1]->m_calibrate;
    cal.m_strLabel = "keV";
    cal.Add(100, 5.9);
    cal.Add(100, 11.8);
    cal.m_nPoints = 2;
    ASSERT_TRUE(List().m_apSpectra[1]->SaveToFile(m_dir.File("flat.mca")));
    const int before = List().m_nCount;
    EXPECT_EQ(Command(31, "flat"), TRUE);
    EXPECT_TRUE(TakeReplies().empty());
    EXPECT_EQ(List().m_nCount, before + 1);
    EXPECT_EQ(m_host.status, std::vector<std::string>{"Invalid linear calibration keV"});
    EXPECT_TRUE(m_prompter.shown.empty());
}

TEST_F(FpFiles, SavingWritesTheLiveSpectrumUnderTheGivenNameAndOpensIt)
{
    const std::string target = m_dir.File("run1.mca");
    ASSERT_TRUE(testsupport::WriteFile(target, "the old file\n"));
    // Arguments are split at commas and trimmed. The bare name gets the spectra folder and ".mca",
    // and the old file is overwritten. The saved file is offered to the window, and one list
    // refresh is posted.
    EXPECT_EQ(Command(30, "run1, Tag1, First run"), TRUE);
    EXPECT_TRUE(TakeReplies().empty());
    EXPECT_EQ(m_host.opened, std::vector<std::string>{target});
    EXPECT_EQ(m_host.refreshPosted, 1);
    // The blanks around each argument go; those inside the description
    // stay, as sent.
    EXPECT_EQ(ReadBack(target)->m_header.m_strTag, "Tag1");
    EXPECT_EQ(ReadBack(target)->m_header.m_strDescription, "First run");
    EXPECT_EQ(ReadBack(target)->m_pData[3], 33.0);
    const CSpectrum& live = *List().m_apSpectra[0];
    // Saving under another tag and path leaves the live spectrum's own tag and path as they were.
    EXPECT_EQ(live.m_header.m_strTag, "live_data");
    EXPECT_EQ(live.m_header.m_strPath, "live.mca");
    // The saved file is opened as the active spectrum.
    ASSERT_EQ(List().m_nCount, 3);
    EXPECT_EQ(List().m_pActive, List().m_apSpectra[2]);
    EXPECT_EQ(List().m_pActive->m_header.m_strTag, "Tag1");

    // A full path is taken as it is; the defaults fill tag and description.
    const std::string other = m_dir.File("sub.MCS");
    // The upper-case ".MCS" is accepted; a missing tag becomes "UnknownTag" and a missing
    // description becomes "No Description".
    EXPECT_EQ(Command(30, other), TRUE);
    EXPECT_EQ(ReadBack(other)->m_header.m_strTag, "UnknownTag");
    EXPECT_EQ(ReadBack(other)->m_header.m_strDescription, "No Description");
    // No probe file is left behind.
    EXPECT_EQ(QDir(QString::fromStdString(m_dir.Path())).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // A path with blanks in it is the file of that name; a tag holds none.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_dir.File("My Spectra"))));
    const std::string spaced = m_dir.File("My Spectra/run 2.mca");
    // Semicolons separate here too. The path keeps its inner blanks, the tag loses all of its
    // blanks ("Tag 2" becomes "Tag2"), and the description keeps its inner ones.
    EXPECT_EQ(Command(30, " " + spaced + " ; Tag 2 ;  From  script "), TRUE);
    EXPECT_TRUE(TakeReplies().empty());
    EXPECT_EQ(ReadBack(spaced)->m_header.m_strTag, "Tag2");
    EXPECT_EQ(ReadBack(spaced)->m_header.m_strDescription, "From  script");

    // A folder given from the working folder is that folder, for the save
    // and for the open that follows.
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The working folder is changed back before any check, so a failing check cannot leave the
    // later tests in the temporary folder.
    ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
    const LRESULT relative = Command(30, "My Spectra/run 3.mca,Tag3");
    const Replies replies = TakeReplies();
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(relative, TRUE);
    EXPECT_TRUE(replies.empty()) << replies.front().second;
    const std::string third = m_dir.File("My Spectra/run 3.mca");
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(third))) << "written where it was named";
    EXPECT_EQ(ReadBack(third)->m_header.m_strTag, "Tag3");
    EXPECT_EQ(m_host.opened.back(), third);
}

// A save is answered by what it did: a refused one with its reason, the old
// file kept; a written one as done, also when the window cannot open the
// file after it because 20 spectra are open: the list stays as it is and
// the status bar says so instead of a box.
TEST_F(FpFiles, ASaveIsAnsweredByWhatItDid)
{
    const std::string readOnly = m_dir.File("kept.mca");
    ASSERT_TRUE(testsupport::WriteFile(readOnly, "keep me\n"));
    ::chmod(readOnly.c_str(), 0444);
    // A folder named like a spectrum file cannot be replaced, just as the read-only file cannot.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_dir.File("folder.mca"))));
    const std::string notes = m_dir.File("notes.txt");
    ASSERT_TRUE(testsupport::WriteFile(notes, "mine\n"));
    const std::string twentieth = m_dir.File("twentieth.mca");
    List().m_apSpectra[0]->m_pData[16383] = 44.0;
    struct Case {
        std::string text;
        int open; // spectra open when the save comes
        Replies replies;
        std::vector<std::string> status;
    };
    // Every refused case replies one code-100 reason and leaves no status text.
    const auto refused = [](const char* error) { return Replies{{100, error}}; };
    const Case cases[] = {
        {"", 2, refused("Invalid parameters - CMD_OVIK_SAVE_SPECTRUM."), {}},
        {"a,b,c,d", 2, refused("Invalid parameters - CMD_OVIK_SAVE_SPECTRUM."), {}},
        {",tag", 2, refused("Empty filename - CMD_OVIK_SAVE_SPECTRUM."), {}},
        {notes, 2, refused("Invalid parameters - CMD_OVIK_SAVE_SPECTRUM."), {}},
        {m_dir.File("x.mca.sh"), 2, refused("Invalid parameters - CMD_OVIK_SAVE_SPECTRUM."), {}},
        {readOnly, 2, refused("Unable to delete file - CMD_OVIK_SAVE_SPECTRUM."), {}},
        {m_dir.File("folder.mca"), 2, refused("Unable to delete file - CMD_OVIK_SAVE_SPECTRUM."), {}},
        {m_dir.File("missing/x.mca"), 2, refused("Invalid path or device - CMD_OVIK_SAVE_SPECTRUM."), {}},
        {"/" + std::string(260, 'a') + ".mca", 2,
         refused("Filename too long ( > 255 char) - CMD_OVIK_SAVE_SPECTRUM."), {}},
        {"twentieth,Tag20,Full list", 20, {},
         {"twentieth.mca saved, not opened: Can not open another spectrum: 20 spectra are open!"}},
    };
    for (const Case& c : cases) {
        // Plain spectra are added until the case's count is open; only the last case needs 20.
        while (List().m_nCount < c.open)
            AddPlain();
        // The list's pointers before and after each save are compared, so a save never adds, drops
        // or reorders spectra, even the one written under a full list.
        std::vector<CSpectrum*> before(List().m_apSpectra, List().m_apSpectra + List().m_nCount);
        m_host.status.clear();
        EXPECT_EQ(Command(30, c.text), TRUE);
        EXPECT_EQ(TakeReplies(), c.replies) << c.text;
        EXPECT_EQ(m_host.status, c.status) << c.text;
        EXPECT_EQ(std::vector<CSpectrum*>(List().m_apSpectra, List().m_apSpectra + List().m_nCount), before)
            << c.text;
        EXPECT_TRUE(m_prompter.shown.empty()) << c.text;
    }
    EXPECT_EQ(testsupport::ReadFile(readOnly), "keep me\n");
    EXPECT_EQ(testsupport::ReadFile(notes), "mine\n");
    // Only the file actually written is offered to the window, and no save here posts a refresh.
    EXPECT_EQ(m_host.opened, std::vector<std::string>{twentieth}) << "only the written file is offered to the window";
    EXPECT_EQ(m_host.refreshPosted, 0);
    // The file written with the full list is whole: every channel of the
    // live spectrum, under the tag and description given.
    const std::unique_ptr<CSpectrum> saved = ReadBack(twentieth);
    EXPECT_EQ(saved->m_header.m_strTag, "Tag20");
    EXPECT_EQ(saved->m_header.m_strDescription, "Full list");
    // The live spectrum has 16384 channels, and channel 16383's 44 shows the last channel was
    // written.
    EXPECT_EQ(saved->m_nChannels, 16384);
    EXPECT_EQ(saved->m_pData[3], 33.0);
    EXPECT_EQ(saved->m_pData[16383], 44.0);
    EXPECT_EQ(List().m_apSpectra[0]->m_header.m_strTag, "live_data");

    // The operator's own open of the same file still tells the operator.
    EXPECT_EQ(LoadSpectrumFile(twentieth), -1);
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"Can not open another spectrum: 20 spectra are open!"});
}

// A save that cannot be written (here: the file would be larger than the
// process may write, though the folder took the probe) replies with the
// system's reason and keeps the old file; no box waits for a click.
TEST_F(FpFiles, ASaveThatCannotBeWrittenRepliesWhyWithoutABox)
{
    // The old contents must survive a write that fails.
    const std::string target = m_dir.File("big.mca");
    ASSERT_TRUE(testsupport::WriteFile(target, "the old file\n"));
    // The live spectrum's file (16,384 channel lines) is larger than this;
    // the folder's probe file is not.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // 16384 channel lines of at least 3 bytes each ("0\r\n") come to 49152 bytes or more, above
    // the 45000-byte limit.
    small.rlim_cur = 45000;
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which would end the process by default; ignoring it
    // makes the write fail with EFBIG, whose system text is "File too large".
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const LRESULT result = Command(30, "big,Tag,Text");
    // The limit and the signal handler are restored before any check, so a failing check cannot
    // leave them set for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, TRUE);
    EXPECT_EQ(TakeReplies(),
              (Replies{{100, "Can not save the file " + target + ". File too large - CMD_OVIK_SAVE_SPECTRUM."}}));
    EXPECT_TRUE(m_prompter.shown.empty());
    EXPECT_EQ(testsupport::ReadFile(target), "the old file\n");
    EXPECT_TRUE(m_host.opened.empty());
    EXPECT_EQ(m_host.refreshPosted, 0);
}
