// The toolkit's dialogs the program opens, on the screens people have down
// to 1280 x 800 at 150 %: the configuration window's file dialog, the print
// dialog with its options open and its printer's properties, and Capture
// Preview. Each lies on the screen with its buttons, at a size it is of use
// at, and the capture is shown at its own pixels. The tests run again in a
// second process on each screen at 150 % (OnTheCommonScreens below).
#include "tests/app/WindowsFixture.h"
#include "tests/ui/ScreenFit.h"

#include "ui/bitmap/BitmapCtrl.h"
#include "ui/dialogs/QtPrompter.h"
#include "ui/dialogs/WaitDlg.h"
#include "ui/draw/QtScreenMetrics.h"
#include "ui/print/PrinterSettings.h"
#include "ui/print/ScreenCaptureDlg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QPrintDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextStream>
#include <QTreeView>

#include <string>
#include <vector>

using namespace apptest;

namespace {

// The file and print dialogs are the real ones; messages are still
// answered by the test.
class RealFileAndPrintDialogs : public platform::Prompter {
public:
    explicit RealFileAndPrintDialogs(platform::Prompter& scripted) : m_scripted(scripted)
    {
        platform::SetPrompter(this);
    }
    ~RealFileAndPrintDialogs() override { platform::SetPrompter(&m_scripted); }
    RealFileAndPrintDialogs(const RealFileAndPrintDialogs&) = delete;
    RealFileAndPrintDialogs& operator=(const RealFileAndPrintDialogs&) = delete;

    int MessageBox(const std::string& text, const std::string& caption, UINT style) override
    {
        return m_scripted.MessageBox(text, caption, style);
    }
    bool FileDialog(const platform::FileDialogRequest& request, std::vector<std::string>& paths) override
    {
        return m_real.FileDialog(request, paths);
    }
    bool FolderDialog(const std::string& title, std::string& folder) override
    {
        return m_scripted.FolderDialog(title, folder);
    }
    bool ColorDialog(COLORREF& color) override { return m_scripted.ColorDialog(color); }
    bool FontDialog(LOGFONT& font) override { return m_scripted.FontDialog(font); }
    bool PrintDialog(QPrinter& printer, bool setupOnly) override { return m_real.PrintDialog(printer, setupOnly); }

private:
    platform::Prompter& m_scripted;
    ui::QtPrompter m_real;
};

class SmallScreenDialogs : public WindowsFrame {
protected:
    void SetUp() override
    {
        ui::InstallQtScreenMetrics();
        WindowsFrame::SetUp();
    }
    void TearDown() override
    {
        WriteFrames();
        WindowsFrame::TearDown();
        platform::SetScreenMetricsProvider({});
    }

    // The window's frame against the screen's area, for the record.
    void Note(const QWidget& window, const std::string& name)
    {
        m_frames.push_back(name + " " + testsupport::RectText(testsupport::FrameOnScreen(window)) + " in " +
                           testsupport::RectText(window.screen()->availableGeometry()));
    }
    // What the window covers of the window it was opened from: nothing to
    // check where it holds that window until it is answered (a modal file
    // or print dialog must be of use, and the buttons it covers cannot be
    // pressed while it is up). Everything else of the fit is checked.
    static const QWidget* OpenerToKeepClear(QWidget& window)
    {
        return QApplication::activeModalWidget() == &window ? &window : nullptr;
    }
    static void ExpectFitsOverItsOpener(QWidget& window, const std::string& name)
    {
        testsupport::ExpectFits(window, name, OpenerToKeepClear(window));
    }
    static QPushButton* ButtonNamed(QWidget& window, const QString& text)
    {
        for (QPushButton* b : window.findChildren<QPushButton*>())
            if (b->text().remove(QLatin1Char('&')) == text && b->isVisible())
                return b;
        return nullptr;
    }
    // A button of the window whole in sight on the screen.
    static bool WholeOnTheScreen(QWidget* button)
    {
        if (!button || !button->isVisible())
            return false;
        const QRect r(button->mapToGlobal(QPoint(0, 0)), button->size());
        return button->visibleRegion() == QRegion(button->rect()) &&
               button->window()->screen()->availableGeometry().contains(r);
    }

    std::vector<std::string> m_frames;

private:
    void WriteFrames()
    {
        const char* dir = std::getenv("PIVLAR_GRAB_DIR");
        if (!dir || !*dir || m_frames.empty())
            return;
        const std::string screen = testsupport::FitScreenName();
        QFile file(QString::fromLocal8Bit(dir) + "/small-screen-dialogs-" +
                   QString::fromStdString(screen.empty() ? "default" : screen) + ".txt");
        if (file.open(QIODevice::Append)) {
            QTextStream out(&file);
            for (const std::string& line : m_frames)
                out << QString::fromStdString(line) << "\n";
        }
    }
};

} // namespace

// DPP Configuration's Open Configuration File, with a device connected (the
// window's pages then leave no room clear of their buttons): the file
// dialog opens at its own size on the screen, never squeezed between the
// configuration window's buttons: its list shows a dozen rows one file a
// row, its columns without scrolling sideways, and Open and Cancel are on
// the screen.
TEST_F(SmallScreenDialogs, TheConfigurationFileDialogIsWholeOnTheScreen)
{
    StartDevice({});
    StartWindows();
    ConnectChosen(LINK_ETHERNET);
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(testsupport::WriteFile(FilePath("config_" + std::to_string(i) + ".txt"), "MCAC=1024;\r\n"));
    g_Data.pProfile->spectra_directory = m_files.Path();
    RealFileAndPrintDialogs dialogs(m_prompter);
    bool sawFileDialog = false;
    const auto checkFiles = [&](QFileDialog& files) {
        sawFileDialog = true;
        Note(files, "file-dialog");
        ExpectFitsOverItsOpener(files, "configuration-file-dialog");
        for (const char* button : {"Open", "Cancel"})
            EXPECT_TRUE(WholeOnTheScreen(ButtonNamed(files, QString::fromLatin1(button)))) << button;
        auto* list = files.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(
            PumpUntil([&] { return list->model() && list->model()->rowCount(list->rootIndex()) >= 30; }, 10000));
        const int rowHeight = list->sizeHintForRow(0);
        ASSERT_GT(rowHeight, 0);
        EXPECT_GE(list->viewport()->height() / rowHeight, 12) << "rows of files in view";
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << "the columns scroll sideways";
    };
    testsupport::WindowSweep sweep([&](QWidget& w) -> bool {
        if (auto* files = qobject_cast<QFileDialog*>(&w)) {
            checkFiles(*files);
            return false;
        }
        if (w.metaObject()->className() == std::string("CTQ4CfgWnd")) {
            Note(w, "configuration-window");
            QPushButton* open = ButtonNamed(w, QStringLiteral("Open Configuration File"));
            EXPECT_NE(open, nullptr);
            // Once the device's settings are read, the pages take input and
            // "Reading...please wait" has gone.
            EXPECT_TRUE(open && PumpUntil(
                                    [&] {
                                        for (QWidget* t : QApplication::topLevelWidgets())
                                            if (qobject_cast<cWaitDlg*>(t) && t->isVisible())
                                                return false;
                                        return open->isEnabled() && Settled();
                                    },
                                    15000));
            w.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
            if (open && open->isEnabled())
                open->click();
        }
        return false;
    }, OpenerToKeepClear);
    Activate();
    ASSERT_TRUE(FromMenu(ID_MCA_ACQ_SETUP));
    ASSERT_TRUE(PumpUntil([&] { return sweep.SawClass("CTQ4CfgWnd"); }, 10000));
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeModalWidget() == nullptr && sawFileDialog; }, 20000));
    EXPECT_TRUE(sawFileDialog);
}

// Print Spectrum: the print dialog with "Options >>" opened, and its
// printer's properties, lie on the screen with Print, Cancel, OK in sight;
// what the properties hold that the screen has no room for scrolls.
TEST_F(SmallScreenDialogs, ThePrintDialogWithItsOptionsAndThePrintersPropertiesAreOnTheScreen)
{
    // The printer a program starts with, not one an earlier printout in
    // this process chose.
    AppPrinter() = CAppPrinter{};
    StartWindows();
    RealFileAndPrintDialogs dialogs(m_prompter);
    bool sawPrint = false, sawProperties = false;
    const auto checkProperties = [&](QWidget& w) {
        sawProperties = true;
        Note(w, "printer-properties");
        ExpectFitsOverItsOpener(w, "printer-properties");
        auto* buttons = w.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        for (QAbstractButton* b : buttons->buttons())
            EXPECT_TRUE(WholeOnTheScreen(b)) << b->text().toStdString();
        // What the screen has no room for scrolls up and down only.
        for (const QScrollArea* page : w.findChildren<QScrollArea*>()) {
            if (page->isVisible() && page->window() == &w) {
                EXPECT_EQ(page->horizontalScrollBar()->maximum(), 0) << "the properties scroll sideways";
            }
        }
    };
    testsupport::WindowSweep sweep([&](QWidget& w) -> bool {
        if (qobject_cast<QPrintDialog*>(&w)) {
            sawPrint = true;
            Note(w, "print-dialog");
            QPushButton* options = ButtonNamed(w, QStringLiteral("Options >>"));
            EXPECT_NE(options, nullptr);
            if (options)
                options->click();
            EXPECT_TRUE(PumpUntil([&] { return ButtonNamed(w, QStringLiteral("Options <<")) != nullptr; }, 5000));
            platform::PumpWait(50);
            Note(w, "print-dialog-with-options");
            ExpectFitsOverItsOpener(w, "print-dialog-options");
            for (const char* button : {"Print", "Cancel", "Options <<"})
                EXPECT_TRUE(WholeOnTheScreen(ButtonNamed(w, QString::fromLatin1(button)))) << button;
            QPushButton* properties = w.findChild<QPushButton*>(QStringLiteral("properties"));
            EXPECT_TRUE(properties && properties->isEnabled());
            if (properties && properties->isEnabled())
                properties->click();
            return false;
        }
        if (w.windowTitle() == QStringLiteral("Printer Properties"))
            checkProperties(w);
        return false;
    }, OpenerToKeepClear);
    Activate();
    ASSERT_TRUE(FromMenu(ID_FILE_PRINT_SPECTRUM));
    ASSERT_TRUE(PumpUntil([&] { return sawPrint && QApplication::activeModalWidget() == nullptr; }, 20000));
    EXPECT_TRUE(sawProperties);
}

// Capture Preview shows the capture at its own pixels, one for each pixel
// of the screen: not enlarged, blurred and scrolled sideways at 150 %.
TEST_F(SmallScreenDialogs, CapturePreviewShowsTheCaptureAtItsOwnPixels)
{
    StartWindows();
    bool checked = false;
    const auto checkPreview = [&](CScreenCaptureDlg& preview) {
        checked = true;
        Note(preview, "capture-preview");
        testsupport::ExpectFits(preview, "capture-preview");
        CBitmapCtrl* view = preview.View();
        ASSERT_NE(view, nullptr);
        const QImage capture = view->Picture();
        ASSERT_FALSE(capture.isNull()) << "no capture shown";
        const QImage shown = view->viewport()->grab().toImage();
        const int width = std::min(shown.width(), capture.width());
        const int height = std::min(shown.height(), capture.height());
        ASSERT_GT(width, 100);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                wrong += shown.pixel(x, y) != capture.pixel(x, y);
        EXPECT_EQ(wrong, 0) << "of " << width * height << " pixels shown, not the capture's own";
    };
    testsupport::WindowSweep sweep([&](QWidget& w) -> bool {
        if (auto* preview = dynamic_cast<CScreenCaptureDlg*>(&w))
            checkPreview(*preview);
        return false;
    }, OpenerToKeepClear);
    Activate();
    m_prompter.messageAnswers.push_back(IDYES); // "Capture window now?"
    ASSERT_TRUE(FromMenu(ID_FILE_CAPTURE_PREVIEW));
    ASSERT_TRUE(PumpUntil([&] { return checked && QApplication::activeModalWidget() == nullptr; }, 20000));
}

TEST(OnTheCommonScreens, TheFilePrintAndCaptureDialogsFitAtOneAndAHalfTimes)
{
    testsupport::RunFitTestsOnScreens({{1920, 1080, 1.5}, {1280, 800, 1.5}}, "SmallScreenDialogs.*");
}
