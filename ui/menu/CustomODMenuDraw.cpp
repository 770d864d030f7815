// Measuring and drawing the items of an owner-drawn menu. Rectangles are
// given as left, top, right, bottom with right and bottom exclusive.
#include "ui/menu/CustomODMenu.h"

#include "ui/draw/SysColors.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

using ui::GetSysColor;

// Fills the half-open rectangle from (l, t) up to but excluding (r, b); an empty or inverted
// rectangle draws nothing, so callers can pass degenerate frames without checking them.
void Fill(QPainter& p, int l, int t, int r, int b, const QColor& c)
{
    if (r > l && b > t)
        p.fillRect(QRect(l, t, r - l, b - t), c);
}

// A one-pixel frame just inside the rectangle.
void Frame(QPainter& p, int l, int t, int r, int b, const QColor& c)
{
    // Four one-pixel strips: top, bottom, left and right. The side strips span the full height, so
    // each corner is painted twice, which makes no difference with an opaque colour.
    Fill(p, l, t, r, t + 1, c);
    Fill(p, l, b - 1, r, b, c);
    Fill(p, l, t, l + 1, b, c);
    Fill(p, r - 1, t, r, b, c);
}

// Top and left lines in one colour, bottom and right in the other.
void Draw3dRect(QPainter& p, int l, int t, int r, int b, const QColor& topLeft, const QColor& bottomRight)
{
    // The top and left strips stop one pixel short at r - 1 and b - 1. The top-right and
    // bottom-left corner pixels therefore take the bottom-right colour.
    Fill(p, l, t, r - 1, t + 1, topLeft);
    Fill(p, l, t, l + 1, b - 1, topLeft);
    Fill(p, r - 1, t, r, b, bottomRight);
    Fill(p, l, b - 1, r, b, bottomRight);
}

// Alpha is forced to full so that this value compares equal to pixels read back from an RGB32
// image, whatever alpha the QColor carried.
QRgb Rgb(const QColor& c) { return c.rgb() | 0xFF000000u; }

} // namespace

void CCustomODMenu::MeasureItem(MEASUREITEMSTRUCT* mis)
{
    // The item data is the address of the item's CCustomODMenuData record; an item without one is
    // left unmeasured.
    const auto* rec = reinterpret_cast<const CCustomODMenuData*>(mis->itemData);
    if (!rec)
        return;
    if (rec->m_nFlags & MF_SEPARATOR) {
        mis->itemWidth = 0;
        // A separator is half a menu row high. A width of 0 leaves the menu's width to its other
        // items.
        mis->itemHeight = static_cast<UINT>(ui::GetSystemMetrics(ui::SM_CYMENU) / 2);
        return;
    }
    // This font must match the one DrawItem sets for the same shell look, or the measured width
    // would not fit the drawn text.
    const QFontMetrics fm(IsShellVersion4() ? ui::MenuFont() : QFont());
    const int width = fm.horizontalAdvance(rec->m_pszText);
    // The width is the text advance plus two icon columns and one pixel. For example, 80 pixels of
    // text with the 16-pixel default gives 80 + 32 + 1 = 113.
    mis->itemWidth = static_cast<UINT>(width + 2 * m_nIconX + 1);
    // The height is at least one system menu row and at least the icon height plus 4 for its
    // button frame, so with the default m_nIconY of 15 it is never below 19.
    mis->itemHeight = static_cast<UINT>(std::max(ui::GetSystemMetrics(ui::SM_CYMENU), m_nIconY + 4));
}

void CCustomODMenu::DrawItem(DRAWITEMSTRUCT* dis)
{
    const auto* rec = reinterpret_cast<const CCustomODMenuData*>(dis->itemData);
    if (!rec || !dis->dc)
        return;
    QPainter& p = *dis->dc;
    // The painter state is saved here and restored on every return path, so the font, pen and
    // render hint set for this item do not carry over to other items.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    int l = dis->left, t = dis->top, r = dis->right, b = dis->bottom;

    if (rec->m_nFlags & MF_SEPARATOR) {
        // The etched line sits at the vertical middle of the item. For example, top 0 and bottom
        // 10 put the two lines at y 5 and 6.
        t += (b - t) / 2;
        // An etched line: shadow above highlight.
        Fill(p, l, t, r, t + 1, GetSysColor(ui::COLOR_3DSHADOW));
        Fill(p, l, t + 1, r, t + 2, GetSysColor(ui::COLOR_3DHILIGHT));
        p.restore();
        return;
    }

    const QColor menu = GetSysColor(ui::COLOR_MENU);
    QColor text = GetSysColor(ui::COLOR_MENUTEXT);
    const bool selected = dis->itemState & ODS_SELECTED;
    const bool grayed = dis->itemState & ODS_GRAYED;
    const bool checked = dis->itemState & ODS_CHECKED;
    const bool shell4 = IsShellVersion4();

    // A check image replaces the drawn mark only for a checked item without an icon of its own,
    // and only when a check bitmap id above 0 is set for its state.
    const bool checkImage = checked && rec->m_nIconBitmap < 0 &&
                            ((selected && m_nCheckSelBitmap > 0) || m_nCheckBitmap > 0);
    // Because checkImage already requires m_nIconBitmap < 0, an item never has both a check image
    // and an icon.
    const bool icon = !checkImage && rec->m_nIconBitmap != -1;
    const bool selectedIcon = icon && selected && !grayed;
    const bool disabledIcon = icon && grayed;

    // Background: a selected item with something in the icon column is
    // highlighted only to the right of it.
    if (selected) {
        // The highlight starts at l + m_nIconX + 5, one pixel past the outer button frame that
        // ends at l + m_nIconX + 4, so the icon button keeps the menu colour.
        const int from = (icon || checkImage || checked) ? l + m_nIconX + 5 : l;
        Fill(p, from, t, r, b, GetSysColor(ui::COLOR_HIGHLIGHT));
        text = GetSysColor(ui::COLOR_HIGHLIGHTTEXT);
    } else {
        Fill(p, l, t, r, b, menu);
    }

    // This centres the icon button (icon plus 4) vertically. For example, an item 24 high with a
    // 15-pixel icon gives dy = (24 - 15 - 4) / 2 = 2. The value is clamped at 0 for items smaller
    // than the button.
    const int dy = std::max(0, (b - t - m_nIconY - 4) / 2);
    // b1 is the inner button rectangle and b2 the outer one, one pixel larger on each side. The
    // icon is placed at origin, one pixel inside b1.
    const int b1l = l + 1, b1t = t + dy + 1, b1r = l + m_nIconX + 3, b1b = t + m_nIconY + dy + 3;
    const int b2l = l, b2t = t + dy, b2r = l + m_nIconX + 4, b2b = t + m_nIconY + dy + 4;
    const QPoint origin(l + 2, t + dy + 2);
    const QColor light = GetSysColor(ui::COLOR_3DLIGHT);
    const QColor hilite = GetSysColor(ui::COLOR_3DHILIGHT);
    const QColor shadow = GetSysColor(ui::COLOR_3DSHADOW);
    const CImageList* images = rec->m_pImages.get();

    if (checkImage || icon) {
        // The inner frame is first painted in the menu colour, which erases any button edge drawn
        // there for an earlier state of the item.
        Frame(p, b1l, b1t, b1r, b1b, menu);
        if (checkImage) {
            if (m_pCheckImages) {
                Fill(p, b1l, b1t, b1r, b1b, menu);
                Frame(p, b2l, b2t, b2r, b2b, menu);
                // Image 1 of the check list is drawn for a selected item and image 0 otherwise.
                m_pCheckImages->Draw(p, selected ? 1 : 0, origin);
            }
        } else if (selectedIcon) {
            Fill(p, b1l, b1t, b1r, b1b, menu);
            // In the 3-D look, a selected icon sits on a raised button, or on a pressed one
            // (shadow at the top and left) when the item is also checked.
            if (shell4) {
                if (checked)
                    Draw3dRect(p, b2l, b2t, b2r, b2b, shadow, hilite);
                else
                    Draw3dRect(p, b2l, b2t, b2r, b2b, hilite, shadow);
            }
            if (images)
                images->Draw(p, rec->m_nImage, origin);
        } else if (!disabledIcon) {
            if (checked) {
                // A checked icon that is not selected sits on a pressed button filled with the
                // lighter 3-D colour.
                Fill(p, b1l, b1t, b1r, b1b, light);
                if (shell4)
                    Draw3dRect(p, b2l, b2t, b2r, b2b, shadow, hilite);
            } else {
                Fill(p, b1l, b1t, b1r, b1b, menu);
                Frame(p, b2l, b2t, b2r, b2b, menu);
            }
            if (images)
                images->Draw(p, rec->m_nImage, origin);
        } else {
            // A disabled icon is first rendered onto a menu-coloured bitmap, then drawn embossed
            // from that copy.
            Frame(p, b2l, b2t, b2r, b2b, menu);
            if (images) {
                const QImage bmp = GetIconBitmap(*images, rec->m_nImage);
                DrawDisabledIcon(p, origin.x(), origin.y(), m_nIconX, m_nIconY, bmp, 0, 0);
            }
        }
    }

    // A checked item with neither an icon nor a check image gets a drawn mark in the icon column:
    // a dot when the item is marked as a radio item, otherwise a tick.
    if (checked && rec->m_nIconBitmap < 0 && !checkImage)
        DrawCheckOrRadio(p, l + 1, t + dy + 2, l + m_nIconX + 1, t + m_nIconY + dy + 2, selected, dis->radio);

    if (!rec->m_pszText.isEmpty()) {
        // The text box starts past the icon column plus a gap and is raised one pixel by t - 1.
        // Its right edge is set below.
        QRect area(l + m_nIconX + 9, t - 1, 0, b - t);
        int right = r;
        QString label = rec->m_pszText;
        QString accel;
        // The label is the text before the first tab and the accelerator the text after the last
        // tab, so any text between two tabs is not drawn. With a tab present, the right edge is
        // pulled in by one icon width.
        const qsizetype firstTab = label.indexOf(QLatin1Char('\t'));
        if (firstTab >= 0) {
            accel = label.mid(label.lastIndexOf(QLatin1Char('\t')) + 1);
            label = label.left(firstTab);
            right -= m_nIconX;
        }
        // QRect::setRight takes an inclusive coordinate, hence right - 1 for the exclusive edge.
        area.setRight(right - 1);
        p.setFont(shell4 ? ui::MenuFont() : QFont());
        // With TextShowMnemonic, "&Print" is drawn with an underlined P instead of a visible
        // ampersand.
        const int flags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::TextShowMnemonic;
        auto draw = [&](const QRect& box, const QColor& colour) {
            p.setPen(colour);
            p.drawText(box, flags | Qt::AlignLeft, label);
            if (!accel.isEmpty())
                p.drawText(box, flags | Qt::AlignRight, accel);
        };
        if (!grayed) {
            draw(area, text);
        } else if (selected) {
            draw(area, menu);
        } else {
            draw(area.translated(1, 1), hilite);
            draw(area, GetSysColor(ui::COLOR_GRAYTEXT));
        }
    }
    p.restore();
}

void CCustomODMenu::DrawCheckOrRadio(QPainter& dc, int l, int t, int r, int b, bool selected, bool radio) const
{
    const bool shell4 = IsShellVersion4();
    // In the 3-D look, an unselected mark sits on the light colour inside a sunken edge; a
    // selected one, or any mark in the plain look, sits on the menu colour.
    Fill(dc, l, t, r, b, (selected || !shell4) ? GetSysColor(ui::COLOR_MENU) : GetSysColor(ui::COLOR_3DLIGHT));
    if (shell4) {
        // A sunken outer edge.
        const QColor shadow = GetSysColor(ui::COLOR_3DSHADOW);
        const QColor hilite = GetSysColor(ui::COLOR_3DHILIGHT);
        Fill(dc, l, t, r, t + 1, shadow);
        Fill(dc, l, t, l + 1, b, shadow);
        Fill(dc, l, b - 1, r, b, hilite);
        Fill(dc, r - 1, t, r, b, hilite);
    }
    const QColor mark = GetSysColor(ui::COLOR_MENUTEXT);
    // In the default 16 x 15 box, the offsets (5, 4) for the 6-pixel dot and (4, 4) for the
    // 7-pixel tick roughly centre the mark.
    if (radio)
        DrawRadioDot(dc, l + 5, t + 4, mark);
    else
        DrawCheckMark(dc, l + 4, t + 4, mark);
}

void CCustomODMenu::DrawRadioDot(QPainter& dc, int x, int y, const QColor& colour)
{
    dc.save();
    dc.setRenderHint(QPainter::Antialiasing, false);
    dc.setPen(Qt::NoPen);
    dc.setBrush(colour);
    // The ellipse bounded by (x, y)-(x + 6, y + 6), outline included.
    dc.drawEllipse(QRect(x, y, 6, 6));
    dc.restore();
}

void CCustomODMenu::DrawCheckMark(QPainter& dc, int x, int y, const QColor& colour)
{
    // Each of the 7 columns gets a vertical run of 3 pixels starting at this row offset. Columns 0
    // to 2 step down, and columns 3 to 6 step up to row 0, which forms the tick.
    static const int start[7] = {2, 3, 4, 3, 2, 1, 0};
    for (int col = 0; col < 7; ++col)
        for (int k = 0; k < 3; ++k)
            dc.fillRect(QRect(x + col, y + start[col] + k, 1, 1), colour);
}

QImage CCustomODMenu::GetIconBitmap(const CImageList& list, int index) const
{
    // The icon is drawn over the menu colour, so transparent parts of the list image come out in
    // the menu colour. DrawDisabledIcon treats any pixel other than the 3-D face or highlight as
    // shape, so the background drops out only when the menu colour equals one of those two.
    QImage bmp(m_nIconX, m_nIconY, QImage::Format_RGB32);
    bmp.fill(GetSysColor(ui::COLOR_MENU));
    QPainter p(&bmp);
    list.Draw(p, index, QPoint(0, 0));
    return bmp;
}

void CCustomODMenu::DrawDisabledIcon(QPainter& dc, int x, int y, int w, int h, const QImage& bitmap, int sx, int sy)
{
    if (w <= 0 || h <= 0)
        return;
    const QRgb face = Rgb(GetSysColor(ui::COLOR_3DFACE));
    const QRgb hilite = Rgb(GetSysColor(ui::COLOR_3DHILIGHT));
    const QRgb shadow = Rgb(GetSysColor(ui::COLOR_3DSHADOW));
    // The background of the embossed image is the 3-D face in the 3-D look and the menu colour
    // otherwise.
    const QRgb ground = IsShellVersion4() ? face : Rgb(GetSysColor(ui::COLOR_MENU));
    // The mask: set (black) where the picture is neither face nor highlight.
    std::vector<char> shape(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int px = sx + i, py = sy + j;
            // Pixels that fall outside the source bitmap stay out of the mask, so a source offset
            // near an edge just leaves blank space.
            if (px < 0 || py < 0 || px >= bitmap.width() || py >= bitmap.height())
                continue;
            // Alpha is forced so the comparison with the opaque face and highlight values looks at
            // the colour alone.
            const QRgb c = bitmap.pixel(px, py) | 0xFF000000u;
            shape[static_cast<size_t>(j * w + i)] = (c != face && c != hilite);
        }
    auto masked = [&](int i, int j) { return i >= 0 && j >= 0 && i < w && j < h && shape[static_cast<size_t>(j * w + i)]; };

    QImage work(w, h, QImage::Format_RGB32);
    work.fill(ground);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (masked(i, j))
                work.setPixel(i, j, hilite);
    // First pass: the shape in the highlight colour on the background, drawn one pixel down and to
    // the right.
    dc.drawImage(QPoint(x + 1, y + 1), work);

    // The second pass reuses work. Each shape pixel's highlight is copied one pixel down and
    // right, then the shape itself is overwritten in shadow. Drawn at (x, y), this image covers
    // all of the first except its last row and column, leaving a shadow shape with a highlight
    // edge at its lower right.
    for (int j = 1; j < h; ++j)
        for (int i = 1; i < w; ++i)
            if (masked(i - 1, j - 1))
                work.setPixel(i, j, hilite);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (masked(i, j))
                work.setPixel(i, j, shadow);
    dc.drawImage(QPoint(x, y), work);
}
