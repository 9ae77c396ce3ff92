// The Properties panel's editing rows: the size and position of the active
// shape and of the active layer, and the live parameters of rectangles and
// polygons. The shape and live shape fields stay disabled until the commands
// that apply them enable and fill them.

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/shell/simple_icons.h"
#include "ui/window/layer_size_fields.h"
#include "ui/window/main_window.h"
#include "ui/window/window_layout_p.h"

namespace velmor::ui {

namespace {

// Builds the panel's editing widgets and leaves them hidden, so that code elsewhere decides when
// they appear. The entry point at the end places three blocks in the caller's layout: two built by
// one shared function from the name tables below, and one with a separate row for each group of
// shape parameters. Small helpers create the labels, rows and fields, and hand the fields that
// measure lengths to the window as ruler unit fields. The object names set here identify the
// widgets, so changing one also affects whatever looks it up by that name.
struct SizePanelLayout {
    const char* panel;
    const char* width;
    const char* link;
    const char* height;
    const char* x;
    const char* y;
    const char* width_tip;
    const char* link_tip;
    const char* height_tip;
    const char* x_tip;
    const char* y_tip;
};

// The entries are matched to the struct by position, and all are plain C strings, so two swapped
// lines would still compile and put a wrong name or tip on a field. QT_TRANSLATE_NOOP leaves the
// string as it is and just marks it for extraction; the tips are translated later, through the
// tooltip binding.
constexpr SizePanelLayout kShapeSizePanel = {
    "propertiesShapeSizePanel",
    "propertiesShapeWidthSpin",
    "propertiesShapeLinkSizeButton",
    "propertiesShapeHeightSpin",
    "propertiesShapeXSpin",
    "propertiesShapeYSpin",
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Width of the active shape"),
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Keep the shape's width and height in proportion"),
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Height of the active shape"),
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Left edge of the active shape"),
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Top edge of the active shape"),
};

// Follows the same order as the shape table. The object names must differ from the shape's,
// because both panels end up under the same parent and a lookup by name has to tell them apart.
constexpr SizePanelLayout kLayerSizePanel = {
    "propertiesLayerSizePanel",
    "propertiesLayerWidthSpin",
    "propertiesLayerLinkSizeButton",
    "propertiesLayerHeightSpin",
    "propertiesLayerXSpin",
    "propertiesLayerYSpin",
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Width of the layer"),
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Keep the layer's width and height in proportion"),
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Height of the layer"),
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Left edge of the layer"),
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Top edge of the layer"),
};

// The label is created empty and gets its text through the translation binding, so the text has to
// be bound before the binding is applied.
QLabel* bound_label(QWidget* parent, const char* text) {
    auto* label = new QLabel(parent);
    bind_widget_text(label, text);
    apply_bound_translation(label);
    return label;
}

// The row is a bare layout without a widget of its own, so it cannot be hidden as a unit;
// shape_row is the one to use for that. It joins the outer layout before it is filled, which
// passes its ownership to that layout.
QBoxLayout* plain_row(QBoxLayout* into) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    into->addLayout(row);
    return row;
}

// Width and X pass true for horizontal, height and Y pass false, so each field gets its unit
// context for its own axis of the document.
UnitSpinBox* length_field(MainWindow& window, QWidget* parent, const char* name, const char* tip, double minimum,
                          double maximum, bool horizontal) {
    auto* field = new UnitSpinBox(SpinUnit::Pixels, parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setRange(minimum, maximum);
    field->setDecimals(1);
    field->setSingleStep(1.0);
    // With tracking off, typing 120 reports one change when the entry is finished, not 1, then 12,
    // then 120. A shape or layer is therefore not resized to half-typed numbers.
    field->setKeyboardTracking(false);
    field->set_context_provider(window.document_unit_context_provider(horizontal));
    bind_tooltip(field, tip);
    apply_bound_translation(field);
    configure_dialog_spinbox(field, 96);
    // Comes after configure_dialog_spinbox so that this width has the last word. It sets both the
    // minimum and the maximum, which keeps the field from growing with its text.
    field->setFixedWidth(96);
    window.register_ruler_unit_field(field);
    return field;
}

// Lays out width, link button and height in the first row, and X and Y in the second. The caller
// still has to add the returned panel to a layout.
QWidget* size_panel(MainWindow& window, QWidget* parent, const SizePanelLayout& definition, bool linked) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(definition.panel));
    // An explicit hide is needed: a child that was never hidden would appear together with its
    // parent.
    panel->hide();
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(4);
    QBoxLayout* first = plain_row(layout);
    first->addWidget(bound_label(panel, "W:"));
    // Sizes start at 0.1, the smallest step one decimal can show, so a width or height of zero
    // cannot be entered. Positions further down allow negative values, since an edge may lie left
    // of or above the origin.
    UnitSpinBox* width = length_field(window, panel, definition.width, definition.width_tip, 0.1, 60000, true);
    first->addWidget(width);
    auto* link = new QPushButton(panel);
    link->setObjectName(QString::fromLatin1(definition.link));
    link->setCheckable(true);
    // This is just the starting state: the shape panel opens unlinked and the layer panel linked.
    link->setChecked(linked);
    link->setIcon(simple_icon(QStringLiteral("link")));
    link->setFixedWidth(28);
    bind_tooltip(link, definition.link_tip);
    apply_bound_translation(link);
    first->addWidget(link);
    first->addWidget(bound_label(panel, "H:"));
    UnitSpinBox* height = length_field(window, panel, definition.height, definition.height_tip, 0.1, 60000, false);
    first->addWidget(height);
    first->addStretch(1);
    QBoxLayout* second = plain_row(layout);
    second->addWidget(bound_label(panel, "X:"));
    UnitSpinBox* x = length_field(window, panel, definition.x, definition.x_tip, -60000, 60000, true);
    second->addWidget(x);
    // Fills the place the link button takes in the row above. There the gap is 4 + 28 + 4 = 36
    // pixels; here it is 32 plus the row's own spacing of 4.
    second->addSpacing(32);
    second->addWidget(bound_label(panel, "Y:"));
    UnitSpinBox* y = length_field(window, panel, definition.y, definition.y_tip, -60000, 60000, false);
    second->addWidget(y);
    second->addStretch(1);
    // The casts give the braced list a single element type, which it needs because spin boxes and
    // a push button are mixed.
    for (QWidget* each : {static_cast<QWidget*>(width), static_cast<QWidget*>(height), static_cast<QWidget*>(x),
                          static_cast<QWidget*>(y), static_cast<QWidget*>(link)}) {
        each->setEnabled(false);
    }
    // Runs last because it receives just the panel, so the labels and their fields must already be
    // in it.
    install_scrub_labels_in(panel);
    return panel;
}

// Wraps the row in a widget so that one call shows or hides its labels and fields together.
// Callers reach the layout through the returned widget.
QWidget* shape_row(QWidget* parent, const char* name, QBoxLayout* into) {
    auto* row = new QWidget(parent);
    row->setObjectName(QString::fromLatin1(name));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    into->addWidget(row);
    return row;
}

// A null tip leaves the field without a tooltip. The percent flag adds a suffix and scales
// nothing: a field showing 50 percent has the value 50, not 0.5.
QSpinBox* count_field(QWidget* row, const char* name, int minimum, int maximum, bool percent, const char* tip) {
    auto* field = new QSpinBox(row);
    field->setObjectName(QString::fromLatin1(name));
    field->setRange(minimum, maximum);
    field->setKeyboardTracking(false);
    if (percent) {
        field->setSuffix(percent_suffix());
    }
    if (tip != nullptr) {
        bind_tooltip(field, tip);
        apply_bound_translation(field);
    }
    configure_dialog_spinbox(field, 64);
    field->setEnabled(false);
    return field;
}

UnitSpinBox* radius_field(MainWindow& window, QWidget* row, const char* name, const char* tip) {
    auto* field = new UnitSpinBox(SpinUnit::Pixels, row);
    field->setObjectName(QString::fromLatin1(name));
    field->setRange(0, 30000);
    field->setDecimals(1);
    field->setKeyboardTracking(false);
    field->accept_above_maximum = true;
    // A radius belongs to neither axis, so the horizontal context is used for it.
    field->set_context_provider(window.document_unit_context_provider(true));
    window.register_ruler_unit_field(field);
    bind_tooltip(field, tip);
    apply_bound_translation(field);
    configure_dialog_spinbox(field, 96);
    field->setFixedWidth(96);
    field->setEnabled(false);
    return field;
}

// Each row is hidden by itself inside a panel that is hidden too, so a field is visible once both
// its row and the panel are shown.
QWidget* live_shape_panel(MainWindow& window, QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("propertiesLiveShapePanel"));
    panel->hide();
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(4);

    QWidget* radius = shape_row(panel, "propertiesShapeRadiusRow", layout);
    radius->layout()->addWidget(bound_label(radius, "Radius:"));
    radius->layout()->addWidget(radius_field(
        window, radius, "propertiesShapeRadiusSpin",
        QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Rounds every corner by the same radius (0 = sharp corners)")));

    QWidget* polygon = shape_row(panel, "propertiesPolygonRow", layout);
    polygon->layout()->addWidget(bound_label(polygon, "Sides:"));
    // Three is the fewest sides a polygon can have.
    polygon->layout()->addWidget(count_field(polygon, "propertiesPolygonSidesSpin", 3, 100, false, nullptr));
    polygon->layout()->addWidget(bound_label(polygon, "Star inset:"));
    polygon->layout()->addWidget(
        count_field(polygon, "propertiesPolygonStarInsetSpin", 0, 99, true,
                    QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                                      "0 makes a plain polygon; higher values pull in star points")));

    QWidget* inner = shape_row(panel, "propertiesPolygonInnerRadiusRow", layout);
    inner->layout()->addWidget(bound_label(inner, "Inner radius:"));
    inner->layout()->addWidget(
        radius_field(window, inner, "propertiesPolygonInnerRadiusSpin",
                     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                                       "Rounds every inner corner of a star by the same radius (0 = sharp corners)")));

    QWidget* curves = shape_row(panel, "propertiesPolygonCurveRow", layout);
    curves->layout()->addWidget(bound_label(curves, "Left curve:"));
    curves->layout()->addWidget(count_field(
        curves, "propertiesPolygonLeftCurveSpin", -200, 200, true,
        QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                          "Bows the side on the left of every star point; below 0 it curves inward")));
    curves->layout()->addWidget(bound_label(curves, "Right curve:"));
    curves->layout()->addWidget(count_field(
        curves, "propertiesPolygonRightCurveSpin", -200, 200, true,
        QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                          "Bows the side on the right of every star point; below 0 it curves inward")));
    // The cast holds because shape_row gives each of these rows a QHBoxLayout, and QLayout itself
    // has no addStretch. The stretch goes in after the fields, so spare width collects at the
    // right end.
    for (QWidget* row : {radius, polygon, inner, curves}) {
        static_cast<QBoxLayout*>(row->layout())->addStretch(1);
        row->hide();
    }
    return panel;
}

}  // namespace

// The order of the calls is the order of the blocks from top to bottom. The layer size fields are
// connected here, once their panel has been built in full.
void build_properties_editing_rows(MainWindow& window, QWidget* panel, QVBoxLayout* layout) {
    layout->addWidget(size_panel(window, panel, kShapeSizePanel, false));
    QWidget* layer_size = size_panel(window, panel, kLayerSizePanel, true);
    layout->addWidget(layer_size);
    connect_layer_size_fields(window, *layer_size);
    layout->addWidget(live_shape_panel(window, panel));
}

}  // namespace velmor::ui
