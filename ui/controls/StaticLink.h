#pragma once
// A hyperlink label: blue underlined text that turns purple once followed,
// with the hand cursor, keyboard focus (a dotted rectangle around the text)
// and the space key. It follows its link text, else the string resource
// with its control's id, else its own text - and only when that is a web or
// mail address (ui/help/LinkOpener.h); otherwise it beeps.
//
// A link on a label that shows no text (a picture) keeps the default
// colours but still follows its link. UI thread only.
#include "platform/WinTypes.h"

#include <QLabel>

#include <string>

class CStaticLink : public QLabel {
    Q_OBJECT
public:
    static constexpr COLORREF kUnvisitedColour = RGB(0, 0, 255);
    static constexpr COLORREF kVisitedColour = RGB(128, 0, 128);
    // The static's type: text left, centred or right aligned (0..2); above
    // 2 a picture or frame.
    static constexpr int kTypeLeft = 0;
    static constexpr int kTypeCentre = 1;
    static constexpr int kTypeRight = 2;
    static constexpr int kTypePicture = 3;

    // link: the address to follow (empty: none). With deleteOnDestroy the
    // object deletes itself when its window is closed.
    explicit CStaticLink(const std::string& link = std::string(), bool deleteOnDestroy = false,
                         QWidget* parent = nullptr);
    ~CStaticLink() override;

    // Follows the link; 1 when something was opened, else 0 (after a beep).
    int Navigate();

    const std::string& Link() const { return m_strLink; }
    COLORREF Colour() const { return m_crColour; }
    int IsPlain() const { return m_bPlain; }
    int StaticType() const;
    // The rectangle the focus mark is drawn on: the text's extent placed as
    // the alignment places it (the whole label for a picture), grown by one
    // pixel on every side.
    QRect FocusRect() const;
    bool FocusShown() const { return m_bFocusShown; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool Open(const std::string& link);

    std::string m_strLink;
    COLORREF m_crColour = kUnvisitedColour;
    QFont m_font;
    bool m_bFontMade = false;
    int m_bDeleteOnDestroy = 0;
    int m_bPlain = 0;
    bool m_bFocusShown = false;
};
