/*
 * Runs the modal dialogs that name and edit one contour, and paints the small curve icons. The
 * editor lets a graph widget hold the working curve: graph callbacks refresh the spin boxes and
 * send the preview, while edits in the boxes go back to the graph, with signals blocked on the way
 * to stop loops. On OK the final shape is compared with the curve last saved and the curve first
 * shown to choose what to return. Loading a curve into the graph is silent, so code that does so
 * refreshes the controls and preview itself.
 */
#include "ui/presets/contour_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/presets/contour_graph_widget.h"
#include "ui/presets/contour_library.h"
#include "ui/shell/localization.h"
#include "ui/shell/theme_events.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// All texts here are looked up under the "QObject" context, so their translations must be filed
// there.
QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

// Compares name, exact levels and corner flags. The size test has to come first, because
// std::equal reads as many points from b as a has.
bool identical(const StyleContour& a, const StyleContour& b) {
    if (a.name != b.name || a.points.size() != b.points.size()) {
        return false;
    }
    return std::equal(a.points.begin(), a.points.end(), b.points.begin(),
                      [](const StyleContourPoint& p, const StyleContourPoint& q) {
                          return p.x == q.x && p.y == q.y && p.corner == q.corner;
                      });
}

// Tells the dialog whether a value change came from stepping (arrows, keys,
// wheel) rather than typing.
class ContourPercentSpinBox final : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // True while stepBy runs. The value change signal is sent inside that call, so the slot can
    // read this flag.
    bool stepping = false;

    void stepBy(int steps) override {
        // Restoring the old value instead of writing false keeps the flag right if a slot steps
        // the box again.
        const bool was = stepping;
        stepping = true;
        QSpinBox::stepBy(steps);
        stepping = was;
    }
};

// Draws the icon from its own copy of the contour, so it does not depend on the caller's object.
// Colours are read from the theme whenever a pixmap is made.
class ContourPresetIconEngine final : public QIconEngine {
public:
    explicit ContourPresetIconEngine(StyleContour contour) : contour_(std::move(contour)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    // Fits 32 x 24 into the requested size: 64 x 64 gives 64 x 48, and 4 x 4 gives 4 x 3, which is
    // raised to the minimum 8 x 6. That minimum also keeps the w - 1 divisors in pixmap() above
    // zero.
    QSize actualSize(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
        if (size.width() <= 0 || size.height() <= 0) {
            return {32, 24};
        }
        const QSize fitted = QSize(32, 24).scaled(size, Qt::KeepAspectRatio);
        return {std::max(fitted.width(), 8), std::max(fitted.height(), 6)};
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QSize actual = actualSize(size, mode, state);
        const int w = actual.width();
        const int h = actual.height();
        const ThemePalette& colors = theme();
        QImage image(w, h, QImage::Format_RGBA8888);
        image.fill(colors.field_bg_large);
        {
            QPainter painter(&image);
            painter.setPen(QPen(colors.field_border, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(0, 0, w - 1, h - 1);
            const StyleContourLut table = build_style_contour_lut(contour_);
            QPolygonF line;
            line.reserve(w);
            for (int i = 0; i < w; ++i) {
                const float t = static_cast<float>(i) / static_cast<float>(w - 1);
                const float v = sample_style_contour_lut(table, t, true);
                // Keeps the curve inside the border: x runs from 1 to w - 2, and y from h - 1 at v
                // = 0 up to 3 at v = 1. At 32 x 24 that is x 1..30 and y 23..3; the clip below
                // cuts what would fall on the frame.
                line.append(QPointF(1.0 + i * (w - 3.0) / (w - 1.0), h - 1.0 - v * (h - 4.0)));
            }
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setClipRect(QRect(1, 1, w - 2, h - 2));
            // The line grows with the icon but stays at least 1.2 wide, a floor that applies below
            // about 31 pixels of width.
            painter.setPen(QPen(colors.icon_ink, std::max(w / 26.0, 1.2), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter.drawPolyline(line);
        }
        QPixmap result = QPixmap::fromImage(image);
        if (mode == QIcon::Disabled) {
            const QStyleOption option;
            return QApplication::style()->generatedIconPixmap(QIcon::Disabled, result, &option);
        }
        return result;
    }

    // QIcon asks for a clone when a shared icon must be detached; the copy gets its own contour.
    QIconEngine* clone() const override { return new ContourPresetIconEngine(contour_); }

private:
    StyleContour contour_;
};

// Which spin box the user is typing in. synchronise() leaves that box alone.
enum class TypedSpin { none, input, output };

// Lives for one run of the dialog. The widgets are children of dialog_, which frees them, so the
// raw widget pointers below own nothing.
class ContourEditor {
public:
    ContourEditor(QWidget* parent, const StyleContour& contour, const std::function<void(const StyleContour&)>& preview,
                  ContourLibrary* library, const QString& title)
        : dialog_(parent), given_(contour), preview_(preview), library_(library) {
        build(title);
    }

    std::optional<StyleContour> run(QString* saved_id_out) {
        // On cancel the preview is not called again, so the caller has to put its own state back.
        // A contour already saved to the library during the run stays there, but its id is not
        // reported.
        if (exec_dialog(dialog_) != QDialog::Accepted) {
            return std::nullopt;
        }
        StyleContour result = result_contour();
        // The id is reported only while the curve still has the saved shape. Saving and then
        // dragging a point elsewhere leaves saved_id_out as it was.
        if (saved_id_out != nullptr && !saved_id_.isEmpty() &&
            style_contours_same_shape(graph_->contour(), saved_contour_)) {
            *saved_id_out = saved_id_;
        }
        return result;
    }

private:
    void build(const QString& title) {
        dialog_.setObjectName(QStringLiteral("contourEditorDialog"));
        dialog_.setWindowTitle(title.isEmpty() ? tr("Edit Contour") : title);
        auto* root = new QVBoxLayout(&dialog_);
        auto* row = new QHBoxLayout;
        root->addLayout(row, 1);
        graph_ = new ContourGraphWidget(&dialog_);
        row->addWidget(graph_, 1);
        auto* side = new QVBoxLayout;
        row->addLayout(side, 0);
        auto* form = new QFormLayout;
        side->addLayout(form);
        input_spin_ = percent_spin("contourEditorInputSpin",
                                   tr("The selected point's input level, left to right on the graph"));
        output_spin_ = percent_spin("contourEditorOutputSpin",
                                    tr("The selected point's output level, bottom to top on the graph"));
        form->addRow(tr("Input:"), input_spin_);
        form->addRow(tr("Output:"), output_spin_);
        corner_check_ = new QCheckBox(tr("Corner"), &dialog_);
        corner_check_->setObjectName(QStringLiteral("contourEditorCornerCheck"));
        corner_check_->setToolTip(tr("The curve turns sharply at this point instead of bending through it"));
        form->addRow(corner_check_);
        delete_button_ = new QPushButton(tr("Delete Point"), &dialog_);
        delete_button_->setObjectName(QStringLiteral("contourEditorDeletePointButton"));
        side->addWidget(delete_button_);
        auto* reset = new QPushButton(tr("Reset"), &dialog_);
        reset->setObjectName(QStringLiteral("contourEditorResetButton"));
        reset->setToolTip(tr("Put the curve back the way it was when this dialog opened"));
        side->addWidget(reset);
        side->addStretch(1);
        auto* hint = new QLabel(
            tr("Click the graph to add a point. Drag a point to move it, or off the graph to remove it."), &dialog_);
        hint->setObjectName(QStringLiteral("contourEditorHint"));
        hint->setWordWrap(true);
        root->addWidget(hint);
        auto* bottom = new QHBoxLayout;
        root->addLayout(bottom);
        QPushButton* save_as_new = nullptr;
        // Without a library the button is not made, which is why save_as_new_contour() can use
        // library_ unchecked.
        if (library_ != nullptr) {
            save_as_new = new QPushButton(tr("Save as New Contour\u2026"), &dialog_);
            save_as_new->setObjectName(QStringLiteral("contourEditorSaveAsNewButton"));
            save_as_new->setToolTip(tr("Save this curve as a new contour under a name of your choice"));
            save_as_new->setAutoDefault(false);
            bottom->addWidget(save_as_new);
        }
        bottom->addStretch(1);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog_);
        match_ok_cancel_widths(*buttons);
        bottom->addWidget(buttons);

        graph_->set_contour(given_);
        // Read back from the graph rather than copied from given_, because the graph converts what
        // it loads to an editable form. Later comparisons then set like against like.
        initial_ = graph_->contour();
        synchronise();
        // The callbacks are set after the first load, so opening the dialog sends no preview.
        // After an edit the graph calls on_contour_changed first and on_selection_changed second.
        graph_->on_selection_changed = [this] { synchronise(); };
        graph_->on_contour_changed = [this] {
            if (preview_) {
                preview_(result_contour());
            }
        };
        QObject::connect(input_spin_, &QSpinBox::valueChanged, &dialog_, [this](int p) { spin_changed(true, p); });
        QObject::connect(output_spin_, &QSpinBox::valueChanged, &dialog_, [this](int p) { spin_changed(false, p); });
        // When typing ends, this rewrites the box that was skipped meanwhile, so it shows the
        // level the point really has.
        QObject::connect(input_spin_, &QSpinBox::editingFinished, &dialog_, [this] { synchronise(); });
        QObject::connect(output_spin_, &QSpinBox::editingFinished, &dialog_, [this] { synchronise(); });
        QObject::connect(corner_check_, &QCheckBox::toggled, &dialog_,
                         [this](bool on) { graph_->set_selected_corner(on); });
        QObject::connect(delete_button_, &QPushButton::clicked, &dialog_, [this] { graph_->delete_selected_point(); });
        QObject::connect(reset, &QPushButton::clicked, &dialog_, [this] { reset_curve(); });
        if (save_as_new != nullptr) {
            QObject::connect(save_as_new, &QPushButton::clicked, &dialog_, [this] { save_as_new_contour(); });
        }
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog_, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);
    }

    ContourPercentSpinBox* percent_spin(const char* name, const QString& tooltip) {
        auto* spin = new ContourPercentSpinBox(&dialog_);
        spin->setObjectName(QLatin1String(name));
        spin->setRange(0, 100);
        spin->setSuffix(percent_suffix());
        spin->setToolTip(tooltip);
        configure_dialog_spinbox(spin, 92);
        return spin;
    }

    // Null when there is no point at the selected index. The pointer leads into the graph's own
    // list, so read what you need before calling anything that edits the curve.
    [[nodiscard]] const StyleContourPoint* selected_point() const {
        const int index = graph_->selected_index();
        const auto& points = graph_->contour().points;
        return index >= 0 && index < static_cast<int>(points.size()) ? &points[static_cast<std::size_t>(index)]
                                                                      : nullptr;
    }

    // The order of the tests decides the result. The saved entry wins, even if its shape equals
    // the opening one; next comes the caller's contour in its untouched form, not the graph's
    // converted copy; any other shape becomes "Custom".
    [[nodiscard]] StyleContour result_contour() const {
        if (!saved_id_.isEmpty() && style_contours_same_shape(graph_->contour(), saved_contour_)) {
            return saved_contour_;
        }
        if (style_contours_same_shape(graph_->contour(), initial_)) {
            return given_;
        }
        StyleContour custom = graph_->contour();
        custom.name = "Custom";
        return custom;
    }

    // Copies the selected point into the controls. The blockers keep setValue and setChecked from
    // firing the slots that would edit the curve again. With no selected point the controls keep
    // their old values, and just the delete button is updated.
    void synchronise() {
        const QSignalBlocker input_block(input_spin_);
        const QSignalBlocker output_block(output_spin_);
        const QSignalBlocker corner_block(corner_check_);
        if (const StyleContourPoint* point = selected_point()) {
            // Rewriting a box in mid-entry would replace the text under the user's cursor, for
            // instance the 5 typed on the way to 50.
            if (typed_ != TypedSpin::input) {
                input_spin_->setValue(contour_level_percent(point->x));
            }
            if (typed_ != TypedSpin::output) {
                output_spin_->setValue(contour_level_percent(point->y));
            }
            corner_check_->setChecked(point->corner);
        }
        delete_button_->setEnabled(graph_->can_delete_selected_point());
    }

    // Moves the selected point to the percent from one box. typed_ is set before the graph is
    // touched, because the graph's callback runs synchronise() during the move.
    void spin_changed(bool input, int percent) {
        const TypedSpin remembered = typed_;
        ContourPercentSpinBox* spin = input ? input_spin_ : output_spin_;
        // Arrow keys and the wheel also act on a focused box, so focus alone does not prove
        // typing; the stepping flag tells them apart.
        typed_ = spin->hasFocus() && !spin->stepping ? (input ? TypedSpin::input : TypedSpin::output)
                                                     : TypedSpin::none;
        if (const StyleContourPoint* point = selected_point()) {
            const double level = input ? point->x : point->y;
            // A percent is coarser than a level, so an equal percent must not move the point.
            // Level 100 shows as 39%, and 39% converts back to 99; without this test the point
            // would slip by one level.
            if (percent != contour_level_percent(level)) {
                // The other coordinate is passed on as a rounded level and not through its
                // percent, which would shift it in the same way.
                const int other = static_cast<int>(std::lround(input ? point->y : point->x));
                const int moved = contour_percent_level(percent);
                if (input) {
                    graph_->set_selected_levels(moved, other);
                } else {
                    graph_->set_selected_levels(other, moved);
                }
            }
        }
        // Needed although the graph's callback also refreshes: an edit that changes nothing, or a
        // skipped move, makes no callback.
        synchronise();
        // Outside nested calls this returns typed_ to none, so the next refresh writes both boxes.
        typed_ = remembered;
    }

    void reset_curve() {
        // Must be asked before set_contour replaces the curve. The name counts too, so after a
        // save under a new name Reset still sends a preview when the points are equal.
        const bool unchanged = identical(graph_->contour(), initial_);
        graph_->set_contour(initial_);
        synchronise();
        if (!unchanged && graph_->on_contour_changed) {
            graph_->on_contour_changed();
        }
    }

    // The default name counts one past the present entries: with 12 of them it proposes "Contour
    // 13".
    void save_as_new_contour() {
        const std::optional<QString> name =
            request_contour_name(&dialog_, tr("New Contour"),
                                 tr("Contour %1").arg(static_cast<qulonglong>(library_->entries().size() + 1)));
        if (!name) {
            return;
        }
        const QString id = library_->add_contour(*name, graph_->contour());
        const auto& entries = library_->entries();
        // The new entry is looked up by its id, so an empty id and an id without an entry both end
        // in the error message, with the curve and the saved state untouched.
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const ContourLibraryEntry& entry) {
            return !id.isEmpty() && entry.id == id;
        });
        if (found == entries.end()) {
            show_critical_message(&dialog_, tr("New Contour"), tr("Could not save the contour."),
                                  QStringLiteral("layerStyleContourErrorDialog"));
            return;
        }
        // Copies the stored entry, not the curve just sent, and loads it into the graph so that
        // later shape tests compare against what the library holds. initial_ is left alone, so
        // Reset still goes back to the opening curve.
        saved_id_ = found->id;
        saved_contour_ = found->contour;
        graph_->set_contour(saved_contour_);
        synchronise();
        if (preview_) {
            preview_(result_contour());
        }
    }

    QDialog dialog_;
    StyleContour given_;
    std::function<void(const StyleContour&)> preview_;
    // Not owned; null when saving as a new contour is not offered.
    ContourLibrary* library_;
    StyleContour initial_;
    // Empty until a save succeeds in this run. While it is empty, saved_contour_ is just a filler
    // and is not read.
    QString saved_id_;
    StyleContour saved_contour_{"Linear", {}};
    TypedSpin typed_ = TypedSpin::none;
    ContourGraphWidget* graph_ = nullptr;
    ContourPercentSpinBox* input_spin_ = nullptr;
    ContourPercentSpinBox* output_spin_ = nullptr;
    QCheckBox* corner_check_ = nullptr;
    QPushButton* delete_button_ = nullptr;
};

}  // namespace

std::optional<QString> request_contour_name(QWidget* parent, const QString& title, const QString& proposed_name) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("layerStyleContourNameDialog"));
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(tr("Name:"), &dialog);
    auto* edit = new QLineEdit(without_direction_isolates(proposed_name), &dialog);
    edit->setObjectName(QStringLiteral("contourNameEdit"));
    label->setBuddy(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    match_ok_cancel_widths(*buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    // Lays the widgets out first, so that the size hint read next takes them into account. The
    // fixed width is then the largest of 340, that hint and the room the title needs.
    layout->activate();
    const QSize hint = dialog.sizeHint();
    const int width =
        std::max({340, hint.width(), fit_progress_dialog_title(dialog, title, QString()).minimum_width});
    dialog.setFixedSize(width, hint.height());
    edit->selectAll();
    edit->setFocus(Qt::OtherFocusReason);
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    // Cleaning and trimming come before the empty test, so a name of nothing but spaces counts as
    // no name, even after OK.
    const QString name = without_direction_isolates(edit->text()).trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

std::optional<StyleContour> request_contour_edit(QWidget* parent, const StyleContour& contour,
                                                 const std::function<void(const StyleContour&)>& preview,
                                                 ContourLibrary* library, QString* saved_id, const QString& title) {
    // Cleared up front so that a cancelled run, or one without a save, cannot leave an id from an
    // earlier call in place.
    if (saved_id != nullptr) {
        saved_id->clear();
    }
    ContourEditor editor(parent, contour, preview, library, title);
    return editor.run(saved_id);
}

// If the preset is not found, the result is still named "Linear" but has an empty point list.
StyleContour straight_line_contour() {
    if (const ContourPreset* preset = find_builtin_contour_preset("contour.linear")) {
        return preset->contour;
    }
    return StyleContour{"Linear", {}};
}

// The QIcon takes ownership of the engine.
QIcon contour_preset_icon(const StyleContour& contour) { return QIcon(new ContourPresetIconEngine(contour)); }

QMessageBox::StandardButton show_plain_contour_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                       const QString& text, const QString& object_name,
                                                       QMessageBox::StandardButtons buttons,
                                                       QMessageBox::StandardButton default_button) {
    QMessageBox box(icon, title, text, buttons, parent);
    // The default format lets Qt guess whether a text is rich text, so a name with tags in it
    // could be rendered as markup.
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(object_name);
    if (default_button != QMessageBox::NoButton) {
        box.setDefaultButton(default_button);
    }
    // Tested before the theme event, so an unattended run neither fires it nor opens the box.
    if (unattended_dialog(box)) {
        return QMessageBox::NoButton;
    }
    if (icon == QMessageBox::Critical || icon == QMessageBox::Warning) {
        fire_theme_event(icon == QMessageBox::Critical ? ThemeSoundEvent::Error : ThemeSoundEvent::Warning);
    }
    // Both conditions are needed: 0 alone does not show that no button was clicked.
    if (exec_dialog(box) == 0 && box.clickedButton() == nullptr) {
        return QMessageBox::NoButton;
    }
    return box.standardButton(box.clickedButton());
}

}  // namespace velmor::ui
