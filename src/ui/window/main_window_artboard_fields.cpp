// The Properties panel's artboard section (X, Y, W, H and Background of the
// one selected top-level artboard) and the canvas preview of a size or
// position box while its label is scrubbed, here or in the options bar: the
// canvas shows the rectangle and the edit is applied once, when editing of the
// box ends, so that a whole gesture makes one undo step.

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>
#include <optional>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/session/document_session.h"
#include "ui/shell/named_descendant.h"
#include "ui/tools/artboard_combos.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {

namespace {

// These values are held in artboard_field_preview_source_ while a preview is pending. Zero is kept
// free to mean that there is none, so a new source needs a nonzero value.
constexpr int kFromProperties = 1;
constexpr int kFromOptionsBar = 2;

// One row of the table that drives both the building of the boxes and their later lookup. The
// texts are only marked for translation here and are translated when bound to a widget.
struct ArtboardBox {
    const char* name;
    const char* label;
    const char* tip;
    // Positions may be negative, but a size starts at 1, so a box can't yield an empty artboard.
    // The upper limit of 100000 is shared and set where the boxes are built.
    int minimum;
};

// X, Y, W, H in that order.
constexpr std::array<ArtboardBox, 4> kBoxes{{
    {"propertiesArtboardXSpin", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "X:"),
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Left edge of the artboard"), -100000},
    {"propertiesArtboardYSpin", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Y:"),
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Top edge of the artboard"), -100000},
    {"propertiesArtboardWidthSpin", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "W:"),
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Width of the artboard"), 1},
    {"propertiesArtboardHeightSpin", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "H:"),
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Height of the artboard"), 1},
}};

QSpinBox* named_spin(const MainWindow& window, const char* name) {
    return find_named_descendant<QSpinBox*>(window, QLatin1String(name));
}

// The four Properties boxes, or nothing when one is missing.
std::optional<std::array<QSpinBox*, 4>> properties_boxes(const MainWindow& window) {
    // All or nothing, so callers check once and then index 0 to 3 as X, Y, W, H without testing
    // each pointer.
    std::array<QSpinBox*, 4> boxes{};
    for (std::size_t i = 0; i < kBoxes.size(); ++i) {
        boxes[i] = named_spin(window, kBoxes[i].name);
        if (boxes[i] == nullptr) {
            return std::nullopt;
        }
    }
    return boxes;
}

QLabel* field_label(QWidget* parent, const char* text) {
    auto* label = new QLabel(parent);
    bind_widget_text(label, text);
    apply_bound_translation(label);
    return label;
}

// Shows a document value without starting an edit. Unblocked, valueChanged would run
// apply_properties_artboard_rect() while some boxes still hold old values, and that mix would be
// applied as if typed. A box being scrubbed is left alone, since its value is the user's pending
// edit.
void set_quietly(QSpinBox* spin, int value) {
    if (spin->value() != value && !spin_box_scrub_active(spin)) {
        const QSignalBlocker blocker(spin);
        spin->setValue(value);
    }
}

// The top-level artboard of that id in the document.
const Layer* root_artboard(const Document& document, std::optional<std::uint64_t> id) {
    // An empty id gives null, so once a caller has a non-null result it may dereference the id
    // too.
    if (!id) {
        return nullptr;
    }
    for (const Layer& layer : document.layers()) {
        if (layer.id() == *id) {
            // Only top-level layers are searched, and a match that is no artboard also gives null.
            // The pointer refers into the document's layers, so don't keep it across an edit.
            return layer.artboard() ? &layer : nullptr;
        }
    }
    return nullptr;
}

// The layer must be an artboard, as artboard() is dereferenced unchecked.
QRect artboard_rect(const Layer& board) {
    const Rect& b = board.artboard()->bounds;
    return QRect(b.x, b.y, b.width, b.height);
}

}  // namespace

void MainWindow::build_properties_artboard_panel(QWidget* parent, QVBoxLayout* layout) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("propertiesArtboardPanel"));
    // Stays hidden until sync_properties_artboard_panel() finds a selected top-level artboard.
    panel->hide();
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 2, 0, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    // Column 4 holds no widget; it takes up the spare width so that the boxes stay to the left.
    grid->setColumnStretch(4, 1);
    grid->addWidget(field_label(panel, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Artboard")), 0, 0, 1, 4);
    for (std::size_t i = 0; i < kBoxes.size(); ++i) {
        const ArtboardBox& box = kBoxes[i];
        auto* spin = new QSpinBox(panel);
        spin->setObjectName(QLatin1String(box.name));
        spin->setRange(box.minimum, 100000);
        spin->setSuffix(pixel_suffix());
        // Typing 250 reports one change when the entry is finished, not 2, 25 and 250 in turn,
        // each of which would edit the artboard.
        spin->setKeyboardTracking(false);
        bind_tooltip(spin, box.tip);
        apply_bound_translation(spin);
        configure_dialog_spinbox(spin, 84);
        // The callback may run after the box is gone; the QPointer is null by then.
        register_retranslation([guard = QPointer<QSpinBox>(spin)] {
            if (guard != nullptr) {
                guard->setSuffix(pixel_suffix());
            }
        });
        QLabel* label = field_label(panel, box.label);
        label->setBuddy(spin);
        // Two boxes to a row, each after its label: H has i = 3, so row 1 + 3 / 2 = 2 and column 3
        // % 2 * 2 = 2, with the box in column 3. Row 0 holds the heading and row 3 the background.
        const int row = 1 + static_cast<int>(i) / 2;
        const int column = static_cast<int>(i) % 2 * 2;
        grid->addWidget(label, row, column);
        grid->addWidget(spin, row, column + 1);
        // While scrubbing, a change is only previewed. Typed values and arrow steps are applied at
        // once, as is a scrub step for which no preview could be shown.
        connect(spin, &QSpinBox::valueChanged, this, [this, spin] {
            if (!spin_box_scrub_active(spin) || !preview_artboard_field_rect(true)) {
                apply_properties_artboard_rect();
            }
        });
        connect(spin, &QAbstractSpinBox::editingFinished, this, [this] {
            // Does nothing unless a preview is pending, so finishing a typed edit doesn't apply it
            // twice. The run is reset only after the commit, which still belongs to it.
            commit_artboard_field_preview();
            artboard_field_edit_run_ = {};
        });
    }
    auto* combo = new QComboBox(panel);
    combo->setObjectName(QStringLiteral("propertiesArtboardBackgroundCombo"));
    populate_artboard_background_combo(combo);
    QLabel* background = field_label(panel, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Background:"));
    background->setBuddy(combo);
    grid->addWidget(background, 3, 0);
    grid->addWidget(combo, 3, 1, 1, 3);
    // The activated signal comes only from a choice by the user, not from setCurrentIndex(), so
    // syncing the combo doesn't edit the document.
    connect(combo, &QComboBox::activated, this, [this, combo](int index) {
        if (OptionsBar* bar = options_bar_of(*this)) {
            bar->apply_artboard_background_option(combo->itemData(index).toString(), true);
        }
    });
    register_retranslation([guard = QPointer<QComboBox>(combo)] {
        if (guard != nullptr) {
            retranslate_artboard_background_combo(guard);
        }
    });
    layout->addWidget(panel);
    // Comes last, when the labels exist and have their buddies.
    install_scrub_labels_in(panel);
}

void MainWindow::sync_properties_artboard_panel() {
    auto* panel = find_named_descendant<QWidget*>(*this, QStringLiteral("propertiesArtboardPanel"));
    const std::optional<std::array<QSpinBox*, 4>> boxes = properties_boxes(*this);
    if (panel == nullptr || !boxes) {
        return;
    }
    const Layer* board = has_active_document() && active_canvas_ != nullptr
                             ? root_artboard(document(), active_canvas_->selected_root_artboard_id())
                             : nullptr;
    panel->setVisible(board != nullptr);
    if (board == nullptr) {
        return;
    }
    const QRect rect = artboard_rect(*board);
    const std::array<int, 4> values{rect.x(), rect.y(), rect.width(), rect.height()};
    for (std::size_t i = 0; i < values.size(); ++i) {
        set_quietly((*boxes)[i], values[i]);
    }
    if (auto* combo = find_named_descendant<QComboBox*>(*this, QStringLiteral("propertiesArtboardBackgroundCombo"))) {
        const ArtboardBackground kind = board->artboard()->background;
        // Black, transparent and other keep their own entry; every remaining kind is shown as
        // white.
        const QString key =
            artboard_background_key(kind == ArtboardBackground::black || kind == ArtboardBackground::transparent ||
                                            kind == ArtboardBackground::other
                                        ? kind
                                        : ArtboardBackground::white);
        // findData() gives -1 for a key that is not in the list; the first entry is shown then.
        const int index = std::max(combo->findData(key), 0);
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(index);
    }
}

void MainWindow::apply_properties_artboard_rect() {
    const std::optional<std::array<QSpinBox*, 4>> boxes = properties_boxes(*this);
    if (!has_active_document() || active_canvas_ == nullptr || !boxes) {
        return;
    }
    const std::optional<std::uint64_t> id = active_canvas_->selected_root_artboard_id();
    const Layer* board = root_artboard(document(), id);
    if (board == nullptr) {
        // The selection no longer names a top-level artboard, so the sync hides the panel.
        sync_properties_artboard_panel();
        return;
    }
    const QRect own = artboard_rect(*board);
    // Read before any sync, which would overwrite the entered values with those of the document.
    const QRect typed((*boxes)[0]->value(), (*boxes)[1]->value(), (*boxes)[2]->value(), (*boxes)[3]->value());
    // With an artboard at 0, 0 sized 100 x 80, typing X = 10 moves it by (10, 0). If W is 120 as
    // well, the size differs and the resize branch takes both changes. If nothing differs, neither
    // call is made and no edit results.
    if (typed.topLeft() != own.topLeft() && typed.size() == own.size()) {
        move_artboard(*id, typed.topLeft() - own.topLeft(), false, false, true);
    } else if (typed != own) {
        // The layers stay where they are, even when the position changed too.
        resize_artboard(*id, typed, true);
    }
    // The boxes then show what the document holds, whatever became of the typed values.
    sync_properties_artboard_panel();
}

// Shows the rectangle on the canvas and notes where it came from, without changing the document
// itself. False means nothing was previewed or noted, so the caller has to apply the value
// directly.
bool MainWindow::preview_artboard_field_rect(bool from_properties) {
    if (!has_active_document() || active_canvas_ == nullptr) {
        return false;
    }
    Document& target = document();
    std::optional<std::uint64_t> id;
    QRect rect;
    if (from_properties) {
        const std::optional<std::array<QSpinBox*, 4>> boxes = properties_boxes(*this);
        id = active_canvas_->selected_root_artboard_id();
        if (!boxes || root_artboard(target, id) == nullptr) {
            return false;
        }
        rect = QRect((*boxes)[0]->value(), (*boxes)[1]->value(), (*boxes)[2]->value(), (*boxes)[3]->value());
    } else {
        QSpinBox* width = named_spin(*this, "artboardWidthSpin");
        QSpinBox* height = named_spin(*this, "artboardHeightSpin");
        const std::optional<std::uint64_t> active = target.active_layer_id();
        const Layer* owner = active ? artboard_owning_layer(target, *active) : nullptr;
        if (width == nullptr || height == nullptr || owner == nullptr) {
            return false;
        }
        id = owner->id();
        // The options bar has boxes for the size only, so the top left corner comes from the
        // artboard as it stands.
        rect = QRect(artboard_rect(*owner).topLeft(), QSize(width->value(), height->value()));
    }
    active_canvas_->preview_artboard_rect(*id, rect);
    artboard_field_preview_source_ = from_properties ? kFromProperties : kFromOptionsBar;
    // Lets the commit notice that another document has become active since the preview.
    artboard_field_preview_session_ = session().id;
    return true;
}

void MainWindow::commit_artboard_field_preview() {
    // Read and cleared in one step, before anything is applied, so a further call, even one made
    // during the commit, finds nothing pending.
    const int source = std::exchange(artboard_field_preview_source_, 0);
    if (source == 0) {
        return;
    }
    if (active_canvas_ != nullptr) {
        active_canvas_->end_artboard_rect_preview();
    }
    OptionsBar* bar = options_bar_of(*this);
    // The boxes hold values meant for another document, or for one now closed. They are dropped
    // and both sets of controls reload from the current state. The session is only asked for when
    // a document is active.
    if (!has_active_document() || session().id != artboard_field_preview_session_) {
        if (bar != nullptr) {
            bar->sync_artboard_controls();
        }
        sync_properties_artboard_panel();
        return;
    }
    // No rectangle was stored with the preview; the final values are read again from the boxes
    // they were entered in.
    if (source == kFromProperties) {
        apply_properties_artboard_rect();
        return;
    }
    QSpinBox* width = named_spin(*this, "artboardWidthSpin");
    QSpinBox* height = named_spin(*this, "artboardHeightSpin");
    if (bar != nullptr && width != nullptr && height != nullptr) {
        bar->apply_artboard_size_option(QSize(width->value(), height->value()), true);
    }
}

}  // namespace velmor::ui
