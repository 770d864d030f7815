// Labels and links: the colour setters and the greyed look, flashing, and
// what a click may open - only web and mail addresses, whatever the text.
#include "platform/Wait.h"
#include "ui/draw/ColorRef.h"
#include "ui/layout/ControlMap.h"
#include "ui/controls/Label.h"
#include "ui/help/LinkOpener.h"
#include "ui/controls/StaticLink.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Records what would have been opened, instead of opening it.
class OpenedLinks {
public:
    // Installs an opener that records each URL as a string and reports success, so nothing is
    // really opened while the object lives.
    OpenedLinks()
    {
        ui::SetLinkOpener([this](const QUrl& url) {
            urls.push_back(url.toString().toStdString());
            return true;
        });
    }
    // Clearing the opener when the object goes keeps the lambda, which captures this, from running
    // after the vector is gone.
    ~OpenedLinks() { ui::SetLinkOpener({}); }
    std::vector<std::string> urls;
};

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    // The filter counts Paint events and returns false, so the widget still paints as usual.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

// grab() renders the widget anew, so the pixel shows what a paint would draw now, whether or not a
// repaint has taken place.
QColor PixelAt(QWidget& w, int x, int y)
{
    return w.grab().toImage().pixelColor(x, y);
}

// Gives every label the same size, then waits until it is on screen and pumps events for 20 ms, so
// any paint still pending has happened before a test measures.
void ShowAndSettle(QWidget& w)
{
    w.resize(160, 40);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    platform::PumpWait(20);
}

} // namespace

// ShowDisabled switches to the system grey text and button-face background, while NormalTextColor
// still reports the colour that was set. ShowEnabled restores both set colours.
TEST(LabelColours, TheGreyedLookRemembersTheColoursSetLast)
{
    CLabel label;
    label.SetTextColor(RGB(200, 0, 0)).SetBkColor(RGB(0, 0, 200));
    label.ShowDisabled();
    EXPECT_EQ(label.TextColor(), ui::GetSysColorRef(ui::COLOR_GRAYTEXT));
    EXPECT_EQ(label.BackgroundColor(), ui::GetSysColorRef(ui::COLOR_BTNFACE));
    EXPECT_EQ(label.NormalTextColor(), RGB(200, 0, 0));
    label.ShowEnabled();
    EXPECT_EQ(label.TextColor(), RGB(200, 0, 0));
    EXPECT_EQ(label.BackgroundColor(), RGB(0, 0, 200));

    // A colour set while greyed is the new normal one.
    label.ShowDisabled();
    // A background set while greyed is the one restored on ShowEnabled; the text colour is left as
    // it was.
    label.SetBkColor(RGB(0, 150, 0));
    label.ShowEnabled();
    EXPECT_EQ(label.BackgroundColor(), RGB(0, 150, 0));
    EXPECT_EQ(label.TextColor(), RGB(200, 0, 0));
}

TEST(LabelColours, ANewBackgroundShowsFromTheNextPaintWhileTheOtherSettersRedrawAtOnce)
{
    CLabel label;
    label.SetText("FOUND");
    ShowAndSettle(label);
    // The counter is installed only after the label has settled, so it counts just the paints
    // caused by the setters below.
    PaintCounter counter(&label);
    label.SetBkColor(RGB(176, 196, 222));
    platform::PumpWait(50);
    EXPECT_EQ(counter.paints, 0) << "no repaint of its own";
    EXPECT_EQ(PixelAt(label, 1, 1), QColor(176, 196, 222)) << "but the next paint shows it";

    counter.paints = 0;
    label.SetTextColor(RGB(119, 136, 153));
    EXPECT_GE(counter.paints, 1);
    counter.paints = 0;
    label.SetFontName("Arial").SetFontSize(14).SetFontBold(true);
    // Each of the three chained font setters repaints, so at least three paints are expected.
    EXPECT_GE(counter.paints, 3);
    EXPECT_EQ(label.LabelFont().pixelSize(), 14);
    EXPECT_TRUE(label.LabelFont().bold());
    label.SetFontBold(false).SetFontItalic(true).SetFontUnderline(true);
    EXPECT_FALSE(label.LabelFont().bold());
    EXPECT_TRUE(label.LabelFont().italic());
    EXPECT_TRUE(label.LabelFont().underline());
    // A family name of 40 characters is cut to 31.
    label.SetFontName(std::string(40, 'F'));
    EXPECT_EQ(label.LabelFont().family().size(), 31);
}

// FlashText(true) leaves the text in place. Each tick then toggles between blank and the text,
// starting with blank. FlashText(false) puts the text back and clears the flash kind.
TEST(LabelFlashing, TextFlashingBlanksFirstAndAlwaysEndsWithTheText)
{
    CLabel label;
    label.SetText("Tuning");
    label.FlashText(true);
    EXPECT_EQ(label.GetText(), "Tuning");
    label.OnFlashTick();
    EXPECT_EQ(label.GetText(), "");
    label.OnFlashTick();
    EXPECT_EQ(label.GetText(), "Tuning");
    label.OnFlashTick();
    EXPECT_EQ(label.GetText(), "");
    label.FlashText(false);
    EXPECT_EQ(label.GetText(), "Tuning");
    EXPECT_EQ(label.FlashKind(), CLabel::kFlashNone);

    // On its own timer, every 500 ms.
    label.FlashText(true);
    // The 2000 ms limits allow several 500 ms ticks, so each wait sees its phase even when a tick
    // falls late.
    EXPECT_TRUE(QTest::qWaitFor([&] { return label.GetText().empty(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return label.GetText() == "Tuning"; }, 2000));
    // Switching to the background flash puts the text back too.
    label.OnFlashTick();
    label.FlashBackground(true);
    EXPECT_EQ(label.GetText(), "");
    label.FlashBackground(false);
}

// The background flash starts in its off phase, showing button face. A tick switches to the set
// colour, checked both in the stored value and in a grabbed pixel.
TEST(LabelFlashing, BackgroundFlashingEndsWithTheNormalBackground)
{
    CLabel label;
    label.SetBkColor(RGB(255, 0, 0));
    ShowAndSettle(label);
    label.FlashBackground(true);
    EXPECT_EQ(label.PaintedBackground(), ui::GetSysColorRef(ui::COLOR_BTNFACE)) << "off phase first";
    label.OnFlashTick();
    EXPECT_EQ(label.PaintedBackground(), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(label, 1, 1), QColor(255, 0, 0));
    label.OnFlashTick();
    EXPECT_EQ(PixelAt(label, 1, 1), ui::GetSysColor(ui::COLOR_BTNFACE));
    // Off in the off phase: the normal background from the next paint on.
    label.FlashBackground(false);
    EXPECT_EQ(label.PaintedBackground(), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(label, 1, 1), QColor(255, 0, 0));
    EXPECT_FALSE(label.IsFlashing());
}

TEST(LinkOpening, OnlyWebAndMailAddressesAreLinks)
{
    const struct {
        const char* text;
        const char* url; // nullptr: not a link
    } cases[] = {
        {"https://www.example.com/manual", "https://www.example.com/manual"},
        {"HTTP://example.com", "http://example.com"},
        {"  www.example.com  ", "http://www.example.com"},
        {"support@example.com", "mailto:support@example.com"},
        {"mailto:support@example.com", "mailto:support@example.com"},
        {"file:///etc/passwd", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"xterm", nullptr},
        {"C:\\Windows\\system32\\cmd.exe", nullptr},
        {"javascript:alert(1)", nullptr},
        {"ftp://example.com/x", nullptr},
        {"smb://server/share", nullptr},
        {"http://", nullptr},
        {"mailto:nobody", nullptr},
        {"TQ4 - S/N 1\r\nConnection: Interface is open (unconnected)\r\n", nullptr},
        {"http://example.com/a b", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        QUrl url;
        const bool link = ui::LinkUrlFromText(c.text, url);
        EXPECT_EQ(link, c.url != nullptr) << c.text;
        // The URL is compared only when the text was accepted, since a refused text leaves nothing
        // to compare.
        if (link && c.url) {
            EXPECT_EQ(url.toString().toStdString(), c.url) << c.text;
        }
    }
    OpenedLinks opened;
    EXPECT_FALSE(ui::OpenLink("/bin/sh"));
    EXPECT_TRUE(ui::OpenLink("www.example.com"));
    EXPECT_EQ(opened.urls, std::vector<std::string>{"http://www.example.com"});
}

// A plain label neither emits Clicked nor opens anything. After SetLink(true), a click opens the
// text and emits Clicked.
TEST(LinkOpening, ALabelOpensItsTextOnlyWhenItTakesClicksAndTheTextIsALink)
{
    OpenedLinks opened;
    CLabel label;
    ShowAndSettle(label);
    int clicks = 0;
    QObject::connect(&label, &CLabel::Clicked, [&clicks] { ++clicks; });

    label.SetText("https://example.com/help");
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_TRUE(opened.urls.empty()) << "a plain label takes no clicks";
    EXPECT_EQ(clicks, 0);

    label.SetLink(true);
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(opened.urls, std::vector<std::string>{"https://example.com/help"});
    EXPECT_EQ(clicks, 1);

    // What a device sent is shown, never run or opened.
    for (const char* text : {"/bin/sh", "file:///etc/passwd", "TQ4 - S/N 5\r\nConnection: x\r\n"}) {
        label.SetText(text);
        QTest::mouseClick(&label, Qt::LeftButton);
    }
    EXPECT_EQ(opened.urls.size(), 1u);
    EXPECT_EQ(clicks, 4) << "the window under the label still hears of each click";
    // SetLink(false) drops the notify style again.
    label.SetLink(false);
    EXPECT_FALSE(label.HasNotifyStyle());
}

// The link given to the constructor wins over the shown text. A successful Navigate returns 1 and
// changes the colour to the visited one.
TEST(StaticLinks, ALinkFollowsItsLinkThenItsTextAndTurnsPurpleOnlyWhenOpened)
{
    OpenedLinks opened;
    CStaticLink link("https://example.com/a");
    link.setText(QStringLiteral("www.example.org"));
    EXPECT_EQ(link.Colour(), CStaticLink::kUnvisitedColour);
    EXPECT_EQ(link.Navigate(), 1);
    EXPECT_EQ(opened.urls.back(), "https://example.com/a");
    EXPECT_EQ(link.Colour(), CStaticLink::kVisitedColour);

    // Without a link (and without a string for its id): its own text.
    CStaticLink byText;
    // With id 1 and no link, Navigate opens the label's own text and stores it as the link.
    ui::SetDlgCtrlID(&byText, 1);
    byText.setText(QStringLiteral("www.example.org"));
    EXPECT_EQ(byText.Navigate(), 1);
    EXPECT_EQ(opened.urls.back(), "http://www.example.org");
    EXPECT_EQ(byText.Link(), "www.example.org");

    // A link that is no web or mail address is never opened: a beep, the
    // colour stays.
    CStaticLink program("/usr/bin/xterm");
    program.setText(QStringLiteral("xterm -e sh"));
    const std::size_t before = opened.urls.size();
    // A link that is no web or mail address makes Navigate return 0, records nothing and keeps the
    // unvisited colour.
    EXPECT_EQ(program.Navigate(), 0);
    EXPECT_EQ(opened.urls.size(), before);
    EXPECT_EQ(program.Colour(), CStaticLink::kUnvisitedColour);
}

TEST(StaticLinks, ClickSpaceAndFocusFollowAndMarkTheLink)
{
    OpenedLinks opened;
    QWidget window;
    // The link is parented to the window, so it is deleted with the window.
    auto* link = new CStaticLink("mailto:support@example.com", false, &window);
    link->setText(QStringLiteral("Write to us"));
    link->setGeometry(10, 10, 200, 30);
    window.resize(240, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(link->StaticType(), CStaticLink::kTypeLeft);

    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(opened.urls.size(), 1u);
    EXPECT_EQ(opened.urls[0], "mailto:support@example.com");

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // With tab focus, the focus mark is the text's bounding box, word-wrapped and aligned as
    // drawn, grown by one pixel on each side.
    link->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(link->FocusShown());
    const QFontMetrics metrics(link->font());
    const QRect text = metrics.boundingRect(link->contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                                            link->text());
    EXPECT_EQ(link->FocusRect(), text.adjusted(-1, -1, 1, 1));
    // Space follows the link as a click does, so a second URL is recorded.
    QTest::keyClick(link, Qt::Key_Space);
    EXPECT_EQ(opened.urls.size(), 2u);
    link->clearFocus();
    EXPECT_FALSE(link->FocusShown());

    // A right-aligned text's mark sits at the right.
    link->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(link->StaticType(), CStaticLink::kTypeRight);
    // With right-aligned text, the mark's right edge lies one pixel past the right edge of the
    // contents.
    EXPECT_EQ(link->FocusRect().right(), link->contentsRect().right() + 1);

    // On a picture it keeps the default look but still follows its link.
    QPixmap picture(16, 16);
    picture.fill(Qt::green);
    link->setPixmap(picture);
    EXPECT_EQ(link->StaticType(), CStaticLink::kTypePicture);
    // With a pixmap, the mark covers the whole widget grown by one pixel, and a click still opens
    // the link.
    EXPECT_EQ(link->FocusRect(), link->rect().adjusted(-1, -1, 1, 1));
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(opened.urls.size(), 3u);
}
