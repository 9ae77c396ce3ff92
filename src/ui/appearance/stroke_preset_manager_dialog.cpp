/*
 * Runs the modal dialog that lists built-in and saved stroke presets and returns the one the user
 * chose. The tree shows the built-in rows first and the saved presets after them, and the row
 * number is what ties a tree item to its preset. An edit changes the list in memory, stores it at
 * once and then calls rebuild, which refills the tree and ends in refresh to update the side
 * panel. Changes therefore remain when the dialog is closed without a choice; just the answer
 * stays empty then. Controls are filled with their signals blocked, because their signals are what
 * triggers edits.
 */
#include "ui/appearance/stroke_preset_manager_dialog.h"

#include <QBrush>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "ui/appearance/stroke_preset_descriptions.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/presets/preset_manager_scaffold.h"
#include "ui/shell/localization.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// This context differs from the one for the preset descriptions, so equal words such as "Round"
// are looked up separately here.
QString tr(const char* text, const char* disambiguation = nullptr) {
    return QCoreApplication::translate("velmor::ui::StrokePresetManager", text, disambiguation);
}

// Boundary between the two kinds of rows: 0 to 7 are built in, row 8 is the first saved preset. It
// must equal the number of presets in stroke_dash_presets_in_menu_order, which is indexed by row
// without a further check.
constexpr int kBuiltinRows = 8;

// The numbers are the ones the caps combo stores as item data, so a built-in's label and a saved
// preset's combo use the same words.
QString cap_word(VectorStrokeCap cap) {
    switch (static_cast<int>(cap)) {
        case 1:
            return tr("Round");
        case 2:
            return tr("Square", "stroke cap");
        default:
            return tr("Butt");
    }
}

// Here 1 is round and 2 is bevel, matching the item data of the corners combo.
QString join_word(VectorStrokeJoin join) {
    switch (static_cast<int>(join)) {
        case 1:
            return tr("Round");
        case 2:
            return tr("Bevel");
        default:
            return tr("Miter");
    }
}

// An info label and the control that edits the same value, one shown at a time.
struct FormRow {
    // Shown for built-in presets and when nothing is selected.
    QLabel* info = nullptr;
    // Shown for saved presets. It may be a container, so that hiding it also hides the unit label
    // beside the field.
    QWidget* editor = nullptr;
};

// Holds the state of one dialog run. The signal handlers capture this, so the object must stay in
// place from build until the dialog is gone.
class StrokePresetManager {
public:
    explicit StrokePresetManager(QWidget* parent)
        : dialog_(parent), scaffold_(dialog_, QStringLiteral("strokePresetManagerDialog"), tr("Stroke Presets")) {
        // Loaded once; afterwards saved_ is the working copy that edits change and write back.
        saved_ = load_stroke_style_presets();
        build();
    }

    // Selects the preset with the current name or, failing that, the first saved preset, or the
    // first built-in when none is saved. Built-in rows are searched first, so a built-in wins over
    // a saved preset of the same name.
    StrokePresetChoice run(const QString& current_name) {
        int start = saved_.empty() ? 0 : kBuiltinRows;
        if (!current_name.isEmpty()) {
            for (int row = 0; row < row_count(); ++row) {
                if (preset_of(row).name == current_name) {
                    start = row;
                    break;
                }
            }
        }
        rebuild(start);
        dialog_.resize(800, 500);
        // Blocks until the dialog closes. answer_ is filled by use() alone, so closing in another
        // way returns it empty.
        exec_dialog(dialog_);
        return answer_;
    }

private:
    [[nodiscard]] static std::span<const StrokeDashPreset> builtins() { return stroke_dash_presets_in_menu_order(); }
    [[nodiscard]] int row_count() const { return kBuiltinRows + static_cast<int>(saved_.size()); }
    // Returns a copy, so changing the result does not change the list; edits go through saved_.
    // Row 9 gives saved_[1]. The row must be in range, which callers ensure through valid_row or
    // row_count.
    [[nodiscard]] StrokeStylePreset preset_of(int row) const {
        return row < kBuiltinRows ? builtin_stroke_style_preset(builtins()[static_cast<std::size_t>(row)])
                                  : saved_[static_cast<std::size_t>(row - kBuiltinRows)];
    }

    // The current row when it is selected and exists, else -1.
    [[nodiscard]] int valid_row() const {
        QTreeWidgetItem* item = tree_->currentItem();
        // A tree can keep a current item that is no longer selected; treating that as no row keeps
        // actions away from something the user does not see highlighted.
        if (item == nullptr || !item->isSelected()) {
            return -1;
        }
        const int row = tree_->indexOfTopLevelItem(item);
        return row >= 0 && row < row_count() ? row : -1;
    }
    // Returns -1 both for no selection and for a built-in row, so one test protects all editing
    // actions. Row 7 gives -1, row 8 gives 0 and row 10 gives 2.
    [[nodiscard]] int saved_index() const {
        const int row = valid_row();
        return row >= kBuiltinRows ? row - kBuiltinRows : -1;
    }

    // Each value is stored as item data; refresh selects by that data and the edit handler reads
    // it back, so neither depends on the item order.
    QComboBox* combo(const char* name, const std::vector<std::pair<QString, int>>& items) {
        auto* box = new QComboBox(&dialog_);
        box->setObjectName(QLatin1String(name));
        for (const auto& [text, value] : items) {
            box->addItem(text, value);
        }
        return box;
    }

    QLabel* info_label(const char* name) {
        auto* label = new QLabel(&dialog_);
        label->setObjectName(QLatin1String(name));
        return label;
    }

    // Puts label and editor side by side in one form field. refresh shows one of them at a time,
    // so the field's caption stays in place when the selection changes kind.
    QWidget* row_widget(QLabel* info, QWidget* editor, int editor_stretch) {
        auto* widget = new QWidget(&dialog_);
        auto* layout = new QHBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(info);
        layout->addWidget(editor, editor_stretch);
        return widget;
    }

    // Creates the widgets and connects them but adds no rows. It must run before the first
    // rebuild, because refresh uses the widgets without null checks.
    void build() {
        tree_ = new QTreeWidget(&dialog_);
        tree_->setObjectName(QStringLiteral("strokePresetManagerTree"));
        tree_->setHeaderHidden(true);
        tree_->setColumnCount(3);
        // With this off, the spare width goes to the name column; otherwise the last column would
        // take it.
        tree_->header()->setStretchLastSection(false);
        tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        tree_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
        tree_->setRootIsDecorated(false);
        tree_->setSelectionMode(QAbstractItemView::SingleSelection);
        // Matches the 56 x 20 samples that rebuild draws, so the icons are not scaled down.
        tree_->setIconSize(QSize(56, 20));
        scaffold_.add_tree(tree_, 380);

        builtin_note_ = new QLabel(tr("Built-in preset: it can be used, but not renamed, moved or deleted. Duplicate "
                                      "it to make a copy you can edit."),
                                   &dialog_);
        builtin_note_->setObjectName(QStringLiteral("strokePresetManagerBuiltinNote"));
        builtin_note_->setWordWrap(true);
        empty_hint_ = new QLabel(tr("No saved stroke presets yet. In Shape Appearance, set up the stroke and click "
                                    "Save... beside Dashes."),
                                 &dialog_);
        empty_hint_->setObjectName(QStringLiteral("strokePresetManagerEmptyHint"));
        empty_hint_->setWordWrap(true);
        scaffold_.side_layout()->addWidget(builtin_note_);
        scaffold_.side_layout()->addWidget(empty_hint_);
        preview_ = new QLabel(&dialog_);
        preview_->setObjectName(QStringLiteral("strokePresetManagerPreview"));
        preview_->setMinimumSize(240, 110);
        preview_->setAlignment(Qt::AlignCenter);
        scaffold_.side_layout()->addWidget(preview_, 1);

        auto* form = new QFormLayout;
        name_edit_ = new QLineEdit(&dialog_);
        name_edit_->setObjectName(QStringLiteral("strokePresetManagerNameEdit"));
        form->addRow(tr("Name:"), name_edit_);

        align_.info = info_label("strokePresetManagerAlignLabel");
        // The numbers are the enum's integer values; the change handler casts them straight back
        // to VectorStrokeAlignment.
        align_combo_ =
            combo("strokePresetManagerAlignCombo", {{tr("Inside"), 0}, {tr("Center"), 1}, {tr("Outside"), 2}});
        align_.editor = align_combo_;
        form->addRow(tr("Align:"), row_widget(align_.info, align_combo_, 1));
        caps_.info = info_label("strokePresetManagerCapsLabel");
        caps_combo_ = combo("strokePresetManagerCapsCombo",
                            {{tr("Butt"), 0}, {tr("Round"), 1}, {tr("Square", "stroke cap"), 2}});
        caps_.editor = caps_combo_;
        form->addRow(tr("Caps:"), row_widget(caps_.info, caps_combo_, 1));
        corners_.info = info_label("strokePresetManagerCornersLabel");
        corners_combo_ =
            combo("strokePresetManagerCornersCombo", {{tr("Miter"), 0}, {tr("Round"), 1}, {tr("Bevel"), 2}});
        corners_.editor = corners_combo_;
        form->addRow(tr("Corners:"), row_widget(corners_.info, corners_combo_, 1));

        dashes_.info = info_label("strokePresetManagerDashesLabel");
        dash_edit_ = new QLineEdit(&dialog_);
        dash_edit_->setObjectName(QStringLiteral("strokePresetManagerDashesEdit"));
        dash_edit_->setPlaceholderText(stroke_dash_preset_label(StrokeDashPreset::solid));
        dash_edit_->setToolTip(tr("Dash and gap lengths in stroke widths, separated by spaces, for example 4 2 or "
                                  "6 2 1 2; leave it empty for a solid line"));
        auto* dash_row = new QWidget(&dialog_);
        auto* dash_layout = new QHBoxLayout(dash_row);
        dash_layout->setContentsMargins(0, 0, 0, 0);
        dash_layout->addWidget(dash_edit_, 1);
        dash_layout->addWidget(new QLabel(tr("x width"), dash_row));
        // The whole row is the editor, not just the line edit, so the "x width" label disappears
        // with it.
        dashes_.editor = dash_row;
        form->addRow(tr("Dashes:"), row_widget(dashes_.info, dash_row, 1));

        offset_.info = info_label("strokePresetManagerOffsetLabel");
        offset_spin_ = new QDoubleSpinBox(&dialog_);
        offset_spin_->setObjectName(QStringLiteral("strokePresetManagerOffsetSpin"));
        offset_spin_->setRange(-1000.0, 1000.0);
        offset_spin_->setDecimals(2);
        offset_spin_->setSingleStep(0.5);
        // Reports a typed value once entry is finished. With tracking on, each keystroke would
        // store the list and rebuild the tree.
        offset_spin_->setKeyboardTracking(false);
        offset_spin_->setToolTip(tr("Moves the dash pattern along the path, in stroke widths"));
        auto* offset_row = new QWidget(&dialog_);
        auto* offset_layout = new QHBoxLayout(offset_row);
        offset_layout->setContentsMargins(0, 0, 0, 0);
        offset_layout->addWidget(offset_spin_);
        offset_layout->addWidget(new QLabel(tr("x width"), offset_row));
        offset_layout->addStretch(1);
        offset_.editor = offset_row;
        form->addRow(tr("Dash offset:"), row_widget(offset_.info, offset_row, 1));
        scaffold_.side_layout()->addLayout(form);

        up_button_ = preset_manager_button(dialog_, tr("Move Up"), "strokePresetManagerUpButton", QString());
        down_button_ = preset_manager_button(dialog_, tr("Move Down"), "strokePresetManagerDownButton", QString());
        duplicate_button_ =
            preset_manager_button(dialog_, tr("Duplicate"), "strokePresetManagerDuplicateButton",
                                  tr("Copy the selected preset into a new saved preset you can rename and edit"));
        delete_button_ = preset_manager_button(dialog_, tr("Delete"), "strokePresetManagerDeleteButton",
                                               tr("Delete the selected preset (Del)"));
        scaffold_.add_action_row({up_button_, down_button_, duplicate_button_}, {delete_button_});
        use_button_ = scaffold_.add_dialog_buttons(tr("Use Preset"), QStringLiteral("strokePresetManagerUseButton"),
                                                   [this] { use(); });
        use_button_->setToolTip(tr("Use the preset for new shapes and the selected shape layers"));

        // A new selection leaves the rows themselves unchanged, so the side panel alone is
        // updated.
        scaffold_.connect_selection_changed([this] { refresh(); });
        scaffold_.add_delete_plumbing(delete_button_, [this] { delete_selected(); });
        // The clicked item is ignored: use() reads the selected row itself. Built-in presets can
        // be chosen this way too.
        QObject::connect(tree_, &QTreeWidget::itemDoubleClicked, &dialog_, [this](QTreeWidgetItem*, int) { use(); });
        // editingFinished also comes when the field merely loses focus, so rename has to cope with
        // an unchanged name.
        QObject::connect(name_edit_, &QLineEdit::editingFinished, &dialog_, [this] { rename(); });
        // Connects a combo to one member of the preset through a pointer to member, so three enum
        // fields of different types share one handler.
        const auto combo_edit = [this](QComboBox* box, auto field) {
            QObject::connect(box, &QComboBox::currentIndexChanged, &dialog_, [this, box, field](int) {
                edit_saved([box, field](StrokeStylePreset& preset) {
                    // preset.*field is an lvalue, so decltype gives a reference type; the
                    // reference is removed to get the enum to cast to.
                    preset.*field = static_cast<std::remove_reference_t<decltype(preset.*field)>>(
                        box->currentData().toInt());
                });
            });
        };
        combo_edit(align_combo_, &StrokeStylePreset::alignment);
        combo_edit(caps_combo_, &StrokeStylePreset::cap);
        combo_edit(corners_combo_, &StrokeStylePreset::join);
        QObject::connect(offset_spin_, &QDoubleSpinBox::valueChanged, &dialog_, [this](double value) {
            edit_saved([value](StrokeStylePreset& preset) {
                // A solid line keeps offset 0, the same rule dashes_edited applies when the dashes
                // are cleared.
                preset.dash_offset = preset.dashes.empty() ? 0.0 : value;
            });
        });
        QObject::connect(dash_edit_, &QLineEdit::editingFinished, &dialog_, [this] { dashes_edited(); });
        QObject::connect(up_button_, &QPushButton::clicked, &dialog_, [this] { move_by(-1); });
        QObject::connect(down_button_, &QPushButton::clicked, &dialog_, [this] { move_by(1); });
        QObject::connect(duplicate_button_, &QPushButton::clicked, &dialog_, [this] { duplicate(); });
    }

    // Refills the tree from the built-in presets and saved_, then selects the given row; a row out
    // of range selects nothing. Callers change saved_ first and pass the row where the affected
    // preset now stands.
    void rebuild(int row) {
        {
            // Clearing and selecting would otherwise emit tree signals while the list is half
            // filled. The block ends with this scope, and refresh then runs once on the finished
            // tree.
            const QSignalBlocker blocker(tree_);
            tree_->clear();
            const QBrush dimmed(theme().text_secondary);
            for (int index = 0; index < row_count(); ++index) {
                const StrokeStylePreset preset = preset_of(index);
                // Constructing the item with the tree as parent appends it at top level, so its
                // index equals the row number that valid_row reads back.
                auto* item = new QTreeWidgetItem(tree_);
                item->setText(0, preset.name);
                item->setIcon(0, QIcon(stroke_style_preset_sample(preset, 56, 20, 3.0)));
                item->setToolTip(0, stroke_style_preset_summary(preset));
                item->setText(1, stroke_style_preset_dash_values(preset));
                item->setForeground(1, dimmed);
                if (index < kBuiltinRows) {
                    item->setText(2, tr("Built-in"));
                    item->setForeground(2, dimmed);
                }
            }
            if (row >= 0 && row < tree_->topLevelItemCount()) {
                tree_->setCurrentItem(tree_->topLevelItem(row));
            }
        }
        refresh();
    }

    // Brings the side panel and the buttons in line with the selected row and saved_. It changes
    // no preset, so it also serves to discard rejected input by showing the stored values again.
    void refresh() {
        const int row = valid_row();
        const bool valid = row >= 0;
        const int e = saved_index();
        const auto saved_count = static_cast<int>(saved_.size());
        builtin_note_->setVisible(valid && row < kBuiltinRows);
        empty_hint_->setVisible(saved_.empty());
        // With a saved preset the editors are visible, in the other cases the labels, so built-in
        // values cannot be edited.
        for (const FormRow* form_row : {&align_, &caps_, &corners_, &dashes_, &offset_}) {
            form_row->info->setVisible(e < 0);
            form_row->editor->setVisible(e >= 0);
        }
        name_edit_->setEnabled(e >= 0);
        delete_button_->setEnabled(e >= 0);
        // The first saved preset cannot move up into the built-in rows and the last one cannot
        // move down. With three saved presets, index 0 can go down, 1 both ways and 2 up.
        up_button_->setEnabled(e > 0);
        down_button_->setEnabled(e >= 0 && e + 1 < saved_count);
        duplicate_button_->setEnabled(valid);
        use_button_->setEnabled(valid);
        const QSignalBlocker name_block(name_edit_);
        // Without a selection the name, the labels and the picture are emptied, so nothing of the
        // previously selected preset stays on display.
        if (!valid) {
            name_edit_->clear();
            for (const FormRow* form_row : {&align_, &caps_, &corners_, &dashes_, &offset_}) {
                form_row->info->clear();
            }
            preview_->setPixmap(QPixmap());
            return;
        }
        const StrokeStylePreset preset = preset_of(row);
        name_edit_->setText(preset.name);
        dashes_.info->setText(stroke_style_preset_dash_text(preset));
        if (row < kBuiltinRows) {
            const StrokeDashPreset dash = builtins()[static_cast<std::size_t>(row)];
            // A built-in preset has no alignment or offset of its own to show, so both read
            // "Unchanged".
            align_.info->setText(tr("Unchanged"));
            offset_.info->setText(tr("Unchanged"));
            // The cap is named when this dash preset prescribes one; otherwise the cap held in the
            // preset is not presented as part of it. Corners follow the same rule.
            caps_.info->setText(stroke_dash_preset_cap(dash) ? cap_word(preset.cap) : tr("Unchanged"));
            corners_.info->setText(stroke_dash_preset_join(dash) ? join_word(preset.join) : tr("Unchanged"));
        } else {
            // Without these blockers, filling a combo or the offset box would run edit_saved,
            // which stores the list and rebuilds the tree, which calls refresh again.
            const QSignalBlocker align_block(align_combo_);
            const QSignalBlocker caps_block(caps_combo_);
            const QSignalBlocker corners_block(corners_combo_);
            const QSignalBlocker dash_block(dash_edit_);
            const QSignalBlocker offset_block(offset_spin_);
            // A value without a matching item gives index -1: the combo shows no choice and the
            // stored value stays as it is.
            align_combo_->setCurrentIndex(align_combo_->findData(static_cast<int>(preset.alignment)));
            caps_combo_->setCurrentIndex(caps_combo_->findData(static_cast<int>(preset.cap)));
            corners_combo_->setCurrentIndex(corners_combo_->findData(static_cast<int>(preset.join)));
            dash_edit_->setText(dash_pattern_text(preset.dashes));
            // The text now mirrors the preset, so leaving the field without typing is not taken
            // for an edit by dashes_edited.
            dash_edit_->setModified(false);
            offset_spin_->setValue(preset.dash_offset);
            // The offset moves a dash pattern, so the box is disabled when there is none.
            offset_spin_->setEnabled(!preset.dashes.empty());
        }
        preview_->setPixmap(stroke_style_preset_sample(preset, 220, 96, 9.0));
    }

    // Common path of the field edits: apply the change to the selected saved preset, store the
    // list, then rebuild with the same row selected. The full rebuild is needed because the row's
    // name, icon, tool tip and dash text all derive from the preset. Does nothing for a built-in
    // row or without a selection.
    template <typename Change>
    void edit_saved(Change change) {
        const int e = saved_index();
        if (e < 0) {
            return;
        }
        change(saved_[static_cast<std::size_t>(e)]);
        save_stroke_style_presets(saved_);
        rebuild(kBuiltinRows + e);
    }

    void dashes_edited() {
        // editingFinished also fires on loss of focus; the modified flag tells real typing from
        // merely passing through the field.
        if (saved_index() < 0 || !dash_edit_->isModified()) {
            return;
        }
        // Cleared before the text is handled, so another editingFinished for the same text is
        // ignored.
        dash_edit_->setModified(false);
        const QString text = dash_edit_->text().trimmed();
        if (text.isEmpty()) {
            // Empty text means a solid line, and the offset goes back to 0 with the dashes.
            edit_saved([](StrokeStylePreset& preset) {
                preset.dashes.clear();
                preset.dash_offset = 0.0;
            });
            return;
        }
        if (const std::optional<std::vector<double>> dashes = parse_dash_pattern_text(text)) {
            // Replaces the dashes but keeps the offset, which still applies to the new pattern.
            edit_saved([&dashes](StrokeStylePreset& preset) { preset.dashes = *dashes; });
            return;
        }
        // The text could not be parsed, so the stored dashes are shown again and nothing is saved.
        refresh();
    }

    void rename() {
        const int e = saved_index();
        // Direction isolates and outer spaces are removed before comparing, so invisible
        // characters cannot make two names look equal yet count as different.
        const QString name = without_direction_isolates(name_edit_->text()).trimmed();
        // The index is tested first, which protects the access to saved_ at the end of the
        // condition. For an empty or unchanged name, refresh puts the stored one back into the
        // field.
        if (e < 0 || name.isEmpty() || name == saved_[static_cast<std::size_t>(e)].name) {
            refresh();
            return;
        }
        // Names have to stay unique because run() finds the starting row by name. The preset's own
        // name cannot cause a match here; an unchanged name has already returned above.
        if (stroke_preset_name_is_builtin(name) ||
            std::any_of(saved_.begin(), saved_.end(), [&](const StrokeStylePreset& p) { return p.name == name; })) {
            show_warning_message(&dialog_, tr("Stroke Presets"),
                                 tr("A stroke preset named \"%1\" already exists.").arg(name), QMessageBox::Ok,
                                 QMessageBox::NoButton);
            refresh();
            return;
        }
        edit_saved([&name](StrokeStylePreset& preset) { preset.name = name; });
    }

    // Works for built-in rows too, which is how a built-in becomes an editable preset. The copy
    // goes to the end of the list, whatever row it came from.
    void duplicate() {
        const int row = valid_row();
        if (row < 0) {
            return;
        }
        StrokeStylePreset copy = preset_of(row);
        // The name is chosen before the copy joins saved_, so the copy is not compared with
        // itself.
        copy.name = stroke_preset_copy_name(copy.name, saved_);
        saved_.push_back(std::move(copy));
        save_stroke_style_presets(saved_);
        // row_count already includes the new entry: with three presets now saved, the last row is
        // 8 + 3 - 1 = 10.
        rebuild(row_count() - 1);
        name_edit_->setFocus(Qt::OtherFocusReason);
        // With the whole name selected, typing replaces the suggestion at once.
        name_edit_->selectAll();
    }

    void move_by(int step) {
        const int e = saved_index();
        const int t = e + step;
        // The source index needs its own test: with nothing selected e is -1, and a step of 1
        // would give the valid-looking target 0.
        if (e < 0 || t < 0 || t >= static_cast<int>(saved_.size())) {
            return;
        }
        std::swap(saved_[static_cast<std::size_t>(e)], saved_[static_cast<std::size_t>(t)]);
        save_stroke_style_presets(saved_);
        // Selects the target row, so the selection follows the moved preset and repeated clicks
        // carry it further.
        rebuild(kBuiltinRows + t);
    }

    void delete_selected() {
        const int e = saved_index();
        if (e < 0) {
            return;
        }
        QMessageBox box(QMessageBox::Question, tr("Delete Stroke Preset"),
                        tr("Delete stroke preset \"%1\"?").arg(saved_[static_cast<std::size_t>(e)].name),
                        QMessageBox::Yes | QMessageBox::No, &dialog_);
        box.setObjectName(QStringLiteral("strokePresetManagerDeleteMessageBox"));
        // Preset names are user text; as plain text, a name containing markup is shown literally.
        box.setTextFormat(Qt::PlainText);
        // Both the returned code and the clicked button must be Yes before anything is erased.
        if (exec_dialog(box) != QMessageBox::Yes || box.clickedButton() != box.button(QMessageBox::Yes)) {
            return;
        }
        saved_.erase(saved_.begin() + e);
        save_stroke_style_presets(saved_);
        const int count = static_cast<int>(saved_.size());
        // Selects the preset that moved into the gap, or the new last one. Deleting index 2 of
        // three leaves two, so min(2, 1) = 1 selects row 9. When none is left, the last built-in
        // row, 7, is selected.
        rebuild(count == 0 ? kBuiltinRows - 1 : kBuiltinRows + std::min(e, count - 1));
    }

    // Records the choice and closes the dialog, after which run() returns it. Without a selected
    // row the dialog stays open.
    void use() {
        const int row = valid_row();
        if (row < 0) {
            return;
        }
        if (row < kBuiltinRows) {
            // A built-in is returned as its enum value, not as a filled preset, so the caller can
            // tell it from a saved style.
            answer_.builtin = builtins()[static_cast<std::size_t>(row)];
        } else {
            // A full copy, so the answer outlives saved_ and this object.
            answer_.saved = saved_[static_cast<std::size_t>(row - kBuiltinRows)];
        }
        dialog_.accept();
    }

    // Declared before scaffold_, whose constructor receives it, and therefore destroyed after it.
    // As parent it also owns the widgets behind the raw pointers below.
    QDialog dialog_;
    PresetManagerScaffold scaffold_;
    // In row order: index i stands at tree row kBuiltinRows + i. Code that changes it has to store
    // it and rebuild, or the tree and the settings fall behind.
    std::vector<StrokeStylePreset> saved_;
    StrokePresetChoice answer_;
    QTreeWidget* tree_ = nullptr;
    QLabel* builtin_note_ = nullptr;
    QLabel* empty_hint_ = nullptr;
    QLabel* preview_ = nullptr;
    QLineEdit* name_edit_ = nullptr;
    QComboBox* align_combo_ = nullptr;
    QComboBox* caps_combo_ = nullptr;
    QComboBox* corners_combo_ = nullptr;
    QLineEdit* dash_edit_ = nullptr;
    QDoubleSpinBox* offset_spin_ = nullptr;
    FormRow align_;
    FormRow caps_;
    FormRow corners_;
    FormRow dashes_;
    FormRow offset_;
    QPushButton* up_button_ = nullptr;
    QPushButton* down_button_ = nullptr;
    QPushButton* duplicate_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QPushButton* use_button_ = nullptr;
};

}  // namespace

StrokePresetChoice request_stroke_preset_manager(QWidget* parent, const QString& current_name) {
    StrokePresetChoice answer;
    {
        StrokePresetManager manager(parent);
        answer = manager.run(current_name);
    }
    return answer;
}

}  // namespace velmor::ui
