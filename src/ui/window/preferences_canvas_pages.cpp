// The Units & Grids and Snapping pages of Preferences, and the overlay
// preview the first one draws.

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/session/document_session.h"
#include "ui/window/grid_overlay_preview.h"
#include "ui/window/preferences_pages_p.h"

namespace velmor::ui {

namespace {

const QColor kCheckerDark(44, 44, 44);
const QColor kCheckerLight(188, 188, 188);

// Cells are counted from the area's top-left corner, and the ones at the right and bottom edges
// are cut to fit. An area 45 wide with a square of 6 gets eight columns, the last only 3 pixels
// wide. QRect's right() and bottom() are inclusive, hence the <= tests. The square must be
// positive or the loops never advance.
void fill_checkerboard(QPainter& painter, const QRect& area, int square) {
    for (int y = area.top(), row = 0; y <= area.bottom(); y += square, ++row) {
        for (int x = area.left(), column = 0; x <= area.right(); x += square, ++column) {
            const QRect cell = QRect(x, y, square, square).intersected(area);
            painter.fillRect(cell, (row + column) % 2 == 0 ? kCheckerDark : kCheckerLight);
        }
    }
}

[[nodiscard]] QPen overlay_pen(const QColor& color, int width, Qt::PenStyle style) {
    QPen pen(color, width, style, Qt::SquareCap, Qt::BevelJoin);
    // A cosmetic pen keeps its width in device pixels whatever transform the painter carries.
    pen.setCosmetic(true);
    return pen;
}

// The button's picture: the colour at its own alpha over a checkerboard.
[[nodiscard]] QIcon color_swatch_icon(const QColor& color) {
    QImage image(48, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Two corner points make an inclusive rectangle: x 1 to 45 and y 1 to 21, which leaves a
    // transparent margin inside the 48 by 24 image.
    const QRect inner(QPoint(1, 1), QPoint(45, 21));
    fill_checkerboard(painter, inner, 6);
    painter.fillRect(inner, color);
    painter.setPen(QColor(12, 12, 12));
    // With a one-pixel pen drawRect reaches one pixel past the rectangle's width and height, so
    // the shrunk rectangle puts the outline on the last filled column and row.
    painter.drawRect(inner.adjusted(0, 0, -1, -1));
    // Painting has to finish before the image is converted into a pixmap.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

void show_color(QPushButton* button, const QColor& color) {
    // HexRgb leaves the alpha out of the text; opacity shows only in the swatch and in the spin
    // box beside the button.
    const QString name = color.name(QColor::HexRgb).toUpper();
    button->setText(name);
    button->setToolTip(name);
    button->setIcon(color_swatch_icon(color));
    button->setIconSize(QSize(48, 24));
}

}  // namespace

// Paints back to front: checkerboard, a dark and a light half, minor lines, major lines, guides,
// border. Each layer covers the one before, so the order decides what stays visible at crossings.
// Everything comes from the arguments, so no widget or document is needed.
QImage grid_overlay_preview_image(const QColor& grid_color, const QColor& guide_color, int grid_style,
                                  int subdivisions) {
    constexpr int L = 1;
    constexpr int T = 1;
    constexpr int R = 215;
    constexpr int B = 83;
    QImage image(218, 86, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect frame(QPoint(L, T), QPoint(R, B));
    fill_checkerboard(painter, frame, 14);
    // The frame is 215 pixels wide, so half is 107: the dark tint covers x 1 to 107 and the light
    // one 108 to 215. The grid colours can thus be judged on both backgrounds.
    const int half = (R - L + 1) / 2;
    painter.fillRect(QRect(QPoint(L, T), QPoint(L + half - 1, B)), QColor(28, 30, 34, 130));
    painter.fillRect(QRect(QPoint(L + half, T), QPoint(R, B)), QColor(238, 238, 238, 110));

    const int alpha = grid_color.alpha();
    QColor minor = grid_color;
    // Minor lines get half the grid's alpha, held between 24 and 120: alpha 255 gives 120, 100
    // gives 50, and anything below 48 gives 24. Together with the floor of 45 for major lines,
    // this keeps the grid faintly visible in the preview even at 0% opacity. The guide colour is
    // drawn with its own alpha.
    minor.setAlpha(alpha < 48 ? 24 : std::min(alpha / 2, 120));
    QColor major = grid_color;
    major.setAlpha(std::clamp(alpha, 45, 220));
    const bool dots = grid_style > 0;
    // Draws with whichever pen is set at the time, starting on the frame's top-left edge. The step
    // must be positive, or the loops would not end.
    const auto draw_lines = [&](int step) {
        for (int x = L; x <= R; x += step) {
            painter.drawLine(x, T, x, B);
        }
        for (int y = T; y <= B; y += step) {
            painter.drawLine(L, y, R, y);
        }
    };
    // One subdivision means the major cell is not split, so there are no minor lines to draw.
    if (subdivisions >= 2) {
        painter.setPen(overlay_pen(minor, 1, dots ? Qt::DashLine : Qt::DotLine));
        // A major cell is 48 pixels here, whatever the real spacing is. Four subdivisions give a
        // step of 12. The division drops the remainder, so five give 9 and the lines drift off the
        // major ones. From eight upwards the step stays at 6, which also covers 64, where 48 / 64
        // is 0 and the loops would hang.
        draw_lines(std::max(48 / std::min(subdivisions, 64), 6));
    }
    // Major lines come second so that they lie over the minor lines they coincide with.
    painter.setPen(overlay_pen(major, 1, dots ? Qt::DotLine : Qt::SolidLine));
    draw_lines(48);
    painter.setPen(overlay_pen(guide_color, 2, Qt::SolidLine));
    // Integer arithmetic puts the vertical guide at x = 144, about two thirds across and so on the
    // light half, and the horizontal one at y = 42.
    const int guide_x = L + (2 * (R - L) + 2) / 3;
    const int guide_y = T + (B - T + 1) / 2;
    painter.drawLine(guide_x, T, guide_x, B);
    painter.drawLine(L, guide_y, R, guide_y);
    QPen border(QColor(92, 92, 92), 1);
    border.setCosmetic(false);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // Ending the rectangle one pixel early makes the outline land on x = 215 and y = 83, the
    // frame's last column and row.
    painter.drawRect(QRect(QPoint(L, T), QPoint(R - 1, B - 1)));
    painter.end();
    return image;
}

QPixmap grid_overlay_preview_pixmap(const QColor& grid_color, const QColor& guide_color, int grid_style,
                                    int subdivisions) {
    return QPixmap::fromImage(grid_overlay_preview_image(grid_color, guide_color, grid_style, subdivisions));
}

// Fills the shared canvas rows from the current view settings. Edits stay in these widgets and in
// the two working colours until the apply methods copy them out. This page has to be built before
// the Snapping page, which takes over a check box created here.
void PreferencesDialogRun::build_units_page() {
    QVBoxLayout* layout = add_page("Units && Grids", "unitsAndGrids");
    QFrame* panel = make_panel(layout->parentWidget(), "preferencesCanvasAidsGroup");
    QFormLayout* form = make_form(panel);
    const MainWindow::ViewSettings& view = window.view_settings();
    CanvasRows& rows = canvas;

    rows.ruler_unit = new QComboBox(panel);
    rows.ruler_unit->setObjectName(QStringLiteral("preferencesRulerUnitsCombo"));
    // Relies on the MeasurementUnit values 0 to 5 being contiguous. Each item carries the settings
    // token as its data, which apply_ruler_unit() reads back, so the translated label can change
    // freely.
    for (int unit = 0; unit <= 5; ++unit) {
        const auto measurement = static_cast<MeasurementUnit>(unit);
        rows.ruler_unit->addItem(measurement_unit_name(measurement), measurement_unit_settings_token(measurement));
    }
    select_combo_data(rows.ruler_unit, measurement_unit_settings_token(view.ruler_unit));
    form->addRow(tr("Default units:"), rows.ruler_unit);

    auto* visibility = new QWidget(panel);
    visibility->setObjectName(QStringLiteral("preferencesVisibilityRow"));
    auto* visibility_grid = new QGridLayout(visibility);
    visibility_grid->setContentsMargins(0, 0, 0, 0);
    visibility_grid->setHorizontalSpacing(18);
    visibility_grid->setVerticalSpacing(6);
    rows.rulers =
        preferences_check_box(tr("Show rulers"), "preferencesShowRulersCheck", view.rulers_visible, visibility);
    rows.grid = preferences_check_box(tr("Show grid"), "preferencesShowGridCheck", view.grid_visible, visibility);
    rows.guides =
        preferences_check_box(tr("Show guides"), "preferencesShowGuidesCheck", view.guides_visible, visibility);
    rows.lock_guides =
        preferences_check_box(tr("Lock guides"), "preferencesLockGuidesCheck", view.guides_locked, visibility);
    visibility_grid->addWidget(rows.rulers, 0, 0);
    visibility_grid->addWidget(rows.grid, 0, 1);
    visibility_grid->addWidget(rows.guides, 1, 0);
    visibility_grid->addWidget(rows.lock_guides, 1, 1);
    form->addRow(tr("Default visibility:"), visibility);

    rows.spacing = new UnitSpinBox(SpinUnit::Pixels, panel);
    rows.spacing->setObjectName(QStringLiteral("preferencesGridSpacingSpin"));
    rows.spacing->set_context_provider(window.document_unit_context_provider(true));
    rows.spacing->setDecimals(3);
    rows.spacing->setRange(0.03125, 10000.0);
    // The preference is a whole number of 1/32 pixels, so 576 shows as 18. The range is set first
    // because a spin box clamps its value to the range in force. Rounding to three decimals does
    // no harm: 1/32 becomes 0.031, and grid_spacing_32() rounds 0.031 * 32 = 0.992 back to 1.
    rows.spacing->setValue(window.preferred_grid_spacing_32() * 0.03125);
    form->addRow(tr("Grid spacing:"), rows.spacing);

    rows.subdivisions = new QSpinBox(panel);
    rows.subdivisions->setObjectName(QStringLiteral("preferencesGridSubdivisionsSpin"));
    rows.subdivisions->setRange(1, 64);
    rows.subdivisions->setValue(view.grid_subdivisions);
    form->addRow(tr("Grid subdivisions:"), rows.subdivisions);

    rows.style = new QComboBox(panel);
    rows.style->setObjectName(QStringLiteral("preferencesGridStyleCombo"));
    rows.style->addItem(tr("Lines"), 0);
    rows.style->addItem(tr("Dots"), 1);
    // Any positive style selects Dots, and applying the page then stores 1.
    rows.style->setCurrentIndex(view.grid_style > 0 ? 1 : 0);
    form->addRow(tr("Grid style:"), rows.style);

    rows.pixel_grid_zoom = new QComboBox(panel);
    rows.pixel_grid_zoom->setObjectName(QStringLiteral("preferencesPixelGridZoomCombo"));
    for (const int percent : kPixelGridMinZoomPercentChoices) {
        rows.pixel_grid_zoom->addItem(QString::number(percent) + percent_suffix(), percent);
    }
    select_combo_data(rows.pixel_grid_zoom, view.pixel_grid_min_zoom_percent);
    rows.pixel_grid_zoom->setToolTip(
        tr("The zoom level from which View > Show > Pixel Grid draws lines between pixels."));
    form->addRow(tr("Show pixel grid from:"), rows.pixel_grid_zoom);

    // Working copies, which the colour rows edit through pointers and the preview reads. They must
    // be set before the rows below are built, since each row takes its starting opacity and swatch
    // from them.
    rows.grid_color = view.grid_color;
    rows.guide_color = view.guide_color;
    auto* preview = new QLabel(panel);
    preview->setObjectName(QStringLiteral("preferencesGridOverlayPreview"));
    preview->setAlignment(Qt::AlignCenter);
    preview->setFixedSize(218, 86);
    // Captures by value because copies of it live on in the signal connections after this function
    // returns. It reads the style and subdivision widgets, so both must exist before the first
    // call.
    const auto redraw_preview = [this, preview] {
        preview->setPixmap(grid_overlay_preview_pixmap(
            canvas.grid_color, canvas.guide_color, canvas.style->currentData().toInt(), canvas.subdivisions->value()));
    };
    // A colour row: the button and its opacity; both edit the working colour only.
    const auto color_row = [&](const char* button_name, const char* spin_name, QColor* working, const char* title) {
        auto* row = new QWidget(panel);
        row->setMaximumWidth(320);
        auto* row_layout = new QHBoxLayout(row);
        row_layout->setContentsMargins(0, 0, 0, 0);
        row_layout->setSpacing(6);
        auto* button = new QPushButton(row);
        button->setObjectName(QLatin1String(button_name));
        button->setAutoDefault(false);
        button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
        auto* opacity = new QSpinBox(row);
        opacity->setObjectName(QLatin1String(spin_name));
        opacity->setRange(0, 100);
        opacity->setSuffix(percent_suffix());
        // Alpha 128 is 50.2% and shows as 50. The value is set before the signal is connected, so
        // opening the page does not round the stored alpha; only a change of the spin box does.
        opacity->setValue(std::clamp(static_cast<int>(std::lround(working->alphaF() * 100.0)), 0, 100));
        row_layout->addWidget(button, 1);
        row_layout->addWidget(opacity, 0);
        show_color(button, *working);
        // Captures by value: the locals are gone when the signal fires, while the pointer leads to
        // a colour held in the canvas rows.
        QObject::connect(opacity, &QSpinBox::valueChanged, dialog, [=](int value) {
            working->setAlphaF(std::clamp(value, 0, 100) / 100.0);
            show_color(button, *working);
            redraw_preview();
        });
        QObject::connect(button, &QPushButton::clicked, dialog, [=, this] {
            const QColor before = *working;
            const auto take = [&](QColor color) {
                // The picker decides only the colour; the alpha from before the click is kept, so
                // the result still agrees with the opacity spin box.
                color.setAlpha(before.alpha());
                *working = color;
                show_color(button, *working);
                redraw_preview();
            };
            const std::optional<QColor> chosen = request_velmor_color(dialog, before, tr(title), take);
            // Without a chosen colour this puts back the one from before the click, undoing
            // whatever take wrote while the picker was open.
            take(chosen.value_or(before));
        });
        return row;
    };
    form->addRow(tr("Grid color:"),
                 color_row("preferencesGridColorButton", "preferencesGridOpacitySpin", &rows.grid_color, "Grid Color"));
    form->addRow(tr("Guide color:"), color_row("preferencesGuideColorButton", "preferencesGuideOpacitySpin",
                                               &rows.guide_color, "Guide Color"));
    form->addRow(tr("Overlay preview:"), preview);
    QObject::connect(rows.subdivisions, &QSpinBox::valueChanged, dialog, redraw_preview);
    QObject::connect(rows.style, &QComboBox::currentIndexChanged, dialog, redraw_preview);
    // The starting values were set before the connections existed, so the first picture has to be
    // drawn by hand.
    redraw_preview();

    // Made here with the other check boxes, shown on the Snapping page.
    rows.snap = preferences_check_box(tr("Enable snapping"), "preferencesSnapCheck", view.snap_enabled, panel);
    layout->addWidget(panel);
    layout->addStretch(1);
}

// Needs build_units_page() to have run, because rows.snap is created there and used here.
void PreferencesDialogRun::build_snapping_page() {
    QVBoxLayout* layout = add_page("Snapping", "snapping");
    QFrame* panel = make_panel(layout->parentWidget(), "preferencesSnappingGroup");
    QFormLayout* form = make_form(panel);
    const MainWindow::ViewSettings& view = window.view_settings();
    CanvasRows& rows = canvas;
    // Moves the check box, and its ownership, from the Units panel to this one.
    rows.snap->setParent(panel);
    form->addRow(tr("Snap:"), rows.snap);
    auto* targets = new QWidget(panel);
    targets->setObjectName(QStringLiteral("preferencesSnapTargetsRow"));
    auto* grid = new QGridLayout(targets);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(6);
    rows.snap_guides = preferences_check_box(tr("Guides"), "preferencesSnapGuidesCheck", view.snap_to_guides, targets);
    rows.snap_grid = preferences_check_box(tr("Grid"), "preferencesSnapGridCheck", view.snap_to_grid, targets);
    rows.snap_document = preferences_check_box(tr("Document bounds and center"), "preferencesSnapDocumentCheck",
                                               view.snap_to_document, targets);
    rows.snap_layers = preferences_check_box(tr("Layer bounds and centers"), "preferencesSnapLayersCheck",
                                             view.snap_to_layers, targets);
    rows.snap_selection = preferences_check_box(tr("Selection bounds and center"), "preferencesSnapSelectionCheck",
                                                view.snap_to_selection, targets);
    grid->addWidget(rows.snap_guides, 0, 0);
    grid->addWidget(rows.snap_grid, 0, 1);
    grid->addWidget(rows.snap_document, 1, 0, 1, 2);
    grid->addWidget(rows.snap_layers, 2, 0, 1, 2);
    grid->addWidget(rows.snap_selection, 3, 0, 1, 2);
    form->addRow(tr("Snap targets:"), targets);
    layout->addWidget(panel);
    layout->addStretch(1);
}

// Returns the spacing in 1/32 pixels: 18.5 gives 592. The clamp to 1 to 320000 matches the spin
// box's range of 0.03125 to 10000.
int PreferencesDialogRun::grid_spacing_32() const {
    // Takes in text that was typed but not yet committed, so value() does not return the previous
    // number.
    canvas.spacing->interpretText();
    return static_cast<int>(std::clamp<long>(std::lround(canvas.spacing->value() * 32.0), 1, 320000));
}

// The ruler unit is applied here alone; apply_view_fields() leaves it out. An unrecognised token
// falls back to pixels.
void PreferencesDialogRun::apply_ruler_unit() {
    const QString token = canvas.ruler_unit->currentData().toString();
    const MeasurementUnit unit = measurement_unit_from_settings_token(token, MeasurementUnit::Pixels);
    // Takes it, re-applies every canvas, saves, and moves the unit fields and readouts along.
    window.set_ruler_unit_preference(unit);
    settings.setValue(QStringLiteral("view/rulerUnits"), token);
    settings.sync();
}

// Copies the widgets into the window's view settings without saving or repainting. Both pages must
// have been built, since check boxes from each are read. The spacing is in 1/32 pixels, as
// grid_spacing_32() returns it.
void PreferencesDialogRun::apply_view_fields(int spacing_32) {
    MainWindow::ViewSettings& view = window.view_;
    view.rulers_visible = canvas.rulers->isChecked();
    view.grid_visible = canvas.grid->isChecked();
    view.guides_visible = canvas.guides->isChecked();
    view.guides_locked = canvas.lock_guides->isChecked();
    view.snap_enabled = canvas.snap->isChecked();
    view.snap_to_guides = canvas.snap_guides->isChecked();
    view.snap_to_grid = canvas.snap_grid->isChecked();
    view.snap_to_document = canvas.snap_document->isChecked();
    view.snap_to_layers = canvas.snap_layers->isChecked();
    view.snap_to_selection = canvas.snap_selection->isChecked();
    // This is the window's preferred spacing; the open document's own grid is changed separately
    // in apply_document_grid().
    window.preferred_grid_spacing_ = spacing_32;
    view.grid_subdivisions = canvas.subdivisions->value();
    view.grid_style = canvas.style->currentData().toInt();
    view.pixel_grid_min_zoom_percent = valid_pixel_grid_min_zoom_percent(canvas.pixel_grid_zoom->currentData().toInt());
    view.grid_color = canvas.grid_color;
    view.guide_color = canvas.guide_color;
}

void PreferencesDialogRun::apply_document_grid(int spacing_32) {
    CanvasWidget* current = window.active_canvas();
    if (current == nullptr || !window.has_active_document()) {
        return;
    }
    const auto& grid = window.document().grid_settings();
    // Leaves early when nothing would change, so no empty undo step is added. Both directions must
    // match: a document with cycles of 576 and 288 goes on and becomes square at 576.
    if (grid.horizontal_cycle == spacing_32 && grid.vertical_cycle == spacing_32) {
        return;
    }
    // The snapshot must come before the change, so that undo brings back the old spacing.
    window.push_undo_snapshot(tr("Grid Preferences"));
    auto& changed = window.document().grid_settings();
    changed.horizontal_cycle = spacing_32;
    changed.vertical_cycle = spacing_32;
    current->document_changed();
}

}  // namespace velmor::ui
