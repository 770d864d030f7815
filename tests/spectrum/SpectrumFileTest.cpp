/*
 * Checks reading and writing the text spectrum file. The file has a fixed header of "KEY - value"
 * lines, optional notes, calibration and region sections, one count per line between <<DATA>> and
 * <<END>>, and device sections after the data. Header builds a 256-channel file whose lines are
 * numbered the way the failure texts count them, and PlainFile adds the counts 0, 3, 6 and so on.
 * WithLineEnds rewrites the CR LF pairs to try the other line ends. Read loads bytes into a new
 * spectrum and turns a load error into a null result carrying its text; Write stores a spectrum
 * into a string.
 */
#include "tests/spectrum/SpectrumFixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// This is the line end the writer uses for every line except notes lines, which end in LF alone.
const char* const kCrLf = "\r\n";

// Data lines "<value>\r\n" for each value.
std::string DataLines(const std::vector<std::string>& values)
{
    std::string s;
    // Each value becomes one line with nothing added around it, so a test can pass a value with
    // blanks, an empty one, or any text at all.
    for (const auto& v : values)
        s += v + kCrLf;
    return s;
}

std::vector<std::string> Counting(int n, int factor = 3)
{
    // The i-th value is i × factor, so with the default factor channel 100 holds 300 and channel
    // 255 holds 765.
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i)
        v.push_back(std::to_string(i * factor));
    return v;
}

// The header of a 256-channel file up to and including "<<DATA>>".
std::string Header(const std::string& middle = "", const std::string& notes = "")
{
    return "<<OVIK SPECTRUM>>\r\n"
           "TAG - S1\r\n"
           "DESCRIPTION - Test run\r\n" +
           notes +
           "GAIN - 0\r\n"
           "THRESHOLD - 12\r\n"
           "LIVE_MODE - 1\r\n"
           "PRESET_TIME - 300\r\n"
           "LIVE_TIME - 12.500000\r\n"
           "REAL_TIME - 13.250000\r\n"
           "START_TIME - 01/02/2024 10:11:12\r\n"
           "SERIAL_NUMBER - 4242\r\n" +
           middle + "<<DATA>>\r\n";
}

std::string PlainFile(const std::string& middle = "", const std::string& tail = "<<END>>\r\n")
{
    // 256 counts fill the channels of gain 0. The tail replaces the closing <<END>> line, so a
    // test can drop it or put device sections after it.
    return Header(middle) + DataLines(Counting(256)) + tail;
}

// A line ends in every style the reader accepts.
std::string WithLineEnds(const std::string& crlf, const char* eol)
{
    std::string out;
    for (std::size_t i = 0; i < crlf.size(); ++i) {
        // Only a CR followed directly by LF is replaced. The LF-only ends of notes lines, and any
        // lone CR, pass through unchanged.
        if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n') {
            out += eol;
            ++i;
        } else {
            out += crlf[i];
        }
    }
    return out;
}

class SpectrumFile : public SpectrumTestBase {
protected:
    // Reads bytes into a new spectrum; the spectrum, or null when the read
    // failed (with the failure text).
    std::unique_ptr<CSpectrum> Read(const std::string& bytes, std::string* failure = nullptr)
    {
        auto s = std::make_unique<CSpectrum>();
        // The check in the handler runs on the spectrum a failed load leaves behind, so a load
        // must give up any block it allocated before it throws.
        try {
            s->Load(bytes);
        } catch (const CSpectrumLoadError& e) {
            if (failure)
                *failure = e.what();
            EXPECT_EQ(s->m_pData, nullptr) << "a failed read keeps no block";
            return nullptr;
        }
        return s;
    }
    std::string Write(CSpectrum& s)
    {
        std::string out;
        s.Store(out);
        return out;
    }
};

} // namespace

TEST_F(SpectrumFile, WritesTheFormatByteForByteAndReadsItBack)
{
    AddLive();
    // Gain 0 gives 256 channels holding i × 3, the same counts PlainFile writes, so the expected
    // bytes can be built from Header.
    CSpectrum* s = AddFilled(0, [](int i) { return i * 3.0; }, "S1");
    s->m_header.m_strDescription = "Test run";
    s->m_header.m_strGenNotes = "a\r\n\r\nb";
    s->m_header.m_strNotes = "n1\r\n";
    s->m_nThreshold = 12;
    s->m_nLiveMode = 1;
    s->m_nPresetTime = 300;
    s->m_dLiveTime = 12.5;
    // The real time 99 is not what gets written. With the default device type, REAL_TIME carries
    // the accumulation time 13.25 with six decimals, and reading puts that value into m_dRealTime.
    s->m_dRealTime = 99.0;
    s->m_dAccumulationTime = 13.25;
    std::strcpy(s->m_szStartTime, "01/02/2024 10:11:12");
    s->m_nSerialNumber = 4242;
    s->m_calibrate.m_strLabel = "keV";
    s->m_calibrate.Add(100, 5.9);
    s->m_calibrate.Add(1000.5, 59.125);
    s->m_calibrate.m_nPoints = 2;
    s->m_roi.Append(10, 20);
    s->m_roi.Append(30, 40);

    // Each notes line comes out tagged and ended with LF. The calibration gives its label, then
    // one "channel energy" line per point, and regions give one "start end" line each, with
    // numbers written without trailing zeros.
    const std::string expected = Header("<<CALIBRATION>>\r\n"
                                        "LABEL - keV\r\n"
                                        "100 5.9\r\n"
                                        "1000.5 59.125\r\n"
                                        "<<ROI>>\r\n"
                                        "10 20\r\n"
                                        "30 40\r\n",
                                        "<gen>a\n<gen>\n<gen>b\n<not>n1\n") +
                                 DataLines(Counting(256)) + "<<END>>\r\n";
    const std::string written = Write(*s);
    EXPECT_EQ(written, expected);

    std::unique_ptr<CSpectrum> back = Read(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_header.m_strTag, "S1");
    EXPECT_EQ(back->m_header.m_strDescription, "Test run");
    EXPECT_EQ(back->m_header.m_strGenNotes, "a\r\n\r\nb");
    // The notes lose their final line end, and the regions come back with no statistics until they
    // are calculated.
    EXPECT_EQ(back->m_header.m_strNotes, "n1");
    EXPECT_EQ(back->m_header.m_strSysNotes, "");
    EXPECT_EQ(back->m_header.m_nGain, 0);
    EXPECT_EQ(back->m_nChannels, 256);
    EXPECT_EQ(back->m_nThreshold, 12);
    EXPECT_EQ(back->m_nLiveMode, 1);
    EXPECT_EQ(back->m_nPresetTime, 300);
    EXPECT_EQ(back->m_dLiveTime, 12.5);
    EXPECT_EQ(back->m_dRealTime, 13.25) << "REAL_TIME is read into the real time";
    EXPECT_STREQ(back->m_szStartTime, "01/02/2024 10:11:12");
    EXPECT_EQ(back->m_nSerialNumber, 4242);
    EXPECT_EQ(back->m_calibrate.m_strLabel, "keV");
    EXPECT_EQ(back->m_calibrate.m_nPoints, 2);
    // Two points at different channels give a valid calibration on load, so channel 100 maps back
    // to 5.9.
    EXPECT_EQ(back->m_calibrate.m_bValid, 1);
    EXPECT_NEAR(back->m_calibrate.ChannelToEnergy(100), 5.9, 1e-12);
    ASSERT_EQ(back->m_roi.m_nCount, 2);
    EXPECT_EQ(back->m_roi.ElementAt(1).m_nEnd, 40);
    EXPECT_EQ(back->m_roi.ElementAt(0).m_nStatus, ROI_STATUS_NONE) << "statistics come with the list";
    EXPECT_EQ(back->m_pData[255], 765.0);
    // 0 + 3 + ... + 765 = 3 × 255 × 256 / 2 = 97920.
    EXPECT_EQ(back->m_dTotalCounts, 3.0 * 255 * 256 / 2);
    EXPECT_EQ(back->m_nDeviceClass, 0);
    EXPECT_EQ(back->m_bDeviceSections, 0);
    EXPECT_EQ(back->m_pData[256], 0.0) << "the rest of the full block is zero";
}

TEST_F(SpectrumFile, RealTimeKeyFollowsTheDeviceType)
{
    AddLive();
    CSpectrum* s = AddPlain(0);
    s->m_dRealTime = 7.0;
    s->m_dAccumulationTime = 6.0;
    // With the default device type, REAL_TIME takes the accumulation time, 6.
    EXPECT_NE(Write(*s).find("REAL_TIME - 6.000000\r\n"), std::string::npos);
    Profile().device_type = 8;
    // Device type 8 writes the real time instead, with six decimals.
    EXPECT_NE(Write(*s).find("REAL_TIME - 7.000000\r\n"), std::string::npos);
    // A spectrum read from a file without a status block has no
    // accumulation time: its real time must survive a save.
    Profile().device_type = 5;
    s->m_dAccumulationTime = 0.0;
    EXPECT_NE(Write(*s).find("REAL_TIME - 7.000000\r\n"), std::string::npos);
}

TEST_F(SpectrumFile, ChannelValuesAreWrittenAsRoundedUnsignedCountsAndReadBackSo)
{
    AddLive();
    // The first nine channels hold edge values and the rest hold i / 3, so channel 9 is 3.
    const double values[] = {3.5,  -2.0, 5e9, 2147483648.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             2.49999, 4294967294.6};
    CSpectrum* s = AddFilled(0, [&](int i) { return i < 9 ? values[i] : i / 3.0; });
    const std::string w = Write(*s);
    // "<<DATA>>\r\n" is ten characters, so the data starts right after it.
    const std::string data = w.substr(w.find("<<DATA>>\r\n") + 10);
    // Going value by value: 3.5 rounds up to 4; -2, NaN and -inf become 0; 5e9 and +inf stop at
    // 4294967295; 2147483648 stays; 2.49999 rounds down to 2; and 4294967294.6 rounds up to the
    // maximum.
    const std::string expected = "4\r\n0\r\n4294967295\r\n2147483648\r\n0\r\n4294967295\r\n0\r\n2\r\n4294967295\r\n3\r\n";
    EXPECT_EQ(data.substr(0, expected.size()), expected);

    // Whatever a spectrum holds, its file loads, with the counts written.
    std::unique_ptr<CSpectrum> back = Read(w);
    ASSERT_TRUE(back);
    const std::vector<double> counts = {4, 0, 4294967295.0, 2147483648.0, 0, 4294967295.0, 0, 2, 4294967295.0, 3};
    EXPECT_EQ(std::vector<double>(back->m_pData, back->m_pData + counts.size()), counts);
    // 255 / 3 is exactly 85, and writing the loaded spectrum gives the first file back byte for
    // byte.
    EXPECT_EQ(back->m_pData[255], 85.0);
    EXPECT_EQ(Write(*back), w);
}

TEST_F(SpectrumFile, EveryLineEndStyleLoads)
{
    // One region and a configuration section with one setting let each line-end style reach the
    // region and device parsers as well as the header.
    const std::string crlf = PlainFile("<<ROI>>\r\n10 20\r\n") +
                             "<<TQ4 CONFIGURATION>>\r\nTPEA=1.6;\r\n<<TQ4 CONFIGURATION END>>\r\n";
    for (const char* eol : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(eol[0] == '\r' && eol[1] ? "CR LF" : eol[0] == '\n' ? "LF" : "CR");
        std::unique_ptr<CSpectrum> s = Read(WithLineEnds(crlf, eol));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->m_header.m_strTag, "S1");
        EXPECT_EQ(s->m_roi.m_nCount, 1);
        EXPECT_EQ(s->m_pData[255], 765.0);
        // Slot 0 keeps the configuration text as read, but with CR LF line ends whatever the file
        // used. Slot 17 shows the setting 1.6 as 1.60uS.
        EXPECT_EQ(s->m_strDeviceText[0], "TPEA=1.6;\r\n");
        EXPECT_EQ(s->m_strDeviceText[17], "1.60uS");
    }
    // No terminator on the last line.
    std::unique_ptr<CSpectrum> s = Read(Header() + DataLines(Counting(255)) + "765");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->m_pData[255], 765.0);
}

// Every file that does not load says why after the failure text: the line
// that is not what must come there, where a file cut short ends, how many
// channels a file holds of those its gain asks for. Nothing else is shown:
// the caller tells the operator (or the program that asked) in one message.
TEST_F(SpectrumFile, FilesThatDoNotLoadSayWhy)
{
    const std::string good = PlainFile();
    // Only the first occurrence is replaced, which for "\r\n30\r\n" is channel 10's line and for
    // the header keys is their single line.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // Gain 3 asks for 2048 channels, and this file gives one data line fewer before <<END>>.
    const std::string gain3 = [] {
        std::string h = Header();
        h.replace(h.find("GAIN - 0"), 8, "GAIN - 3");
        return h + DataLines(Counting(2047)) + "<<END>>\r\n";
    }();
    const std::string beforeData = Header().substr(0, Header().find("<<DATA>>"));
    // The header's lines: 1 the signature, 2 the tag, 3 the description,
    // 4 the gain, ..., 12 "<<DATA>>"; channel 0 is line 13, "<<END>>" 269.
    const std::string channels = " of the 256 channels its GAIN line asks for.";
    struct Case {
        const char* what;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"an empty file", "", "The file is empty."},
        {"another first line", replace("<<OVIK SPECTRUM>>", "<<OVIK SPECTRUM>> "),
         "Line 1: \"<<OVIK SPECTRUM>>\" was expected, not \"<<OVIK SPECTRUM>> \"."},
        {"no spectrum file at all", std::string("PK\x03\x04\x14\0\0\0\x08\0zip", 13) + std::string(40, 'z'),
         "Line 1: \"<<OVIK SPECTRUM>>\" was expected, not \"PK????????zipzzzzzzzzzzz...\"."},
        {"no tag key", replace("TAG - S1", "TAG-S1"), "Line 2: \"TAG - \" was expected, not \"TAG-S1\"."},
        {"an invalid tag", replace("TAG - S1", "TAG - S 1"),
         "Line 2: the tag \"S 1\" holds other characters than letters, digits and '_'."},
        {"an empty tag", replace("TAG - S1", "TAG - "), "Line 2: the tag is empty."},
        {"no description key", replace("DESCRIPTION - ", "DESCRIPTION: "),
         "Line 3: \"DESCRIPTION - \" was expected, not \"DESCRIPTION: Test run\"."},
        {"an empty line after the description", replace("Test run\r\n", "Test run\r\n\r\n"),
         "Line 4 is empty where \"GAIN - \" was expected."},
        {"the file ends in the notes", good.substr(0, good.find("GAIN")) + "<gen>a\r\n<not>b",
         "The file ends after line 5, where \"GAIN - \" was expected."},
        {"gain 7", replace("GAIN - 0", "GAIN - 7"), "Line 4: the gain 7 is not one of 0 to 6 (256 to 16384 channels)."},
        {"gain -1", replace("GAIN - 0", "GAIN - -1"),
         "Line 4: the gain -1 is not one of 0 to 6 (256 to 16384 channels)."},
        {"live mode missing", replace("LIVE_MODE - 1\r\n", ""),
         "Line 6: \"LIVE_MODE - \" was expected, not \"PRESET_TIME - 300\"."},
        {"live time key changed", replace("LIVE_TIME - ", "LIVETIME - "),
         "Line 8: \"LIVE_TIME - \" was expected, not \"LIVETIME - 12.500000\"."},
        {"start time missing", replace("START_TIME - 01/02/2024 10:11:12\r\n", ""),
         "Line 10: \"START_TIME - \" was expected, not \"SERIAL_NUMBER - 4242\"."},
        {"the file ends in the header", good.substr(0, good.find("PRESET_TIME")),
         "The file ends after line 6, where \"PRESET_TIME - \" was expected."},
        {"a calibration reaching the end", beforeData + "<<CALIBRATION>>\r\nLABEL - keV\r\n1 2\r\n",
         "The file ends after line 14, inside the <<CALIBRATION>> section."},
        {"a calibration without label", replace("<<DATA>>", "<<CALIBRATION>>\r\nLABL - keV\r\n<<DATA>>"),
         "Line 13: \"LABEL - \" was expected, not \"LABL - keV\"."},
        {"regions reaching the end", beforeData + "<<ROI>>\r\n1 2\r\n",
         "The file ends after line 13, inside the <<ROI>> section."},
        {"no data marker", replace("<<DATA>>", "<<DAT>>"), "Line 12: \"<<DATA>>\" was expected, not \"<<DAT>>\"."},
        {"two channels", Header() + DataLines({"5", "6"}) + "<<END>>\r\n", "Line 15: \"<<END>>\" after 2" + channels},
        {"three channels, no end marker", Header() + DataLines({"5", "6", "7"}), "The file ends after 3" + channels},
        {"2047 data lines for gain 3", gain3,
         "Line 2060: \"<<END>>\" after 2047 of the 2048 channels its GAIN line asks for."},
        {"a data line starting with '<'", replace("\r\n30\r\n", "\r\n<30\r\n"), "Line 23: \"<30\" after 10" + channels},
        {"the file ends in the data", good.substr(0, good.find("\r\n300\r\n")), "The file ends after 100" + channels},
        {"a configuration reaching the end", good + "<<DPP CONFIGURATION>>\r\nRise: 2\r\n",
         "The file ends after line 271, inside the <<DPP CONFIGURATION>> section."},
        {"a status reaching the end",
         good + "<<TQ4 CONFIGURATION>>\r\n<<TQ4 CONFIGURATION END>>\r\n<<DPP STATUS>>\r\nFPGA: 1\r\n",
         "The file ends after line 273, inside the <<DPP STATUS>> section."},
        {"boot flags reaching the end",
         good + "<<TQ4 CONFIGURATION>>\r\n<<TQ4 CONFIGURATION END>>\r\n<<DPP STATUS>>\r\n<<DPP STATUS END>>\r\n"
                "<<TQ4 BOOT FLAGS>>\r\nFLAG=1\r\n",
         "The file ends after line 275, inside the <<TQ4 BOOT FLAGS>> section."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_prompter.shown.clear();
        std::string failure;
        // Each case must give a null result, and the handler in Read has already checked that no
        // data block was kept.
        EXPECT_FALSE(Read(c.bytes, &failure));
        // Every reason follows the same fixed prefix, with one space between them.
        EXPECT_EQ(failure, "Load file failure! " + c.why);
        EXPECT_TRUE(m_prompter.shown.empty()) << m_prompter.Texts().front();
    }
}

TEST_F(SpectrumFile, OptionalAndLenientParts)
{
    auto read = [&](const std::string& bytes) {
        std::unique_ptr<CSpectrum> s = Read(bytes);
        EXPECT_TRUE(s);
        return s;
    };
    std::string noThreshold = PlainFile();
    // Without a THRESHOLD line the threshold defaults to 99999. Sixteen characters is the removed
    // line with its CR LF.
    noThreshold.erase(noThreshold.find("THRESHOLD - 12\r\n"), 16);
    EXPECT_EQ(read(noThreshold)->m_nThreshold, 99999);

    // A file may end right after its last count with no <<END>>.
    EXPECT_TRUE(read(PlainFile("", "")));
    EXPECT_TRUE(read(PlainFile("", "17\r\n<<END>>\r\n"))) << "extra lines after the data end the read";
    EXPECT_TRUE(read(PlainFile("", "<<END>>\r\n\r\n<<DPP STATUS>>\r\n"))) << "an empty line ends the device part";

    // Integers read as "%i", a value that does not convert keeps the field.
    std::string hex = PlainFile();
    // Header integers convert as C's "%i" does: "0x0" is hex 0 and "010" is octal 8. "abc"
    // converts to nothing, so the preset time keeps its constructed 0.
    hex.replace(hex.find("GAIN - 0"), 8, "GAIN - 0x0");
    hex.replace(hex.find("SERIAL_NUMBER - 4242"), 20, "SERIAL_NUMBER - 010");
    hex.replace(hex.find("PRESET_TIME - 300"), 17, "PRESET_TIME - abc");
    std::unique_ptr<CSpectrum> h = read(hex);
    EXPECT_EQ(h->m_nSerialNumber, 8) << "octal";
    EXPECT_EQ(h->m_nPresetTime, 0) << "unconverted: as constructed";

    // A count is a whole number from 0 to 4294967295, in any notation that
    // says one; blanks around it do not matter.
    const std::vector<std::string> notations = {" 12 ", "0", "-0", "+7", "1e3", "12.000", "4294967295",
                                                "\t5\t", "000000000000000000000042", "4.294967295e9"};
    // Ten notation lines and then 246 counted lines, starting again from 0, fill the 256 channels.
    // Each notation must name a whole number in range, so 1e3 is 1000, 12.000 is 12 and
    // 4.294967295e9 is the maximum.
    std::unique_ptr<CSpectrum> v =
        read(Header() + DataLines(notations) + DataLines(Counting(256 - static_cast<int>(notations.size()))));
    const std::vector<double> counts = {12, 0, 0, 7, 1000, 12, 4294967295.0, 5, 42, 4294967295.0};
    EXPECT_EQ(std::vector<double>(v->m_pData, v->m_pData + counts.size()), counts);
    EXPECT_FALSE(std::signbit(v->m_pData[2])) << "\"-0\" is a plain 0";
    // The total is summed again from the loaded counts and must equal the stored total exactly.
    double total = 0.0;
    for (int i = 0; i < 256; ++i)
        total += v->m_pData[i];
    EXPECT_EQ(v->m_dTotalCounts, total);

    // Calibration lines that do not convert read as 0.
    std::unique_ptr<CSpectrum> cal = read(PlainFile("<<CALIBRATION>>\r\nLABEL - keV\r\n10 1\r\nx\r\n\r\n20 y\r\n"));
    ASSERT_EQ(cal->m_calibrate.m_nPoints, 4);
    EXPECT_EQ(cal->m_calibrate.GetAt(1).m_dChannel, 0.0);
    EXPECT_EQ(cal->m_calibrate.GetAt(2).m_dEnergy, 0.0);
    EXPECT_EQ(cal->m_calibrate.GetAt(3).m_dChannel, 20.0);
    EXPECT_EQ(cal->m_calibrate.GetAt(3).m_dEnergy, 0.0);

    // A singular calibration from a file loads, uncalibrated.
    m_prompter.shown.clear();
    // Two points at the same channel define no line, so the calibration is marked invalid. Unlike
    // a load failure, this shows its own message and the file still loads.
    std::unique_ptr<CSpectrum> sing = read(PlainFile("<<CALIBRATION>>\r\nLABEL - keV\r\n10 1\r\n10 2\r\n"));
    EXPECT_EQ(sing->m_calibrate.m_bValid, 0);
    EXPECT_EQ(m_prompter.Texts(), std::vector<std::string>{"Invalid linear calibration keV"});
}

// A channel line that holds no whole count from 0 to 4294967295 refuses the
// file, naming the line, the channel and why, as other damage refuses it
// and without a message of its own.
TEST_F(SpectrumFile, DamagedCountLinesAreRefusedNamingTheLine)
{
    // Channel 5 of the header's file is its line 18.
    const std::string at = "Load file failure! Line 18 (channel 5)";
    const std::string above = " is more than a channel holds (4294967295).";
    const struct Case {
        std::string line;
        std::string failure;
    } cases[] = {
        {"1e308", at + ": \"1e308\"" + above},
        {"1e400", at + ": \"1e400\"" + above},
        {"12345678901234567890", at + ": \"12345678901234567890\"" + above},
        {"4294967296", at + ": \"4294967296\"" + above},
        {"nan", at + ": \"nan\" is not a number."},
        {"inf", at + ": \"inf\" is not a number."},
        {"-inf", at + ": \"-inf\" is not a number."},
        {"abc", at + ": \"abc\" is not a number."},
        {"0x10", at + ": \"0x10\" is not a number."},
        {"3.5e2xyz", at + ": \"3.5e2xyz\" is not a number."},
        {"12 13", at + ": \"12 13\" is not a number."},
        {"-5", at + ": \"-5\" is a negative count."},
        {"-1e400", at + ": \"-1e400\" is a negative count."},
        {"1.5", at + ": \"1.5\" is not a whole count."},
        {"0.0001", at + ": \"0.0001\" is not a whole count."},
        {"", at + " is empty; a count was expected."},
        {" \t ", at + " is empty; a count was expected."},
        {std::string(300, '9'), at + ": \"" + std::string(24, '9') + "...\"" + above},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> lines = Counting(256);
        lines[5] = c.line;
        // Each case is read with CR LF and again with LF alone, and the line named must be the
        // same both ways.
        for (const char* eol : {"\r\n", "\n"}) {
            m_prompter.shown.clear();
            std::string failure;
            EXPECT_FALSE(Read(WithLineEnds(Header() + DataLines(lines) + "<<END>>\r\n", eol), &failure));
            EXPECT_EQ(failure, c.failure);
            EXPECT_TRUE(m_prompter.shown.empty());
        }
    }

    // Lines are counted with the notes, the calibration and the regions
    // before the data, and the first damaged line is the one named.
    std::vector<std::string> lines = Counting(256);
    lines[0] = "-1";
    lines[200] = "x";
    std::string failure;
    EXPECT_FALSE(Read(Header("<<CALIBRATION>>\r\nLABEL - keV\r\n1 2\r\n3 4\r\n<<ROI>>\r\n1 2\r\n",
                             "<gen>a\n<not>b\n") +
                          DataLines(lines),
                      &failure));
    EXPECT_EQ(failure, "Load file failure! Line 21 (channel 0): \"-1\" is a negative count.");
}

TEST_F(SpectrumFile, OnlyRegionsInsideTheChannelsAreKept)
{
    // Gain 3 gives channels 0 to 2047. 100..2048 reaches past the end, -5..10 starts below 0,
    // 50..40 is reversed, 7..7 is empty and "9" has no end, so none of these is kept. "0x10 0x20"
    // reads as 16..32.
    std::string h = Header("<<ROI>>\r\n100 2047\r\n100 2048\r\n-5 10\r\n50 40\r\n7 7\r\n0 1\r\n9\r\n0x10 0x20\r\n");
    h.replace(h.find("GAIN - 0"), 8, "GAIN - 3");
    std::unique_ptr<CSpectrum> s = Read(h + DataLines(Counting(2048)));
    ASSERT_TRUE(s);
    // Kept regions stay in file order rather than being sorted by start, so 100..2047 comes first.
    ASSERT_EQ(s->m_roi.m_nCount, 3);
    EXPECT_EQ(s->m_roi.ElementAt(0).m_nEnd, 2047);
    EXPECT_EQ(s->m_roi.ElementAt(1).m_nStart, 0);
    EXPECT_EQ(s->m_roi.ElementAt(2).m_nStart, 16);
    EXPECT_EQ(s->m_roi.ElementAt(2).m_nEnd, 32);
}

// Regions and calibration points beyond what a spectrum holds fail the
// read with the reason, and the read stops there: two million region lines
// keep no more than the bound, nor do regions that would take long to
// figure (each covering every channel).
TEST_F(SpectrumFile, MoreRegionsOrCalibrationPointsThanAFileCanHoldAreRefused)
{
    const auto lines = [](int count, const std::string& line) {
        std::string s;
        // The space is reserved up front because the largest case builds two million lines.
        s.reserve(static_cast<std::size_t>(count) * (line.size() + 2));
        for (int i = 0; i < count; ++i)
            s += line + kCrLf;
        return s;
    };
    const auto file = [&](const std::string& middle) { return Header(middle) + DataLines(Counting(256)); };
    // The numbers in these texts are the limits the cases are built on: ROI_COUNT_MAX regions and
    // SPECTRUM_CALIBRATION_POINTS_MAX points.
    const std::string regions = "Load file failure! More than 16384 regions of interest.";
    const std::string points = "Load file failure! More than 262144 calibration points.";
    // Only regions that are kept count toward the limit, so ROI_COUNT_MAX + 1 lines of "1 300",
    // all outside 256 channels, load with none kept. Each "0 255" covers 256 channels, so
    // ROI_CHANNELS_MAX / 256 = 4096 of them reach the 1048576-channel total exactly, and one more
    // exceeds it.
    const struct Case {
        const char* what;
        std::string bytes;
        std::string failure; // "" loads
        int regions;
        int points;
    } cases[] = {
        {"as many regions as a file can hold", file("<<ROI>>\r\n" + lines(ROI_COUNT_MAX, "1 2")), "",
         ROI_COUNT_MAX, 0},
        {"one region more", file("<<ROI>>\r\n" + lines(ROI_COUNT_MAX + 1, "1 2")), regions, 0, 0},
        {"two million regions", file("<<ROI>>\r\n" + lines(2000000, "1 2")), regions, 0, 0},
        {"lines of regions outside the channels, which are not kept",
         file("<<ROI>>\r\n" + lines(ROI_COUNT_MAX + 1, "1 300")), "", 0, 0},
        // 4096 regions of all 256 channels cover as many as regions may.
        {"whole regions covering all the channels regions may",
         file("<<ROI>>\r\n" + lines(static_cast<int>(ROI_CHANNELS_MAX / 256), "0 255")), "",
         static_cast<int>(ROI_CHANNELS_MAX / 256), 0},
        {"one whole region more", file("<<ROI>>\r\n" + lines(static_cast<int>(ROI_CHANNELS_MAX / 256) + 1, "0 255")),
         "Load file failure! Regions of interest covering more than 1048576 channels together.", 0, 0},
        {"as many calibration points as a file can hold",
         file("<<CALIBRATION>>\r\nLABEL - keV\r\n" + lines(SPECTRUM_CALIBRATION_POINTS_MAX, "1 2")), "", 0,
         SPECTRUM_CALIBRATION_POINTS_MAX},
        {"one point more",
         file("<<CALIBRATION>>\r\nLABEL - keV\r\n" + lines(SPECTRUM_CALIBRATION_POINTS_MAX + 1, "1 2")), points, 0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string failure;
        const std::unique_ptr<CSpectrum> s = Read(c.bytes, &failure);
        EXPECT_EQ(failure, c.failure);
        // A refused file gives null, so only files that load are checked for what they kept.
        if (!s)
            continue;
        EXPECT_EQ(s->m_roi.m_nCount, c.regions);
        EXPECT_EQ(s->m_calibrate.m_nPoints, c.points);
    }
}

TEST_F(SpectrumFile, NotesBlocks)
{
    std::string out;
    // CR LF ends the first line and the second CR LF an empty one, so "a\r\n\r\nb" gives three
    // tagged lines with an empty middle line.
    CSpectrum::WriteNotesBlock(out, "a\r\n\r\nb", "<gen>");
    EXPECT_EQ(out, "<gen>a\n<gen>\n<gen>b\n");
    out.clear();
    CSpectrum::WriteNotesBlock(out, "", "<gen>");
    EXPECT_EQ(out, "");
    CSpectrum::WriteNotesBlock(out, "x\r\n", "<sys>");
    EXPECT_EQ(out, "<sys>x\n") << "a final line end makes no extra line";
    out.clear();
    CSpectrum::WriteNotesBlock(out, "l1\nl2\rl3\r\n\nl5", "<not>");
    EXPECT_EQ(out, "<not>l1\n<not>l2\n<not>l3\n<not>\n<not>l5\n") << "any line end splits";

    // A leading empty note line is lost on reading; notes typed with LF come
    // back with CR LF; one-line fields with breaks are blanked.
    AddLive();
    CSpectrum* s = AddPlain(0, "T");
    // The description's CR and LF each become a blank when written, so "line1\r\nline2" comes back
    // with two spaces. Notes that hold their own tag text come back unchanged.
    s->m_header.m_strGenNotes = "\r\nfirst";
    s->m_header.m_strSysNotes = "one\ntwo";
    s->m_header.m_strNotes = "<not>";
    s->m_header.m_strDescription = "line1\r\nline2";
    std::unique_ptr<CSpectrum> back = Read(Write(*s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_header.m_strGenNotes, "first");
    EXPECT_EQ(back->m_header.m_strSysNotes, "one\r\ntwo");
    EXPECT_EQ(back->m_header.m_strNotes, "<not>");
    EXPECT_EQ(back->m_header.m_strDescription, "line1  line2");

    s->m_header.m_strTag = "A\nB";
    std::string failure;
    EXPECT_FALSE(Read(Write(*s), &failure)) << "a tag with a break is blanked and then refused, not split";
    EXPECT_EQ(failure,
              "Load file failure! Line 2: the tag \"A B\" holds other characters than letters, digits and '_'.");
}

TEST_F(SpectrumFile, DeviceSectionsByClass)
{
    // The configurations include a line without a colon, an unknown key and an empty value. All of
    // them must come through reading and writing unchanged, as the byte comparison further down
    // requires.
    const std::string dppConfig = "Device Type: TQ2\r\nRise: 2.4 uS\r\nFast_Threshold: 12\r\nSlow Threshold : 4%\r\n"
                                  "Coarse Gain: 10\r\nFine Gain: 1.5\r\nAcquisition Mode: MCA\r\nno colon here\r\n";
    const std::string tq4Config = "TPEA=1.6;    peaking time\r\nTHFA=40;\r\nTHSL=0.5;\r\nGAIN=20.5;\r\nGAIA=3;\r\n"
                                  "GAIF=1.0123;\r\nMCAS=NORM;\r\nBAD=1;\r\nTHFA=;\r\n";
    // The accumulation time 12.3456 shows in slot 10 as 12.35. The real time 13.5 shows in slot 11
    // as 13.50, but only for classes 5 and 6 among these cases.
    auto status = [](const char* type, const char* firmware) {
        return std::string("Device Type: ") + type + "\r\nSerial Number: 1234\r\nFirmware: " + firmware +
               "\r\nFPGA: 6.01\r\nFast Count: 100\r\nSlow Count: 90\r\nGP Count: 3\r\n"
               "Accumulation Time: 12.3456\r\nReal Time: 13.5\r\nDead Time: 1.2%\r\nHV Volt: -500\r\n"
               "TEC Temp: 220 K\r\nTEC V: 2.5\r\nBoard Temp: 35 C\r\n";
    };
    // The class follows the status section's device type, and firmware separates the two TQ4
    // classes here: 6.08 gives 5 and 5.2 gives 4. The peaking time in slot 17 comes from Rise for
    // class 2 and from TPEA in a TQ4 configuration. Slot 2 holds boot flags only when the file has
    // them.
    struct Case {
        const char* what;
        std::string device;
        int cls;
        int deviceType;
        std::string realTime;
        std::string peaking;
        bool boot;
        const char* firmware;
    } cases[] = {
        {"older processor", "<<DPP CONFIGURATION>>\r\n" + dppConfig + "<<DPP CONFIGURATION END>>\r\n<<DPP STATUS>>\r\n" +
                                status("VN1", "3.1") + "<<DPP STATUS END>>\r\n",
         2, 0, "", "2.4 uS", false, "3.1"},
        {"TQ4, firmware 6.08", "<<TQ4 CONFIGURATION>>\r\n" + tq4Config + "<<TQ4 CONFIGURATION END>>\r\n<<DPP STATUS>>\r\n" +
                                   status("tq4", "6.08") + "<<DPP STATUS END>>\r\n",
         5, 0, "13.50", "1.60uS", false, "6.08"},
        {"TQ4, firmware 5.2", "<<DPP CONFIGURATION>>\r\n<<DPP CONFIGURATION END>>\r\n<<DPP STATUS>>\r\n" +
                                  status("TQ4", "5.2") + "<<DPP STATUS END>>\r\n",
         4, 0, "", "", false, "5.2"},
        {"VN2 with boot flags", "<<TQ4 CONFIGURATION>>\r\n" + tq4Config +
                                    "<<TQ4 CONFIGURATION END>>\r\n<<DPP STATUS>>\r\n" + status("VN2", "6.00") +
                                    "<<DPP STATUS END>>\r\n<<TQ4 BOOT FLAGS>>\r\nflag 1\r\nflag 2\r\n<<TQ4 BOOT FLAGS END>>\r\n",
         6, 4, "13.50", "1.60uS", true, "6.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The profile's device type is 4 for the VN2 case and 0 for the others.
        Profile().device_type = c.deviceType;
        const std::string file = PlainFile("", "<<END>>\r\n" + c.device);
        std::unique_ptr<CSpectrum> s = Read(file);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->m_nDeviceClass, c.cls);
        EXPECT_EQ(s->m_bDeviceSections, 1);
        EXPECT_EQ(s->m_strDeviceText[11], c.realTime);
        EXPECT_EQ(s->m_strDeviceText[17], c.peaking);
        EXPECT_EQ(s->m_strDeviceText[4], "1234");
        EXPECT_EQ(s->m_strDeviceText[5], c.firmware);
        EXPECT_EQ(s->m_strDeviceText[10], "12.35");
        EXPECT_EQ(s->m_dAccumulationTime, 12.3456);
        EXPECT_EQ(s->m_strDeviceText[13], "-500");
        EXPECT_EQ(s->m_strDeviceText[16], "35 C");
        EXPECT_EQ(s->m_strDeviceText[12], "1.2%");
        EXPECT_EQ(s->m_strDeviceText[2].empty(), !c.boot);

        // Written back as read (the accumulation time now comes from the
        // status section, as the device wrote it).
        AddLive();
        // The list takes ownership and deletes the spectrum in DeleteAll at the end of the case.
        CSpectrum* listed = s.release();
        ASSERT_TRUE(List().AddSpectrum(listed, FALSE));
        std::string expected = file;
        // Only REAL_TIME differs on writing. It now carries 12.3456 from the status section, not
        // the header's 13.25, and 21 is the length of the replaced text.
        expected.replace(expected.find("REAL_TIME - 13.250000"), 21, "REAL_TIME - 12.345600");
        EXPECT_EQ(Write(*listed), expected);
        List().DeleteAll();
    }
}

TEST_F(SpectrumFile, ConfigurationValues)
{
    auto read = [&](const std::string& device) {
        std::unique_ptr<CSpectrum> s = Read(PlainFile("", "<<END>>\r\n" + device));
        EXPECT_TRUE(s);
        return s;
    };
    // Keys in this section ignore case and blanks around the colon, and Device_Type matches as the
    // device type, which here alone sets class 1 for tq2.
    std::unique_ptr<CSpectrum> dpp =
        read("<<DPP CONFIGURATION>>\r\nDevice_Type: tq2\r\nfast_threshold : 12\r\nSlow Threshold: 4%\r\n"
             "Coarse Gain: 10\r\nFine Gain: 1.5\r\nAcquisition Mode:MCA\r\n<<X\r\n");
    EXPECT_EQ(dpp->m_nDeviceClass, 1);
    EXPECT_EQ(dpp->m_strDeviceText[3], "tq2");
    EXPECT_EQ(dpp->m_strDeviceText[18], "12");
    EXPECT_EQ(dpp->m_strDeviceText[19], "4%");
    EXPECT_EQ(dpp->m_strDeviceText[20], "10");
    EXPECT_EQ(dpp->m_strDeviceText[21], "1.5");
    EXPECT_EQ(dpp->m_strDeviceText[23], "MCA");

    // TQ4 settings take the form "KEY=value;", with keys that ignore case and values stripped of
    // surrounding blanks. THFA without ';' is ignored, and XTPEA is not read as TPEA. TPEA gains
    // "uS", THSL "% FS" and GAIN "x", each with two decimals.
    std::unique_ptr<CSpectrum> tq4 =
        read("<<TQ4 CONFIGURATION>>\r\ntpea= 1.6 ;\r\nTHSL=0.5;\r\nGAIN=20.5;\r\nGAIA=3;\r\nGAIF=1.0123;\r\n"
             "MCAS=NORM;\r\nTHFA=40\r\nXTPEA=9;\r\n<<TQ4 CONFIGURATION END>>\r\n");
    EXPECT_EQ(tq4->m_strDeviceText[17], "1.60uS");
    EXPECT_EQ(tq4->m_strDeviceText[19], "0.50% FS");
    EXPECT_EQ(tq4->m_strDeviceText[22], "20.50x");
    EXPECT_EQ(tq4->m_strDeviceText[20], "3");
    EXPECT_EQ(tq4->m_strDeviceText[21], "1.0123");
    EXPECT_EQ(tq4->m_strDeviceText[23], "NORM");
    EXPECT_EQ(tq4->m_strDeviceText[18], "") << "no ';'";
    EXPECT_EQ(tq4->m_nDeviceClass, 0) << "a configuration alone names no device";

    // Every device type name of the status section.
    const std::pair<const char*, int> types[] = {{"TQ2", 1},   {"VN1", 2},  {"TQ2EMUL", 3}, {"TQ4", 4},
                                                 {"VN1EMUL", 4}, {"VN2", 6}, {"tq4g", 7},    {"ORVELD", 8},
                                                 {"WK5", 9},   {"TQ4-X", 10}, {"XYZ", 2}};
    // ParseStatusLine sets the class from a single status line, and an unknown type such as XYZ
    // gives 2.
    for (auto [name, cls] : types) {
        CSpectrum s;
        s.ParseStatusLine(std::string("Device Type: ") + name);
        EXPECT_EQ(s.m_nDeviceClass, cls) << name;
    }
    // Two decimals are printed, and input that is zero, negative or empty gives an empty string.
    // 1.005 prints as 1.00 because the nearest double lies just below 1.005.
    EXPECT_EQ(CSpectrum::FormatPositive2("1.005"), "1.00");
    EXPECT_EQ(CSpectrum::FormatPositive2("0"), "");
    EXPECT_EQ(CSpectrum::FormatPositive2("-3"), "");
    EXPECT_EQ(CSpectrum::FormatPositive2(""), "");
}

TEST_F(SpectrumFile, TheLiveSpectrumCarriesTheDeviceBlockItIsWrittenWith)
{
    // This is the block handed to Store for the live spectrum, holding a configuration and a
    // status section.
    const CDeviceFileBlock device{"<<TQ4 CONFIGURATION>>\r\nTPEA=2.0;\r\n<<TQ4 CONFIGURATION END>>\r\n"
                                  "<<DPP STATUS>>\r\nDevice Type: VN2\r\n<<DPP STATUS END>>\r\n"};
    Profile().device_type = 6;
    CSpectrum* live = AddLive();
    CSpectrum* file = AddPlain(0);
    file->m_nDeviceClass = 2;
    file->m_strDeviceText[0] = "Rise: 1\r\n";
    file->m_strDeviceText[1] = "Device Type: VN1\r\n";
    const auto written = [](CSpectrum& s, const std::optional<CDeviceFileBlock>& block) {
        std::string out;
        s.Store(out, block);
        // "<<END>>\r\n" is nine characters, so only the device part after it is compared.
        return out.substr(out.find("<<END>>\r\n") + 9);
    };

    // The live spectrum, even while another one is active.
    List().SetActive(1);
    // The live spectrum writes exactly the block passed in, even while index 1 is active.
    EXPECT_EQ(written(*live, device), device.text);
    // A device that did not answer gives no device part.
    EXPECT_EQ(written(*live, std::nullopt), "");

    // A file spectrum keeps its own device part, even while the live one is
    // active.
    List().SetActive(0);
    // A class 2 file spectrum writes its stored configuration and status texts inside DPP section
    // markers and has no block passed in.
    EXPECT_EQ(written(*file, std::nullopt),
              "<<DPP CONFIGURATION>>\r\nRise: 1\r\n<<DPP CONFIGURATION END>>\r\n<<DPP STATUS>>\r\nDevice Type: "
              "VN1\r\n<<DPP STATUS END>>\r\n");
}
