#pragma once

#include <QProxyStyle>

namespace velmor::ui {

// The application-wide widget style over the platform's default style. The
// application owns it once it is set with QApplication::setStyle. Its metric,
// hint, icon and primitive changes come with the theme subsystem.
class AppStyle : public QProxyStyle {
public:
    AppStyle() = default;
};

}  // namespace velmor::ui
