#pragma once
// The style of every menu widget: owner-drawn items are measured and drawn by
// their menu object (MeasureItem, DrawItem); every other item, and the menu
// frame, by the application's style.
#include <QProxyStyle>

namespace ui {

class ODMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    // The one instance, owned by the application object.
    static ODMenuStyle* Instance();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;

private:
    ODMenuStyle();
};

} // namespace ui
