// The capture preview: the scroll-bar decision and steps, the view's
// picture or "File not found.", and saving the capture elsewhere.
#include "res/resource.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"
#include "ui/bitmap/BitmapAPI.h"
#include "ui/bitmap/BitmapCtrl.h"
#include "ui/bitmap/BitmapScroll.h"
#include "ui/print/ScreenCaptureDlg.h"
#include "ui/print/WindowCapture.h"

#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QtMath>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// A bar takes 15 from the other dimension, and that can force the second bar. 300x90 needs the
// horizontal bar, which leaves 100 − 15 = 85 < 90 of height, so the vertical bar comes too and the
// width drops to 185. 190x300 works the same the other way round.
TEST(BitmapScroll, BarsAppearWhenThePictureIsLargerAndTakeRoom)
{
    const QSize view(200, 100);
    const int bar = 15;
    struct {
        QSize picture;
        bool horizontal, vertical;
        QSize client;
    } const cases[] = {
        {{200, 100}, false, false, {200, 100}},
        {{300, 50}, true, false, {200, 85}},   // wider only
        {{300, 90}, true, true, {185, 85}},    // the horizontal bar makes it too tall
        {{100, 300}, false, true, {185, 100}}, // taller only
        {{190, 300}, true, true, {185, 85}},   // the vertical bar makes it too wide
        {{400, 400}, true, true, {185, 85}},
    };
    for (const auto& c : cases) {
        const CBitmapScroll s = CBitmapScroll::Decide(view, c.picture, bar);
        EXPECT_EQ(s.horizontal, c.horizontal) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(s.vertical, c.vertical) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(s.client, c.client) << c.picture.width() << "x" << c.picture.height();
    }
}

// Positions run from 0 to 300 − 200 = 100. A line step is 1 and a page step is 20. SB_LEFT and
// SB_RIGHT also move by one, so 0 becomes 1. Thumb codes take the thumb value, with 500 clamped to
// 100, and an unknown code such as 99 leaves the position as it was.
TEST(BitmapScroll, StepsAreClampedToThePicture)
{
    // A picture 300 wide in a view 200 wide: positions 0 to 100.
    struct {
        int from, code, thumb, to;
    } const cases[] = {
        {0, SB_LINERIGHT, 0, 1},    {0, SB_PAGERIGHT, 0, 20},  {0, SB_RIGHT, 0, 1},      {0, SB_LEFT, 0, 0},
        {50, SB_LINELEFT, 0, 49},   {50, SB_PAGELEFT, 0, 30},  {10, SB_PAGELEFT, 0, 0},  {90, SB_PAGERIGHT, 0, 100},
        {5, SB_THUMBTRACK, 70, 70}, {5, SB_THUMBPOSITION, 500, 100}, {100, SB_RIGHT, 0, 100}, {7, 99, 0, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CBitmapScroll::Step(c.from, c.code, c.thumb, 300, 200), c.to) << c.from << " " << c.code;
    // A picture smaller than the view never scrolls.
    EXPECT_EQ(CBitmapScroll::Step(0, SB_PAGERIGHT, 0, 50, 200), 0);
}

namespace {

// Each test gets a temporary folder for its pictures and a scripted prompter. Answers pushed to
// fileAnswers go to the file dialogs in turn, while fileRequests and Texts() record what was asked
// and what was shown.
class PreviewTest : public ::testing::Test {
protected:
    // Uses EXPECT_TRUE rather than ASSERT_TRUE because ASSERT_TRUE can only be used in functions
    // returning void.
    std::string WritePicture(const std::string& name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(10, 200, 30));
        const std::string path = m_dir.File(name);
        CBitmapAPI api;
        EXPECT_TRUE(api.SaveDibToFile(path, api.ImageToDib(image, 32)));
        return path;
    }

    // The file name is set before OnInitDialog, so the dialog starts up with it; show then lays
    // the dialog out.
    std::unique_ptr<CScreenCaptureDlg> Open(const std::string& file)
    {
        auto dlg = std::make_unique<CScreenCaptureDlg>();
        dlg->m_strFileName = file;
        dlg->OnInitDialog();
        dlg->show();
        return dlg;
    }

    testsupport::TempDir m_dir;
    testsupport::ScriptedPrompter m_prompter;
};

} // namespace

// With no file the view holds no picture. Its memory image has the background colour at the far
// corner and more than 10 dark pixels (value under 80) in the top-left 80x20, where the text is
// drawn.
TEST_F(PreviewTest, AMissingFileShowsFileNotFoundOnGrey)
{
    auto dlg = Open(m_dir.File("none.bmp"));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Capture Preview"));
    CBitmapCtrl* view = dlg->View();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->Picture().isNull());
    const QImage shown = view->Memory().toImage();
    const QSize size = shown.size();
    EXPECT_EQ(shown.pixelColor(size.width() - 1, size.height() - 1), CBitmapCtrl::Background());
    int dark = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x)
            if (shown.pixelColor(x, y).value() < 80)
                ++dark;
    EXPECT_GT(dark, 10); // the text at the top left
    EXPECT_FALSE(view->HasHorizontalBar());
    EXPECT_FALSE(view->HasVerticalBar());
    // Only Save and Close are offered.
    EXPECT_TRUE(dlg->Button(IDC_CAPTURE_SAVE)->isVisible());
    EXPECT_TRUE(dlg->Button(IDOK)->isVisible());
    // Clipboard, Print and Setup are both hidden and disabled.
    for (int hidden : {IDC_CAPTURE_CLIPBOARD, IDC_CAPTURE_PRINT, IDC_CAPTURE_SETUP}) {
        EXPECT_FALSE(dlg->Button(hidden)->isVisible());
        EXPECT_FALSE(dlg->Button(hidden)->isEnabled());
    }
}

// A 30x20 picture sits at the top left pixel for pixel, with background beyond it at (40,40).
TEST_F(PreviewTest, APictureScrollsOnlyWhereItIsLarger)
{
    auto small = Open(WritePicture("small.bmp", QSize(30, 20)));
    CBitmapCtrl* view = small->View();
    EXPECT_FALSE(view->HasHorizontalBar());
    EXPECT_FALSE(view->HasVerticalBar());
    const QImage shown = view->Memory().toImage();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(10, 200, 30));
    EXPECT_EQ(shown.pixelColor(29, 19), QColor(10, 200, 30));
    EXPECT_EQ(shown.pixelColor(40, 40), CBitmapCtrl::Background());

    const QSize client = view->contentsRect().size();
    // This picture is 100 pixels wider than the client and half as tall, so only the horizontal
    // bar shows, with a range of 0 to 100. A page step gives 20, a thumb at 1000 is clamped to 100
    // and SB_LEFT steps back to 99. The vertical page step stays at 0 because the height fits.
    auto wide = Open(WritePicture("wide.bmp", QSize(client.width() + 100, client.height() / 2)));
    view = wide->View();
    EXPECT_TRUE(view->HasHorizontalBar());
    EXPECT_FALSE(view->HasVerticalBar());
    view->OnHScroll(SB_PAGERIGHT, 0);
    EXPECT_EQ(view->ScrollPosition().x(), 20);
    view->OnHScroll(SB_THUMBTRACK, 1000);
    EXPECT_EQ(view->ScrollPosition().x(), 100);
    view->OnHScroll(SB_LEFT, 0);
    EXPECT_EQ(view->ScrollPosition().x(), 99);
    view->OnVScroll(SB_PAGERIGHT, 0);
    EXPECT_EQ(view->ScrollPosition().y(), 0);
}

// The capture is shown at its own pixels, one for each pixel of the
// screen, whatever the screen's scale: not enlarged (blurred, scrolled
// sideways) on a screen at 150 %. A capture the view's size in the screen's
// pixels needs no scroll bar. (Run again on a screen scaled to 150 %.)
TEST_F(PreviewTest, TheCaptureShowsAtItsOwnPixels)
{
    // A preview of a missing file, once shown, measures the view's client size and device pixel
    // ratio; at 1.5 a 400x300 client gives a 600x450 picture. The probe is destroyed before the
    // real preview opens.
    auto probe = Open(m_dir.File("none.bmp"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(probe.get()));
    const qreal ratio = probe->View()->devicePixelRatioF();
    const QSize room = probe->View()->contentsRect().size();
    const QSize screenPixels(qFloor(room.width() * ratio), qFloor(room.height() * ratio));
    probe.reset();

    // Every pixel its own colour, so that a scaled copy shows.
    QImage picture(screenPixels, QImage::Format_RGB32);
    // Red and green repeat every 256 pixels, and blue marks the 256-pixel block plus a checker
    // bit, so any scaling or shift changes some pixel.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 64 + (y / 256) * 16 + (x + y) % 2 * 8));
    const std::string path = m_dir.File("capture.bmp");
    CBitmapAPI api;
    ASSERT_TRUE(api.SaveDibToFile(path, api.ImageToDib(picture, 32)));

    auto dlg = Open(path);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    CBitmapCtrl* view = dlg->View();
    EXPECT_FALSE(view->HasHorizontalBar()) << "scrolled sideways";
    EXPECT_FALSE(view->HasVerticalBar());
    const QImage shown = view->viewport()->grab().toImage();
    // One pixel of slack allows for the floor taken above. Only the area both images share is
    // compared, and the first mismatch is kept for the message.
    ASSERT_GE(shown.width(), screenPixels.width() - 1);
    int wrong = 0;
    QString first;
    for (int y = 0; y < std::min(shown.height(), picture.height()); ++y)
        for (int x = 0; x < std::min(shown.width(), picture.width()); ++x)
            if (shown.pixel(x, y) != picture.pixel(x, y) && wrong++ == 0)
                first = QStringLiteral("%1,%2").arg(x).arg(y);
    EXPECT_EQ(wrong, 0) << "pixels not the capture's own, the first at " << first.toStdString() << " (scale "
                        << ratio << ")";
}

// The chosen file must match the capture byte for byte. The request must be a save dialog whose
// title, extension, start folder and filter are checked below.
TEST_F(PreviewTest, SaveCopiesTheCaptureOrSaysWhyNot)
{
    const std::string capture = WritePicture("capture.bmp", QSize(12, 12));
    auto dlg = Open(capture);
    const std::string target = m_dir.File("kept.bmp");
    // The temporary folder exists, so it is offered as the start folder.
    dlg->m_strSpectraFolder = m_dir.Path();

    m_prompter.fileAnswers.push_back({target});
    dlg->OnSave();
    EXPECT_EQ(testsupport::ReadFile(target), testsupport::ReadFile(capture));
    ASSERT_EQ(m_prompter.fileRequests.size(), 1u);
    const auto& request = m_prompter.fileRequests[0];
    EXPECT_TRUE(request.save);
    EXPECT_EQ(request.title, "Save Bitmap As");
    EXPECT_EQ(request.defaultExtension, "bmp");
    EXPECT_EQ(request.initialFolder, m_dir.Path()) << "the spectra folder it was given";
    EXPECT_EQ(request.filter, "Windows Bitmap (*.bmp)|*.bmp|All Files (*.*)|*.*||");

    // Cancelled: nothing.
    m_prompter.fileAnswers.push_back({});
    // An empty answer is a cancel, and no message is shown.
    dlg->OnSave();
    EXPECT_TRUE(m_prompter.shown.empty());

    // A folder that doesn't exist gives the first error. Then, with the capture deleted, the next
    // save gives the second error, in that order.
    m_prompter.fileAnswers.push_back({m_dir.File("no folder/x.bmp")});
    dlg->OnSave();
    QFile::remove(QString::fromStdString(capture));
    m_prompter.fileAnswers.push_back({target});
    dlg->OnSave();
    EXPECT_EQ(m_prompter.Texts(), (std::vector<std::string>{"Error saving file - " + m_dir.File("no folder/x.bmp") + ".",
                                                            "Unable to find temporary bitmap file."}));
}

TEST_F(PreviewTest, SaveStartsInTheSpectraFolderWhenItExists)
{
    // An existing folder is returned as given; a missing one, ".\\" and the empty string all give
    // the empty string.
    EXPECT_EQ(CScreenCaptureDlg::SaveStartFolder(m_dir.Path()), m_dir.Path());
    EXPECT_EQ(CScreenCaptureDlg::SaveStartFolder(m_dir.File("gone")), "");
    EXPECT_EQ(CScreenCaptureDlg::SaveStartFolder(".\\"), "");
    EXPECT_EQ(CScreenCaptureDlg::SaveStartFolder(""), "");
}
