#pragma once
// A button that shows a colour instead of a text: its face is drawn by the
// owner (a swatch, or a sample of a line), and redrawn when asked. A focus
// frame shows where the keyboard is.
#include <QPushButton>

#include <functional>

class CColorButton : public QPushButton {
    Q_OBJECT
public:
    using Draw = std::function<void(QPainter&, const QRect&)>;

    explicit CColorButton(QWidget* parent = nullptr);
    void SetDraw(Draw draw);
    // Fills the face with a colour (the usual case).
    void SetColor(const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Draw m_draw;
};
