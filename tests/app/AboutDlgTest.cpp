// The about box: its information lines for each kind of device and link,
// the program's own version texts, the two views of its lower area, and
// the diagnostics request answered, not answered, and without a device.
#include "app/about/AboutDlg.h"
#include "app/about/AboutInfo.h"
#include "app/about/VersionInfo.h"
#include "hub/GlobalData.h"
#include "res/resource.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"
#include "ui/controls/StaticLink.h"
#include "ui/help/LinkOpener.h"

#include "Version.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A device that keeps the about box's request for the test to answer (or
// give up) when it chooses, recording what the box asked of it.
class FakeDevice : public IAboutDevice {
public:
    bool IsConnected() override { return connected; }
    void ClearDiagnostics() override { calls.push_back("clear"); }
    // The callback is only stored, not called, so each test decides whether and when the answer
    // arrives, or whether it never does.
    void RequestDiagnostics(DiagnosticsDone done) override
    {
        calls.push_back("request");
        pending = std::move(done);
    }
    void ReadDeviceNotes() override { calls.push_back("notes"); }

    // The device's answer (came) or the request given up.
    void Tell(bool came, const std::string& text = {})
    {
        // An ASSERT inside a helper returns only from Tell, so a Tell with no request pending
        // fails the test without calling anything.
        ASSERT_TRUE(pending) << "nothing was asked";
        // exchange empties pending before the stored callback runs. A request made from inside
        // that callback therefore keeps its own new callback, and a second Tell without a new
        // request trips the assert above.
        std::exchange(pending, nullptr)(came, text);
    }

    bool connected = true;
    DiagnosticsDone pending;
    std::vector<std::string> calls;
};

// Default values that the expectations below depend on: firmware 0x65 shows as "6.05", FPGA 0x23
// as "2.03", build 7 appears once firmware reaches 0x66, and the temperature text is copied
// through unchanged.
CAboutSnapshot Device(int type, int serial = 0, BYTE firmware = 0x65)
{
    CAboutSnapshot s;
    s.deviceType = type;
    // The model name comes from the hub's own table, so the snapshot names the device exactly as
    // the program would.
    s.modelName = CGlobalData::GetDeviceModelName(static_cast<unsigned>(type));
    s.deviceSerial = serial;
    s.firmwareVersion = firmware;
    s.firmwareBuild = 7;
    s.fpgaVersion = 0x23;
    s.boardTempText = "41C";
    return s;
}

} // namespace

// The serial number is right-justified in eight places after "s/n", so 77 becomes six spaces then
// "77", and 123456 gets two. Type 0 yields an empty first line, and type 1 shows its name without
// any serial.
TEST(AboutLines, EachDeviceFamilyHasItsFirstLine)
{
    const struct {
        int type;
        int serial;
        const char* line;
    } cases[] = {
        {0, 1234, ""},
        {1, 0, "TQ2"},
        {4, 77, "TQ4 (s/n      77)"},
        {5, 123456, "TQ4 (s/n  123456)"},
        {6, 42, "VN2 (s/n      42)"},
        {7, 9, "TQ4G (s/n       9)"},
        {8, 31415, "OrvelD (s/n   31415)"},
        {9, 1, "WK5 (s/n       1)"},
        {10, 2, "TQ4-X (s/n       2)"},
        {11, 3, "TQ4 (s/n       3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const CAboutLines about = CAboutInfo::BuildLines(Device(c.type, c.serial), {});
        ASSERT_FALSE(about.lines.empty());
        EXPECT_EQ(about.lines[0], c.line);
        // Every type except 0 adds exactly three lines below the name: firmware, FPGA and board
        // temperature.
        if (c.type > 0) {
            ASSERT_EQ(about.lines.size(), 4u);
            EXPECT_EQ(about.lines[1], "Firmware Version:  6.05");
            EXPECT_EQ(about.lines[2], "FPGA Version:  2.03");
            EXPECT_EQ(about.lines[3], "Board Temp: 41C");
            // BuildLines also hands back the name to remember, and for a known device that name is
            // the model name of its type.
            EXPECT_EQ(about.rememberedModelName, CGlobalData::GetDeviceModelName(static_cast<unsigned>(c.type)));
        } else {
            EXPECT_EQ(about.lines.size(), 1u) << "no device: no firmware lines";
        }
    }
}

TEST(AboutLines, AFileSpectrumNamesItsOwnDevice)
{
    CAboutSnapshot s = Device(5, 1);
    s.activeIndex = 2;
    s.activeDeviceClass = 2;
    s.activeDeviceName = "TQ2";
    s.activeDeviceSerial = "815";
    // When the active spectrum came from a file that names a device class, the first line
    // describes that file's device instead. That line is padded with ten trailing spaces, and its
    // serial is still right-justified in eight places.
    EXPECT_EQ(CAboutInfo::BuildLines(s, {}).lines[0], "TQ2 (s/n     815)          ");
    s.activeDeviceClass = 0; // a spectrum file without device sections
    // With class 0 the line falls back to the connected device, here type 5 with serial 1.
    EXPECT_EQ(CAboutInfo::BuildLines(s, {}).lines[0], "TQ4 (s/n       1)");
}

TEST(AboutLines, TheRememberedNameFollowsTheDeviceType)
{
    const struct {
        const char* remembered;
        const char* after;
    } cases[] = {{"", "VN2"}, {"vn2", "vn2"}, {"TQ4", "VN2"}, {"VeryLongName", "VN2"}};
    for (const auto& c : cases) {
        CAboutSnapshot s = Device(6);
        s.rememberedModelName = c.remembered;
        const CAboutLines about = CAboutInfo::BuildLines(s, {});
        EXPECT_EQ(about.rememberedModelName, c.after) << c.remembered;
        // A serial of 0 leaves out the "(s/n ...)" part, so the first line is the name alone.
        EXPECT_EQ(about.lines[0], c.after) << "no serial number: the name alone";
    }
}

TEST(AboutLines, FirmwareFromSixSixShowsItsBuild)
{
    EXPECT_EQ(CAboutInfo::BuildLines(Device(5, 1, 0x65), {}).lines[1], "Firmware Version:  6.05");
    // Going from 0x65 to 0x66 adds "  Build:  " followed by firmwareBuild from the snapshot.
    EXPECT_EQ(CAboutInfo::BuildLines(Device(5, 1, 0x66), {}).lines[1], "Firmware Version:  6.06  Build:  7");
}

TEST(AboutLines, OutsideProgramsAndTheHpgeSupplyAreListed)
{
    CAboutSnapshot s = Device(6, 5);
    s.analysisProgramPresent = true;
    s.fpDllVersion = "3.1";
    s.analysisProgramVersion = "2.0";
    s.tubeCtrlPresent = true;
    s.tubeCtrlVersion = "Unknown";
    s.gammaWPresent = true;
    s.optionCode = 1;
    const std::vector<std::string> lines = CAboutInfo::BuildLines(s, {}).lines;
    // Skips the four device lines; the remaining lines follow in the order the flags are checked.
    const std::vector<std::string> tail(lines.begin() + 4, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"FP DLL Version:  3.1", "Qalix Version:  2.0", "Selka Version:  Unknown",
                                              "Gamma-W/Sodigam Installed", "VN2 HPGe HVPS Installed"}));
    // With optionCode 0 the HPGe supply line is dropped, and the Gamma-W line becomes the last.
    s.optionCode = 0;
    EXPECT_EQ(CAboutInfo::BuildLines(s, {}).lines.back(), "Gamma-W/Sodigam Installed");
}

// The driver query runs only while the link is connected and the link type is 1. It asks for three
// selectors in the order 0x84, 0x88, 0x90.
TEST(AboutLines, UsbDriverLinesOnlyWhileConnectedOverUsb)
{
    const struct {
        bool connected;
        int link;
        std::vector<BYTE> asked;
    } cases[] = {
        {true, 1, {0x84, 0x88, 0x90}},
        {true, 0, {}},  // serial
        {true, 2, {}},  // network
        {false, 1, {}}, // not connected
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.connected << " link " << c.link);
        CAboutSnapshot s = Device(5, 1);
        s.connected = c.connected;
        s.linkType = c.link;
        std::vector<BYTE> asked;
        const std::vector<std::string> lines = CAboutInfo::BuildLines(s, [&asked](BYTE selector) {
                                                   asked.push_back(selector);
                                                   // The USB library has no driver date.
                                                   return selector == 0x88 ? std::string()
                                                                           : "line " + std::to_string(selector);
                                               }).lines;
        EXPECT_EQ(asked, c.asked);
        if (!c.asked.empty()) {
            const std::vector<std::string> tail(lines.end() - 2, lines.end());
            EXPECT_EQ(tail, (std::vector<std::string>{"line 132", "line 144"}));
        } else {
            // Any other link type or a disconnected link leaves just the four device lines.
            EXPECT_EQ(lines.size(), 4u);
        }
    }
}

TEST(AboutView, TheLowerAreaByConnectionAndMode)
{
    // Unconnected, both modes give the same view with a null label.
    EXPECT_EQ(CAboutInfo::ViewFor(false, 0), (CAboutView{true, false, false, false, nullptr}));
    EXPECT_EQ(CAboutInfo::ViewFor(false, 1), (CAboutView{true, false, false, false, nullptr}));
    const CAboutView info = CAboutInfo::ViewFor(true, 0);
    // The label is a C string pointer, so the expected value copies it from the result and its
    // text is checked separately with STREQ.
    EXPECT_EQ(info, (CAboutView{true, false, true, false, info.label}));
    EXPECT_STREQ(info.label, "Additional Information:");
    const CAboutView diag = CAboutInfo::ViewFor(true, 1);
    EXPECT_EQ(diag, (CAboutView{false, true, false, true, diag.label}));
    EXPECT_STREQ(diag.label, "Diagnostics:");
}

TEST(VersionInfo, TheProgramsOwnTextsComeFromTheBuild)
{
    // The default constructor reads the running program. "/proc/self/exe" and an empty path both
    // give the same texts.
    const CVersionInfo own;
    EXPECT_TRUE(own.HasVersionInfo());
    EXPECT_EQ(own.ProductVersion(), PIVLAR_VERSION_STRING);
    EXPECT_EQ(own.FileDescription(), PIVLAR_FILE_DESCRIPTION);
    EXPECT_EQ(own.LegalCopyright(), PIVLAR_COPYRIGHT);
    EXPECT_EQ(own.ProductName(), PIVLAR_PRODUCT_NAME);
    EXPECT_EQ(own.TranslationKey().size(), 8u);
    // An entry the program does not carry reads as an empty string rather than failing.
    EXPECT_EQ(own.SpecialBuild(), "") << "an entry the program does not carry";
    EXPECT_EQ(CVersionInfo("/proc/self/exe").ProductVersion(), PIVLAR_VERSION_STRING);
    EXPECT_EQ(CVersionInfo("").FileDescription(), PIVLAR_FILE_DESCRIPTION);

    testsupport::TempDir dir;
    // A file holding only "MZ" carries no version data, so every text, the translation key
    // included, comes back empty.
    testsupport::WriteFile(dir.File("Other.exe"), "MZ");
    const CVersionInfo other(dir.File("Other.exe"));
    EXPECT_FALSE(other.HasVersionInfo());
    EXPECT_EQ(other.ProductVersion(), "");
    EXPECT_EQ(other.TranslationKey(), "");

    // The date has the form "Mmm dd yyyy" with a space-padded day, and the time has the form
    // HH:MM:SS.
    EXPECT_TRUE(QRegularExpression("^[A-Z][a-z]{2} [ 123][0-9] [0-9]{4}$")
                    .match(QString::fromStdString(CVersionInfo::BuildDate()))
                    .hasMatch())
        << CVersionInfo::BuildDate();
    EXPECT_TRUE(QRegularExpression("^[0-9]{2}:[0-9]{2}:[0-9]{2}$")
                    .match(QString::fromStdString(CVersionInfo::BuildTime()))
                    .hasMatch());
}

// The build's date and time are when the program's file was linked, so that
// they need no compile of their own and stay right after any change.
TEST(VersionInfo, TheBuildsTimeIsWhenTheProgramWasLinked)
{
    // canonical turns the /proc/self/exe link into the real path, so QFileInfo reports when the
    // program file itself last changed.
    const QDateTime linked =
        QFileInfo(QString::fromStdString(std::filesystem::canonical("/proc/self/exe").string())).lastModified();
    ASSERT_TRUE(linked.isValid());
    // The C locale keeps the month abbreviation in English whatever the system locale is.
    const QLocale english = QLocale::c();
    // A one-digit day gets a leading space to fill two places, as the pattern "[ 123][0-9]" in the
    // previous test expects.
    const QString day = QString::number(linked.date().day()).rightJustified(2, QLatin1Char(' '));
    EXPECT_EQ(QString::fromStdString(CVersionInfo::BuildDate()),
              english.toString(linked, QStringLiteral("MMM")) + ' ' + day + ' ' +
                  english.toString(linked, QStringLiteral("yyyy")));
    EXPECT_EQ(QString::fromStdString(CVersionInfo::BuildTime()), english.toString(linked, QStringLiteral("HH:mm:ss")));
}

TEST(AboutDlg, ShowsTheBuildsTextsAndTheInformationLines)
{
    FakeDevice device;
    CAboutDlg dlg(device, {"TQ4 (s/n       5)", "Firmware Version:  6.05"});
    EXPECT_EQ(dlg.windowTitle().toStdString(), "About Pivlar");
    EXPECT_EQ(dlg.Controls().GetText(IDC_ABOUT_VERSION), PIVLAR_VERSION_STRING);
    EXPECT_EQ(dlg.Controls().GetText(IDC_ABOUT_DESCRIPTION), PIVLAR_FILE_DESCRIPTION);
    EXPECT_EQ(dlg.Controls().GetText(IDC_ABOUT_LEGAL), PIVLAR_COPYRIGHT);
    EXPECT_EQ(dlg.Controls().GetText(IDC_ABOUT_BUILD_DATE), CVersionInfo::BuildDate());
    EXPECT_EQ(dlg.ListLines(), (std::vector<std::string>{"TQ4 (s/n       5)", "Firmware Version:  6.05"}));
    for (int i = 0; i < CAboutDlg::kLinks; ++i)
        EXPECT_EQ(dlg.Link(i).Link().rfind(PIVLAR_WEB_SITE, 0), 0u) << i;
    // The fake device starts connected, so the list and the request button are shown and the
    // diagnostics box stays hidden.
    EXPECT_TRUE(dlg.Controls().IsShown(IDC_ABOUT_LIST));
    EXPECT_TRUE(dlg.Controls().IsShown(IDC_ABOUT_REQUEST_DIAGNOSTICS));
    EXPECT_FALSE(dlg.Controls().IsShown(IDC_ABOUT_DIAGNOSTICS));
}

// Without a program for web pages the desktop opens nothing: the box says
// so with the address, each time, instead of a beep alone.
TEST(AboutDlg, ALinkTheDesktopCannotOpenSaysSoWithItsAddress)
{
    testsupport::ScriptedPrompter prompter;
    // The opener reports failure for every address, as a desktop without a web browser would.
    ui::SetLinkOpener([](const QUrl&) { return false; });
    FakeDevice device;
    CAboutDlg dlg(device, {});
    const std::string address = std::string(PIVLAR_WEB_SITE) + "/software";
    for (int click = 1; click <= 2; ++click) {
        // Navigate returns 0 when opening fails, and a message naming the address is shown once
        // per click.
        EXPECT_EQ(dlg.Link(0).Navigate(), 0);
        ASSERT_EQ(prompter.shown.size(), static_cast<std::size_t>(click));
        EXPECT_NE(prompter.shown.back().text.find(address), std::string::npos) << prompter.shown.back().text;
        // A failed attempt does not mark the link visited, so the colour stays the unvisited one.
        EXPECT_EQ(dlg.Link(0).Colour(), CStaticLink::kUnvisitedColour);
    }
    // Restores the default opener so later tests are not affected.
    ui::SetLinkOpener({});
}

TEST(AboutDlg, DiagnosticsAreShownWhenTheyComeAndKept)
{
    FakeDevice device;
    CAboutDlg dlg(device, {});
    dlg.OnRequestDiagnostics();
    EXPECT_EQ(dlg.DiagnosticsBoxText(), "Please wait, requesting diagnostics...") << "the box waits for nothing";
    // Old diagnostics are cleared on the device before the new request is sent.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"clear", "request"}));
    // Until the device answers, the box neither asks again nor looks for
    // the answer: it has no timer running.
    dlg.OnRequestDiagnostics();
    // Lets any queued work run. The call count still shows no second clear or request while the
    // first request is pending.
    QCoreApplication::processEvents();
    EXPECT_EQ(device.calls.size(), 2u);
    for (const QTimer* timer : dlg.findChildren<QTimer*>())
        EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(dlg.DiagnosticsBoxText(), "Please wait, requesting diagnostics...");

    device.Tell(true, "Diagnostics\r\nline 2");
    // The answer is shown and the flag set inside the callback, with no event loop involved.
    EXPECT_EQ(dlg.m_bDiagnosticsShown, 1) << "shown as the answer comes";
    EXPECT_EQ(dlg.DiagnosticsBoxText(), "Diagnostics\r\nline 2");
    // Device notes are read once the answer has arrived, after the request completes.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"clear", "request", "notes"}));
    EXPECT_TRUE(dlg.Controls().IsShown(IDC_ABOUT_DIAGNOSTICS));
    EXPECT_FALSE(dlg.Controls().IsShown(IDC_ABOUT_LIST));
    EXPECT_EQ(dlg.Controls().GetText(IDC_ABOUT_LIST_LABEL), "Diagnostics:");

    // Back and again: only the view changes.
    dlg.OnAdditionalInformation();
    EXPECT_TRUE(dlg.Controls().IsShown(IDC_ABOUT_LIST));
    EXPECT_EQ(dlg.Controls().GetText(IDC_ABOUT_LIST_LABEL), "Additional Information:");
    // Coming back to the diagnostics view reuses the kept text, so the device is not asked again
    // and the count stays at 3.
    dlg.OnRequestDiagnostics();
    EXPECT_EQ(device.calls.size(), 3u);
    EXPECT_TRUE(dlg.Controls().IsShown(IDC_ABOUT_DIAGNOSTICS));
}

TEST(AboutDlg, DiagnosticsThatNeverArriveAreSaidNotToHaveComeAndMayBeAskedAgain)
{
    FakeDevice device;
    CAboutDlg dlg(device, {});
    dlg.OnRequestDiagnostics();
    // Giving up shows the "did not answer" text, still reads the notes and leaves the flag at 0.
    // That is why a later request goes out again.
    device.Tell(false);
    EXPECT_EQ(dlg.DiagnosticsBoxText(), "The device did not answer the request for diagnostics.");
    EXPECT_EQ(device.calls, (std::vector<std::string>{"clear", "request", "notes"}));
    EXPECT_EQ(dlg.m_bDiagnosticsShown, 0);
    dlg.OnAdditionalInformation();
    dlg.OnRequestDiagnostics();
    // The second round adds another clear and request, bringing the total to five calls.
    EXPECT_EQ(device.calls.size(), 5u) << "asked again";
    device.Tell(true, "Diagnostics\r\nline 2");
    EXPECT_EQ(dlg.DiagnosticsBoxText(), "Diagnostics\r\nline 2");
}

TEST(AboutDlg, AnAnswerAfterTheBoxClosedReachesNothing)
{
    FakeDevice device;
    auto dlg = std::make_unique<CAboutDlg>(device, std::vector<std::string>{});
    dlg->OnRequestDiagnostics();
    // The dialog is destroyed while its request is still pending.
    dlg.reset();
    // The stored callback still runs but must not reach the destroyed dialog, so no "notes" call
    // appears.
    device.Tell(true, "late");
    EXPECT_EQ(device.calls, (std::vector<std::string>{"clear", "request"})) << "no notes asked for a gone box";
}

TEST(AboutDlg, WithoutADeviceTheBoxSaysSoAndAsksNothing)
{
    FakeDevice device;
    CAboutDlg dlg(device, {});
    EXPECT_TRUE(dlg.Controls().IsShown(IDC_ABOUT_REQUEST_DIAGNOSTICS)) << "connected when it opened";
    device.connected = false;
    // The connection is checked again at request time, not only when the dialog opens. Once
    // disconnected, nothing is asked of the device.
    dlg.OnRequestDiagnostics();
    EXPECT_EQ(dlg.DiagnosticsBoxText(), "Device not connected,\r\nPlease connect an try again.");
    EXPECT_TRUE(device.calls.empty());
    // Only the list stays shown; the diagnostics box and both buttons are hidden.
    for (const int id : {IDC_ABOUT_DIAGNOSTICS, IDC_ABOUT_REQUEST_DIAGNOSTICS, IDC_ABOUT_ADDITIONAL_INFO})
        EXPECT_FALSE(dlg.Controls().IsShown(id)) << id;
    EXPECT_TRUE(dlg.Controls().IsShown(IDC_ABOUT_LIST));
}
