/*
 * Builds each dialog on the stack, runs it and reads the controls only after acceptance, so a
 * cancel gives an empty optional. In the shape dialog the requested tool decides which rows exist.
 * Controls of absent rows stay null, and the results for sides and custom shape then pass through
 * from the request. The mask dialog reports both values to the callback on each change while it
 * runs and returns the final pair; it makes no further call on cancel, so taking back a previewed
 * state is left to the caller.
 */
#include "ui/appearance/shape_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/presets/custom_shape_combo.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

QLabel* grid_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The range is set before the value because a QDoubleSpinBox starts with a maximum of 99.99 and
// would cut a larger value down to it. Values outside `minimum` to 30000 are clamped.
UnitSpinBox* length_field(QWidget* parent, const QString& name, double minimum, double value,
                          const DocumentFieldUnits& units) {
    auto* box = new UnitSpinBox(SpinUnit::Pixels, parent);
    box->setObjectName(name);
    box->setRange(minimum, 30000.0);
    box->setDecimals(1);
    box->setValue(value);
    // Without tracking, typing reports only the finished number, so a half-typed radius is not
    // copied to the corners.
    box->setKeyboardTracking(false);
    configure_dialog_spinbox(box, 96);
    // The lambda holds its own copy of `units`, so the field does not depend on the lifetime of
    // the caller's reference.
    box->set_context_provider([units] { return document_field_context(units, true); });
    return box;
}

}  // namespace

// Rows are added from top to bottom with `row` as the running position, so a new block must
// advance it by the number of grid rows it fills.
std::optional<ShapeCreateSettings> request_shape_create_settings(QWidget* parent, const ShapeCreateRequest& request) {
    const CanvasTool tool = request.tool;
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("shapeCreateDialog"));
    // Any tool not tested below gets the rectangle title.
    QString title = QObject::tr("Create Rectangle");
    if (tool == CanvasTool::Ellipse) {
        title = QObject::tr("Create Ellipse");
    } else if (tool == CanvasTool::Polygon) {
        title = QObject::tr("Create Polygon");
    } else if (tool == CanvasTool::CustomShape) {
        title = QObject::tr("Create Custom Shape");
    }
    dialog.setWindowTitle(title);
    QFont bold = dialog.font();
    bold.setWeight(QFont::Bold);
    // Keeps room for the title measured in bold: a title 150 pixels wide asks for 350, and one of
    // 120 or less for 320.
    dialog.setMinimumWidth(200 + std::max(120, QFontMetrics(bold).horizontalAdvance(title)));
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    // Column 4 stays empty and takes up the spare width, so labels and fields in columns 0 to 3
    // stay together when the dialog is widened.
    grid->setColumnStretch(4, 1);
    layout->addLayout(grid);
    int row = 0;
    QComboBox* shapes = nullptr;
    if (tool == CanvasTool::CustomShape) {
        grid->addWidget(grid_label(QObject::tr("Shape:"), &dialog), row, 0);
        shapes = new QComboBox(&dialog);
        shapes->setObjectName(QStringLiteral("shapeCreateCustomShapeCombo"));
        if (request.custom_shapes != nullptr) {
            populate_custom_shape_combo(*shapes, *request.custom_shapes);
            const int index = shapes->findData(request.custom_shape_id);
            // findData gives -1 for an id that is not in the list; the combo then keeps the
            // selection it has after being filled.
            if (index >= 0) {
                shapes->setCurrentIndex(index);
            }
        }
        grid->addWidget(shapes, row, 1, 1, 3);
        ++row;
    }
    UnitSpinBox* width =
        length_field(&dialog, QStringLiteral("shapeCreateWidthSpin"), 1.0, request.width, request.units);
    UnitSpinBox* height =
        length_field(&dialog, QStringLiteral("shapeCreateHeightSpin"), 1.0, request.height, request.units);
    apply_document_field_units(width, request.units, true);
    apply_document_field_units(height, request.units, false);
    link_field_unit_picks({width, height});
    grid->addWidget(grid_label(QObject::tr("Width:"), &dialog), row, 0);
    grid->addWidget(width, row, 1);
    grid->addWidget(grid_label(QObject::tr("Height:"), &dialog), row, 2);
    grid->addWidget(height, row, 3);
    ++row;
    QSpinBox* sides = nullptr;
    if (tool == CanvasTool::Polygon) {
        sides = new QSpinBox(&dialog);
        sides->setObjectName(QStringLiteral("shapeCreateSidesSpin"));
        sides->setRange(3, 100);
        // Fewer than three sides make no polygon: a request for 2 opens as 3, one for 250 as 100.
        sides->setValue(std::clamp(request.sides, 3, 100));
        sides->setKeyboardTracking(false);
        configure_dialog_spinbox(sides, 96);
        grid->addWidget(grid_label(QObject::tr("Sides:"), &dialog), row, 0);
        grid->addWidget(sides, row, 1);
        ++row;
    }
    UnitSpinBox* radius = nullptr;
    QToolButton* link = nullptr;
    // Indexed like the radii of request and result; all null unless the tool is the rectangle.
    std::array<UnitSpinBox*, 4> corners{};  // top-left, top-right, bottom-right, bottom-left
    if (tool == CanvasTool::Rect) {
        const auto& r = request.radii;
        // The dialog opens linked only if all radii match the first: {8, 8, 8, 8} shows one shared
        // field, {8, 8, 0, 8} shows four.
        const bool linked = std::all_of(r.begin(), r.end(), [&](double v) { return std::abs(v - r[0]) < 1e-9; });
        auto* radius_row = new QHBoxLayout;
        radius_row->setSpacing(6);
        radius = length_field(&dialog, QStringLiteral("shapeCreateRadiusSpin"), 0.0, r[0], request.units);
        link = make_link_toggle_button(&dialog, QStringLiteral("shapeCreateRadiusLinkButton"),
                                       QObject::tr("Change all four corner radii together"));
        link->setChecked(linked);
        radius_row->addWidget(radius);
        radius_row->addWidget(link);
        radius_row->addStretch(1);
        QLabel* radius_label = grid_label(QObject::tr("Radius:"), &dialog);
        grid->addWidget(radius_label, row, 0);
        grid->addLayout(radius_row, row, 1, 1, 3);
        ++row;
        // Listed row by row as seen on screen, while `index` follows the clockwise order of the
        // radii. That is why bottom left carries 3 and comes before bottom right with 2.
        const struct {
            const char* label;
            const char* name;
            int index;
            int grid_row;
            int column;
        } places[] = {{"Top left:", "shapeCreateRadiusTopLeftSpin", 0, 0, 0},
                      {"Top right:", "shapeCreateRadiusTopRightSpin", 1, 0, 2},
                      {"Bottom left:", "shapeCreateRadiusBottomLeftSpin", 3, 1, 0},
                      {"Bottom right:", "shapeCreateRadiusBottomRightSpin", 2, 1, 2}};
        std::vector<QWidget*> corner_widgets;
        for (const auto& place : places) {
            QLabel* label = grid_label(QObject::tr(place.label), &dialog);
            UnitSpinBox* field = length_field(&dialog, QLatin1String(place.name), 0.0,
                                              r[static_cast<std::size_t>(place.index)], request.units);
            grid->addWidget(label, row + place.grid_row, place.column);
            grid->addWidget(field, row + place.grid_row, place.column + 1);
            // Stored by radius index, not by table position, so corners[i] always belongs to
            // radii[i].
            corners[static_cast<std::size_t>(place.index)] = field;
            corner_widgets.push_back(label);
            corner_widgets.push_back(field);
        }
        // Both corner rows stay reserved while their widgets are hidden, so the check box below
        // never shares a row with them.
        row += 2;
        // Pointers and the widget list are captured by value because the toggle connection below
        // keeps a copy of this lambda after the block has ended. `dialog` may be a reference,
        // since it outlives its own connections.
        const auto apply_visibility = [radius, radius_label, link, corner_widgets, &dialog] {
            const bool on = link->isChecked();
            radius->setVisible(on);
            radius_label->setVisible(on);
            for (QWidget* widget : corner_widgets) {
                widget->setVisible(!on);
            }
            // The first call comes before the dialog is shown, when there is no window size to
            // correct yet.
            if (dialog.isVisible()) {
                dialog.adjustSize();
            }
        };
        apply_visibility();
        // While linked, the hidden corner fields follow the shared radius. The check keeps
        // separate corner values from being overwritten when the link is off.
        QObject::connect(radius, &QDoubleSpinBox::valueChanged, &dialog, [link, corners](double value) {
            if (link->isChecked()) {
                for (UnitSpinBox* corner : corners) {
                    corner->setValue(value);
                }
            }
        });
        QObject::connect(link, &QToolButton::toggled, &dialog, [radius, corners, apply_visibility](bool on) {
            if (on) {
                const double top_left = corners[0]->value();
                radius->setValue(top_left);
                // The corners are set here as well because setValue emits nothing if the radius
                // already holds that value. With radius 8 and corners {8, 3, 0, 5}, linking would
                // otherwise leave 3, 0 and 5 in the hidden fields.
                for (UnitSpinBox* corner : corners) {
                    corner->setValue(top_left);
                }
            } else {
                // The separate corners start from the shared radius, so unlinking alone does not
                // change the shape.
                for (UnitSpinBox* corner : corners) {
                    corner->setValue(radius->value());
                }
            }
            apply_visibility();
        });
    }
    auto* from_center = new QCheckBox(QObject::tr("From Center"), &dialog);
    from_center->setObjectName(QStringLiteral("shapeCreateFromCenterCheck"));
    from_center->setChecked(request.from_center);
    grid->addWidget(from_center, row, 1, 1, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    append_themed_style(dialog, dialog_spinbox_button_style());
    if (link != nullptr) {
        append_themed_style(dialog, link_toggle_button_style());
    }
    // With the width focused and selected, typing replaces it at once.
    width->setFocus();
    width->selectAll();
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    ShapeCreateSettings settings;
    settings.width = width->value();
    settings.height = height->value();
    settings.from_center = from_center->isChecked();
    // Other tools leave the four radii at zero.
    if (tool == CanvasTool::Rect) {
        for (std::size_t i = 0; i < 4; ++i) {
            // The link decides which fields count, so the result matches the fields the user sees.
            settings.radii[i] = link->isChecked() ? radius->value() : corners[i]->value();
        }
    }
    // Without a sides field the request's number is returned as it came, without the clamp to 3 to
    // 100.
    settings.sides = sides != nullptr ? sides->value() : request.sides;
    // A combo without entries has no current data, which turns into an empty id.
    settings.custom_shape_id = shapes != nullptr ? shapes->currentData().toString() : request.custom_shape_id;
    return settings;
}

// `values` gives the opening state, and `preview` may be empty. The callback hears of changes
// only, not of the opening values.
std::optional<MaskPropertiesValues> request_mask_properties(
    QWidget* parent, bool vector, const QString& text, MaskPropertiesValues values,
    const std::function<void(const MaskPropertiesValues&)>& preview) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("maskPropertiesDialog"));
    dialog.setWindowTitle(vector ? QObject::tr("Vector Mask Properties") : QObject::tr("Layer Mask Properties"));
    dialog.setMinimumWidth(340);
    auto* layout = new QVBoxLayout(&dialog);
    auto* name = new QLabel(text, &dialog);
    name->setObjectName(QStringLiteral("maskPropertiesLayerName"));
    // Plain text keeps a name containing markup characters from being rendered as rich text, which
    // QLabel would otherwise detect by itself.
    name->setTextFormat(Qt::PlainText);
    layout->addWidget(name);
    auto* form = new QFormLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    layout->addLayout(form);
    // Out-of-range input is clamped before the row is built: a density of 130 opens as 100.
    QSpinBox* density = add_dialog_slider_spin_row(
        form, &dialog, QObject::tr("Density:"), QStringLiteral("maskPropertiesDensitySlider"),
        QStringLiteral("maskPropertiesDensitySpin"), 0, 100, std::clamp(values.density, 0, 100), percent_suffix(), 120);
    density->setToolTip(
        QObject::tr("How opaque the hidden areas of the mask are. Below 100% the layer shows through them."));
    UnitIntSpinBox* feather = add_dialog_slider_spin_row(
        form, &dialog, QObject::tr("Feather:"), QStringLiteral("maskPropertiesFeatherSlider"),
        QStringLiteral("maskPropertiesFeatherSpin"), 0, 1000, std::clamp(values.feather, 0, 1000), SpinUnit::Pixels,
        UnitContextProvider(), 120, -1, false, SliderCurve::Curved);
    feather->setToolTip(QObject::tr("Softens the mask's edges by this many pixels"));
    // Capturing `preview` by reference works because the connections end with the dialog, which is
    // destroyed before this function returns. Each report carries both values, whichever one
    // changed, and an empty function is skipped because calling it would throw.
    const auto report = [density, feather, &preview] {
        if (preview) {
            preview({density->value(), feather->value()});
        }
    };
    // Connected only after both rows have received their starting values, so building the dialog
    // triggers no report.
    QObject::connect(density, &QSpinBox::valueChanged, &dialog, report);
    QObject::connect(feather, &QSpinBox::valueChanged, &dialog, report);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    append_themed_style(dialog, dialog_spinbox_button_style());
    // Any result but Accepted returns nothing, even if values were already reported to `preview`.
    if (run_non_modal_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return MaskPropertiesValues{density->value(), feather->value()};
}

}  // namespace velmor::ui
