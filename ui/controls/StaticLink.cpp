/*
 * Builds the link label on top of QLabel: text statics are painted underlined in the link colour,
 * and pictures are painted by QLabel. Navigate tries up to three candidates in turn through Open:
 * the given link, then the string resource named by the control id, then the label's text. On
 * success it switches to the visited colour. Any focus-in sets m_bFocusShown, and paintEvent then
 * draws the focus mark around FocusRect.
 */
#include "ui/controls/StaticLink.h"

#include "platform/CodePage.h"
#include "platform/Prompter.h"
#include "res/StringTable.h"
#include "ui/draw/ColorRef.h"
#include "ui/layout/ControlMap.h"
#include "ui/help/LinkOpener.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

CStaticLink::CStaticLink(const std::string& link, bool deleteOnDestroy, QWidget* parent)
    : QLabel(parent), m_strLink(link), m_bDeleteOnDestroy(deleteOnDestroy ? 1 : 0)
{
    if (m_bDeleteOnDestroy)
        setAttribute(Qt::WA_DeleteOnClose, true);
    // Mouse clicks without asking, the keyboard by tabbing.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

CStaticLink::~CStaticLink() = default;

int CStaticLink::StaticType() const
{
    // A label showing a pixmap, or a picture with no text, counts as a picture whatever its
    // alignment.
    if (!pixmap().isNull() || (text().isEmpty() && !picture().isNull()))
        return kTypePicture;
    const Qt::Alignment h = alignment() & Qt::AlignHorizontal_Mask;
    // Centre is tested before right; justified and left alignment both fall to kTypeLeft.
    if (h & Qt::AlignHCenter)
        return kTypeCentre;
    if (h & Qt::AlignRight)
        return kTypeRight;
    return kTypeLeft;
}

bool CStaticLink::Open(const std::string& link)
{
    // An empty link fails without reaching OpenLink.
    return !link.empty() && ui::OpenLink(link);
}

int CStaticLink::Navigate()
{
    // The first address tried that is one: what the operator is told when
    // the desktop opens none of them.
    std::string address;
    const std::string given = m_strLink;
    // Each candidate tried may record the address shown in the message; the first one that parses
    // as a link URL wins, even if later candidates are tried too.
    const auto open = [&](const std::string& link) {
        QUrl url;
        if (address.empty() && ui::LinkUrlFromText(link, url))
            address = platform::ToCodePage(url.toString());
        return Open(link);
    };
    bool opened = open(m_strLink);
    if (!opened) {
        const int id = ui::GetDlgCtrlID(this);
        const char* resource = id > 0 ? res::FindString(static_cast<unsigned>(id)) : nullptr;
        // A missing or empty resource string skips this candidate.
        if (resource && *resource) {
            m_strLink = resource;
            opened = open(m_strLink);
        }
    }
    if (!opened) {
        m_strLink = platform::ToCodePage(text());
        opened = open(m_strLink);
    }
    if (!opened) {
        // The next click tries the address it was given again.
        m_strLink = given;
        QApplication::beep();
        // Without a program for web pages the desktop says why only on
        // standard error: the operator gets the address to open elsewhere.
        if (!address.empty())
            AfxMessageBox("The link could not be opened: this desktop has no program set up to open it.\n\n" +
                              address,
                          MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // The candidate that opened stays in m_strLink, so the next click goes straight to it.
    m_crColour = kVisitedColour;
    update();
    return 1;
}

QRect CStaticLink::FocusRect() const
{
    QRect r;
    // Picture types take the whole label.
    if (StaticType() > kTypeRight) {
        r = rect();
    } else {
        // Before the first text paint has made the underlined font, the widget's font measures the
        // text.
        const QFont font = m_bFontMade ? m_font : this->font();
        const QFontMetrics metrics(font);
        const QRect area = contentsRect();
        const QRect extent = metrics.boundingRect(area, static_cast<int>(alignment()) | Qt::TextWordWrap, text());
        r = extent;
    }
    // Text spanning x 10 to 60 gives a mark from 9 to 61.
    return r.adjusted(-1, -1, 1, 1);
}

void CStaticLink::paintEvent(QPaintEvent* event)
{
    if (m_bPlain || StaticType() > kTypeRight) {
        QLabel::paintEvent(event);
    } else {
        // The underlined copy of the widget's font is made once, on the first text paint.
        if (!m_bFontMade) {
            m_font = font();
            m_font.setUnderline(true);
            m_bFontMade = true;
        }
        QPainter painter(this);
        painter.setFont(m_font);
        painter.setPen(ui::ToQColor(m_crColour));
        painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextWordWrap, text());
    }
    if (m_bFocusShown) {
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // Clipping to the label keeps the one-pixel growth inside the widget.
        option.rect = FocusRect().intersected(rect());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void CStaticLink::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the label, after the mouse was dragged away, follows nothing and goes to
    // QLabel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Navigate();
        event->accept();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void CStaticLink::keyPressEvent(QKeyEvent* event)
{
    // Space follows the link while the label has keyboard focus; other keys go to QLabel.
    if (event->key() == Qt::Key_Space) {
        Navigate();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void CStaticLink::focusInEvent(QFocusEvent* event)
{
    QLabel::focusInEvent(event);
    // Repainting adds the focus mark, and focusOutEvent's repaint removes it.
    m_bFocusShown = true;
    update();
}

void CStaticLink::focusOutEvent(QFocusEvent* event)
{
    QLabel::focusOutEvent(event);
    m_bFocusShown = false;
    update();
}
