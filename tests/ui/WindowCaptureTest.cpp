// Window captures to a file and the clipboard, and the window printout
// over several pages.
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkingFolder.h"
#include "tests/ui/PrintToPdf.h"
#include "ui/bitmap/BmpFile.h"
#include "ui/print/WindowCapture.h"
#include "ui/print/WindowPrintPlan.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPrinter>
#include <QWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>


namespace {

// Left half red, right half blue.
class TwoColours : public QWidget {
protected:
    // The right fill starts at width()/2 and spans width() - width()/2, so an odd width still
    // covers every column. At 40 wide, red takes columns 0..19 and blue 20..39, which is what the
    // pixel checks at 19 and 20 rely on.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(0, 0, width() / 2, height(), Qt::red);
        p.fillRect(width() / 2, 0, width() - width() / 2, height(), Qt::blue);
    }
};

// A runtime folder of the test's own.
class RuntimeFolder {
public:
    // The current XDG_RUNTIME_DIR is saved before the variable is pointed at the temporary folder,
    // and the destructor puts the saved value back. The folder is set to mode 0700 so that only
    // its owner can enter it.
    RuntimeFolder() : m_saved(qgetenv("XDG_RUNTIME_DIR"))
    {
        chmod(m_dir.Path().c_str(), 0700);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(m_dir.Path()));
    }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", m_saved); }
    std::string Path() const { return m_dir.Path(); }

private:
    testsupport::TempDir m_dir;
    QByteArray m_saved;
};


} // namespace

// Passing TRUE as the third argument is the case expected to also fill the clipboard. The
// clipboard is cleared first, so the image check at the end can only pass if this capture put the
// image there.
TEST(WindowCapture, CapturesTheWindowToAFileAndTheClipboard)
{
    testsupport::TempDir dir;
    TwoColours window;
    window.resize(40, 10);
    window.show();
    CWindowCapture capture;
    const std::string path = dir.File("shot.bmp");
    QApplication::clipboard()->clear();
    ASSERT_EQ(capture.CaptureWindowToFile(&window, path, TRUE), 0);

    const std::string bytes = testsupport::ReadFile(path);
    std::string error;
    // The raw file bytes go to the program's own BMP reader; when it returns a null DIB, error
    // holds the reason and is printed with the failure.
    const CDib dib = ReadBmpFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &error);
    ASSERT_FALSE(dib.IsNull()) << error;
    EXPECT_EQ(dib.BitCount(), 32);
    EXPECT_EQ(dib.Compression(), BI_RGB);
    // Byte 10 of a BMP is the low byte of the pixel-data offset. 54 is a 14-byte file header plus
    // a 40-byte info header, so no palette or bit masks come before the pixels.
    EXPECT_EQ(static_cast<unsigned char>(bytes[10]), 54);
    EXPECT_EQ(dib.Width(), 40);
    EXPECT_EQ(dib.Height(), 10);
    // The four corner checks cover the top and bottom rows on both sides of the red/blue edge. A
    // flipped row order or a shifted half would fail at least one of them.
    EXPECT_EQ(dib.Pixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(dib.Pixel(19, 9), RGB(255, 0, 0));
    EXPECT_EQ(dib.Pixel(20, 0), RGB(0, 0, 255));
    EXPECT_EQ(dib.Pixel(39, 9), RGB(0, 0, 255));
    // The same file is read again through Qt's own decoder, so the file must be readable outside
    // the program's reader too.
    const QImage qt = QImageReader(QString::fromStdString(path)).read();
    ASSERT_EQ(qt.size(), QSize(40, 10));
    EXPECT_EQ(qt.pixelColor(1, 8), QColor(Qt::red));
    EXPECT_EQ(qt.pixelColor(38, 1), QColor(Qt::blue));
    const QImage clip = QApplication::clipboard()->image();
    ASSERT_EQ(clip.size(), QSize(40, 10));
    EXPECT_EQ(clip.pixelColor(38, 1), QColor(Qt::blue));

    // Nothing to capture, or nowhere to put it.
    EXPECT_EQ(capture.CaptureWindowToFile(nullptr, path, FALSE), -1);
    // An empty path and a path inside a folder that does not exist both give -1, like a null
    // window.
    EXPECT_EQ(capture.CaptureWindowToFile(&window, "", FALSE), -1);
    EXPECT_EQ(capture.CaptureWindowToFile(&window, dir.File("no folder/x.bmp"), FALSE), -1);
}

// rfind(prefix, 0) == 0 is a starts-with test: the resolved path must lie inside the test's
// runtime folder.
TEST(WindowCapture, ABareFileNameGoesToTheRuntimeFolderNotTheCurrentOne)
{
    RuntimeFolder runtime;
    testsupport::TempDir cwd;
    // The working folder is moved to a fresh empty folder, so a file written relative to it would
    // show up in the check below.
    const testsupport::WorkingFolder moved(cwd.Path());
    ASSERT_TRUE(moved.Entered());
    TwoColours window;
    window.resize(8, 8);
    CWindowCapture capture;
    const std::string where = CWindowCapture::ResolveCapturePath("OVIK-tmp.bmp");
    EXPECT_EQ(where.rfind(runtime.Path(), 0), 0u) << where;
    // An absolute path comes back unchanged.
    EXPECT_EQ(CWindowCapture::ResolveCapturePath("/abs/x.bmp"), "/abs/x.bmp");
    EXPECT_EQ(capture.CaptureWindowToFile(&window, "OVIK-tmp.bmp", FALSE), 0);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(where)));
    EXPECT_FALSE(QFile::exists(QStringLiteral("OVIK-tmp.bmp")));
    // The clipboard copy of the file finds it the same way.
    QApplication::clipboard()->clear();
    EXPECT_EQ(capture.CopyBitmapFileToClipboard(&window, "OVIK-tmp.bmp"), 0);
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(8, 8));
}

// The failures are checked in order: an empty name, a missing file, a file with only the "BM"
// signature and no headers, and a valid 5x3 file with a null owner. Only the last call, with an
// owner, succeeds.
TEST(WindowCapture, CopyingABitmapFileNeedsAReadableFileAndAnOwner)
{
    testsupport::TempDir dir;
    QWidget owner;
    CWindowCapture capture;
    EXPECT_EQ(capture.CopyBitmapFileToClipboard(&owner, ""), -1);
    EXPECT_EQ(capture.CopyBitmapFileToClipboard(&owner, dir.File("missing.bmp")), -1);
    ASSERT_TRUE(testsupport::WriteFile(dir.File("bad.bmp"), "BM and nothing"));
    EXPECT_EQ(capture.CopyBitmapFileToClipboard(&owner, dir.File("bad.bmp")), -1);
    // m_api writes a real 24-bit 5x3 bitmap, so the failure on the next line can come only from
    // the null owner.
    ASSERT_TRUE(capture.m_api.SaveDibToFile(dir.File("good.bmp"), CDib::Create(5, 3, 24)));
    EXPECT_EQ(capture.CopyBitmapFileToClipboard(nullptr, dir.File("good.bmp")), -1);
    EXPECT_EQ(capture.CopyBitmapFileToClipboard(&owner, dir.File("good.bmp")), 0);
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(5, 3));
}

// Each page holds 1000 / 2 = 500 screen pixels. 1250 pixels then give strips starting at 0, 500
// and 1000, and the last strip is 250 wide. On every page the target sizes equal the source sizes,
// the height stays 100, and the footer position is the same.
TEST(WindowPrintPlan, StripsOfOnePageWidthAndWhatIsLeft)
{
    // 1250 screen pixels at 2 printer dots each on pages 1000 wide: 2.5 pages.
    const auto pages = PlanWindowPrint(1250, 100, 1000, 1400, 2.0, 2.0);
    ASSERT_EQ(pages.size(), 3u);
    const char* footers[] = {"Page:1 of 3", "Page:2 of 3", "Page:3 of 3"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i].footer, footers[i]);
        EXPECT_EQ(pages[i].sourceX, 500 * i);
        EXPECT_EQ(pages[i].targetHeight, 100);
        EXPECT_EQ(pages[i].footerX, 900);
        EXPECT_EQ(pages[i].footerY, 1386);
    }
    EXPECT_EQ(pages[0].sourceWidth, 500);
    EXPECT_EQ(pages[0].targetWidth, 500);
    EXPECT_EQ(pages[2].sourceWidth, 250);
    EXPECT_EQ(pages[2].targetWidth, 250);

    // One page: the strip is the picture, not a page's worth.
    const auto one = PlanWindowPrint(300, 50, 1000, 1400, 2.0, 2.0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].sourceWidth, 300);
    EXPECT_EQ(one[0].targetWidth, 300);
    EXPECT_TRUE(PlanWindowPrint(0, 50, 1000, 1400, 2.0, 2.0).empty());
}

TEST(WindowCapture, PrintsTheWindowOverItsPagesAndTheChosenRange)
{
    testsupport::TempDir dir;
    AppPrinterGuard appPrinter;
    testsupport::ScriptedPrompter prompter;
    const std::string pdf = dir.File("window.pdf");
    int offeredTo = 0;
    // The callback records the last page the dialog was offered. That value must equal the page
    // count the plan works out before asking.
    prompter.onPrintDialog = [&](QPrinter& printer, bool setupOnly) {
        EXPECT_FALSE(setupOnly);
        offeredTo = printer.toPage();
        return AnswerWithPdf(pdf)(printer, setupOnly);
    };
    // As wide as 2.5 of the default page's widths at printer resolution.
    QPrinter probe(QPrinter::HighResolution);
    probe.setOutputFormat(QPrinter::PdfFormat);
    TwoColours window;
    // The page's printable width in millimetres times dots per inch over 25.4 gives dots. For
    // example, 190 mm at 1200 dpi is 8976 dots. Dividing 2.5 such widths by the printer-to-screen
    // scale sx makes the plan come out at three pages.
    const double mm = probe.pageLayout().paintRect(QPageLayout::Millimeter).width();
    const int pageWidth = static_cast<int>(mm * probe.logicalDpiX() / 25.4);
    const double sx = static_cast<double>(probe.logicalDpiX()) / window.logicalDpiX();
    window.resize(static_cast<int>(2.5 * pageWidth / sx), 60);
    CWindowCapture capture;
    ASSERT_EQ(capture.PrintWindowImage(&window, "unused"), 0);
    EXPECT_EQ(offeredTo, 3);
    EXPECT_EQ(PdfPageCount(pdf), 3);
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("Page:3 of 3"), std::string::npos) << text;

    QFile::remove(QString::fromStdString(pdf));
    // This time the dialog's answer picks pages 2 to 3, so only those two pages reach the PDF.
    prompter.onPrintDialog = [&](QPrinter& printer, bool setupOnly) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 3);
        return AnswerWithPdf(pdf)(printer, setupOnly);
    };
    ASSERT_EQ(capture.PrintWindowImage(&window, "unused"), 0);
    EXPECT_EQ(PdfPageCount(pdf), 2);

    // Cancelled: nothing.
    QFile::remove(QString::fromStdString(pdf));
    // With no callback set, the dialog counts as cancelled. Printing returns -1, no PDF is
    // written, and the prompter's shown list stays empty.
    prompter.onPrintDialog = nullptr;
    EXPECT_EQ(capture.PrintWindowImage(&window, "unused"), -1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
    EXPECT_TRUE(prompter.shown.empty());
}
