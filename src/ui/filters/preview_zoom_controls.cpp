/*
 * Builds a row of zoom widgets and ties it to a preview. add_preview_zoom_controls creates the
 * widgets and returns plain pointers to them; connect_preview_zoom_controls then sends clicks to
 * the preview and lets the preview's zoom callback refresh the label and the Fit button. The
 * preview holds the zoom state, and the row just mirrors it. The label and button subclasses
 * change their size hints so that the row keeps steady widths.
 */
#include "ui/filters/preview_zoom_controls.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QSignalBlocker>

#include "ui/filters/zoomable_image_preview.h"

namespace velmor::ui {

namespace {

// Only ever widens the hint: the sample's text width, the label's margins and 4 pixels to spare
// set a lower limit.
QSize widened_by_sample(const QLabel& label, QSize hint, const QString& sample) {
    const QMargins margins = label.contentsMargins();
    const int wanted = label.fontMetrics().horizontalAdvance(sample) + margins.left() + margins.right() + 4;
    hint.setWidth(std::max(hint.width(), wanted));
    return hint;
}

void set_up_button(QPushButton& button, const QString& name, const QString& tip) {
    button.setObjectName(name);
    button.setToolTip(tip);
    button.setAccessibleName(tip);
    // In a dialog, an auto-default button could be triggered by Enter; without focus, a click also
    // leaves the keyboard focus where it was.
    button.setAutoDefault(false);
    button.setDefault(false);
    button.setFocusPolicy(Qt::NoFocus);
}

QString tr_object(const char* text) { return QCoreApplication::translate("QObject", text); }

}  // namespace

WideLabel::~WideLabel() = default;

QSize WideLabel::sizeHint() const { return widened_by_sample(*this, QLabel::sizeHint(), sample_text); }

QSize WideLabel::minimumSizeHint() const {
    return widened_by_sample(*this, QLabel::minimumSizeHint(), sample_text);
}

PairedWidthButton::~PairedWidthButton() = default;

QSize PairedWidthButton::sizeHint() const {
    QSize hint = QPushButton::sizeHint();
    if (partner) {
        // The qualified call takes the partner's plain hint. A virtual call would come back here
        // through the partner's own partner and never end.
        hint.setWidth(std::max(hint.width(), partner->QPushButton::sizeHint().width()));
    }
    return hint;
}

QSize PairedWidthButton::minimumSizeHint() const {
    QSize hint = QPushButton::minimumSizeHint();
    if (partner) {
        hint.setWidth(std::max(hint.width(), partner->QPushButton::minimumSizeHint().width()));
    }
    return hint;
}

PreviewZoomControls add_preview_zoom_controls(QHBoxLayout& layout, QWidget* parent, const QString& prefix) {
    PreviewZoomControls controls;
    controls.caption = new QLabel(tr_object("Zoom:"), parent);
    controls.caption->setObjectName(prefix + QStringLiteral("ZoomCaption"));
    auto* label = new WideLabel(parent);
    // Reserves room for a long zoom value, so the row does not shift as the percentage changes
    // from, say, 50% to 800%.
    label->sample_text = QStringLiteral("1600%  ");
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setObjectName(prefix + QStringLiteral("ZoomLabel"));
    controls.zoom_label = label;
    auto* zoom_out = new PairedWidthButton(QStringLiteral("-"), parent);
    auto* zoom_in = new PairedWidthButton(QStringLiteral("+"), parent);
    zoom_out->partner = zoom_in;
    zoom_in->partner = zoom_out;
    set_up_button(*zoom_out, prefix + QStringLiteral("ZoomOut"), tr_object("Zoom out"));
    set_up_button(*zoom_in, prefix + QStringLiteral("ZoomIn"), tr_object("Zoom in"));
    controls.zoom_out = zoom_out;
    controls.zoom_in = zoom_in;
    controls.zoom_100 = new QPushButton(QStringLiteral("100%"), parent);
    set_up_button(*controls.zoom_100, prefix + QStringLiteral("Zoom100"),
                  tr_object("Zoom to 100% (1 image pixel = 1 screen pixel)"));
    controls.fit = new QPushButton(tr_object("Fit"), parent);
    controls.fit->setCheckable(true);
    set_up_button(*controls.fit, prefix + QStringLiteral("ZoomFit"), tr_object("Fit the image in the preview"));
    // The casts give the braced list a single element type; its order is the order in the layout.
    for (QWidget* widget : {static_cast<QWidget*>(controls.caption), static_cast<QWidget*>(controls.zoom_label),
                            static_cast<QWidget*>(controls.zoom_out), static_cast<QWidget*>(controls.zoom_in),
                            static_cast<QWidget*>(controls.zoom_100), static_cast<QWidget*>(controls.fit)}) {
        layout.addWidget(widget, 0);
    }
    return controls;
}

void connect_preview_zoom_controls(const PreviewZoomControls& controls, ZoomableImagePreview* preview) {
    if (preview == nullptr) {
        return;
    }
    // Holds copies of the widget pointers, so the widgets must exist whenever the preview runs
    // this callback.
    const auto updater = [controls, preview] {
        controls.zoom_label->setText(
            QStringLiteral("%1%").arg(preview->property("previewZoomPercent").toInt()));
        // Keeps setChecked from emitting toggled when the button merely follows the preview's
        // state.
        const QSignalBlocker blocker(controls.fit);
        controls.fit->setChecked(preview->fit_mode());
    };
    preview->set_zoom_changed_callback(updater);
    // A click has already flipped the checkable button, so clicking Fit while it is checked would
    // leave it unchecked. Running the updater afterwards sets it from fit_mode() again.
    QObject::connect(controls.fit, &QPushButton::clicked, preview, [preview, updater] {
        preview->zoom_to_fit();
        updater();
    });
    QObject::connect(controls.zoom_100, &QPushButton::clicked, preview, [preview] { preview->zoom_to(1.0); });
    QObject::connect(controls.zoom_out, &QPushButton::clicked, preview, [preview] { preview->zoom_step(-1); });
    QObject::connect(controls.zoom_in, &QPushButton::clicked, preview, [preview] { preview->zoom_step(+1); });
    // Until the preview has set this property there is no zoom to show, and the label stays as it
    // is instead of reading 0%.
    if (preview->property("previewZoomPercent").isValid()) {
        updater();
    }
}

}  // namespace velmor::ui
