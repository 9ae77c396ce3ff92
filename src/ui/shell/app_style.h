#pragma once

#include <QProxyStyle>

namespace velmor::ui {

// The application-wide widget style over the platform's default style: tool
// bar extension buttons hidden on request ("toolBarExtensionHidden" on the
// bar or its parent) and drawn with the theme's chevron, a handful of fixed
// hints, combo-box separators in the theme's colour and Fusion's spin arrows
// drawn over the whole button. The application owns it once it is set with
// QApplication::setStyle; the style sheets apply on top of it.
class AppStyle : public QProxyStyle {
public:
    AppStyle() = default;
    ~AppStyle() override = default;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* return_data = nullptr) const override;
    QIcon standardIcon(StandardPixmap standard_icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace velmor::ui
