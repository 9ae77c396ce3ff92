#pragma once

// The row of zoom controls under a zoomable preview: a "Zoom:" caption, the
// zoom in percent, "-" and "+" step buttons of equal width, "100%" and a
// checkable "Fit". The widgets belong to the parent given when building.
// GUI thread only.

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>

class QHBoxLayout;

namespace velmor::ui {

class ZoomableImagePreview;

// A label never narrower than its sample text.
class WideLabel : public QLabel {
public:
    using QLabel::QLabel;
    ~WideLabel() override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    QString sample_text;
};

// A button as wide as the wider of itself and its partner.
class PairedWidthButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    ~PairedWidthButton() override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    QPointer<PairedWidthButton> partner;
};

struct PreviewZoomControls {
    QLabel* caption = nullptr;
    QLabel* zoom_label = nullptr;
    QPushButton* zoom_out = nullptr;
    QPushButton* zoom_in = nullptr;
    QPushButton* zoom_100 = nullptr;
    QPushButton* fit = nullptr;
};

// Object names are `prefix` + "ZoomCaption", "ZoomLabel", "ZoomOut",
// "ZoomIn", "Zoom100", "ZoomFit".
PreviewZoomControls add_preview_zoom_controls(QHBoxLayout& layout, QWidget* parent, const QString& prefix);
// Replaces the preview's zoom-changed callback with the row's updater; a null
// preview changes nothing.
void connect_preview_zoom_controls(const PreviewZoomControls& controls, ZoomableImagePreview* preview);

}  // namespace velmor::ui
