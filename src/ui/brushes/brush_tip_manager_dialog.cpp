/*
 * Runs a modal dialog that edits a brush tip library in place: a tree of tips supplies the
 * selected ids, and a side column shows and changes the tips behind them. Control runs from a
 * widget signal to a handler, which reads the selection anew, calls the library and, where rows
 * may have changed, reloads the tree and refills the side column. The library is the only store,
 * so closing the dialog takes nothing back. Tips are addressed by id between calls, because entry
 * pointers belong to the library that the handlers are changing.
 */
#include "ui/brushes/brush_tip_manager_dialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ui/brushes/brush_tip_images.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/presets/preset_manager_scaffold.h"
#include "ui/presets/preset_tree_widget.h"
#include "ui/shell/localization.h"
#include "ui/shell/themed_style.h"

#include "ui/brushes/brush_dynamics_panel.h"
#include "ui/brushes/brush_stroke_preview.h"

namespace velmor::ui {

namespace {

// Looks texts up under the "QObject" context. The default of -1 stands for no count; a count from
// the caller fills %n and picks the plural form.
QString tr(const char* text, int n = -1) { return QCoreApplication::translate("QObject", text, nullptr, n); }

// Spacing as a whole percentage, halves away from zero, within the box's range.
[[nodiscard]] int spacing_percent(double spacing) {
    // For example 0.125 gives 12.5 and so 13, 0.001 rounds to 0 and is lifted to 1, and 25.0 gives
    // 2500 and is held at 1000.
    return std::clamp(static_cast<int>(std::lround(spacing * 100.0)), 1, 1000);
}

// Lives for one showing of the dialog. The widgets are children of dialog_, and the connected
// lambdas capture this, so neither may be used beyond the object's lifetime.
class BrushTipManager {
public:
    // The scaffold is built on dialog_, and build() needs both, so it runs in the body once every
    // member is set. The library is held by reference and must outlive the dialog; the callbacks
    // are moved into members and may be empty.
    BrushTipManager(QWidget* parent, BrushTipLibrary& library, std::function<QImage()> capture,
                    std::function<void(const QString&)> use_tip)
        : dialog_(parent),
          scaffold_(dialog_, QStringLiteral("brushTipManagerDialog"), tr("Brush Tips")),
          library_(library),
          capture_(std::move(capture)),
          use_tip_(std::move(use_tip)) {
        build();
    }

    // Blocks in exec_dialog() until the dialog closes. The side column is filled by hand after the
    // reload, so it is right for the first tip whether or not the reload reported a selection
    // change.
    void run(const QString& current_tip_id) {
        tree_->reload(current_tip_id);
        update_side_column();
        append_themed_style(dialog_, dialog_spinbox_button_style());
        dialog_.resize(820, 520);
        exec_dialog(dialog_);
    }

private:
    // Widgets are created first and connected last. That order keeps the starting value of the
    // spacing box from reaching set_spacing(), and means every widget update_side_column() touches
    // exists before a selection change can call it.
    void build() {
        tree_ = new PresetTreeWidget(&dialog_);
        tree_->setObjectName(QStringLiteral("brushTipManagerTree"));
        tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        tree_->setIconSize(QSize(40, 40));
        tree_->set_entry_row_height(46);
        tree_->set_reload_fallback(PresetTreeWidget::ReloadFallback::FirstEntryIfExpanded);
        tree_->set_folder_label_callback(
            [](const QString& folder, int count) { return tr("%1 (%2)").arg(folder).arg(count); });
        // Rows are pulled through a callback, so the tree shows what the library holds at the time
        // it asks and the dialog keeps no second list to hold in step.
        tree_->set_entries_callback([this] { return tree_entries(); });
        auto* filter = new QLineEdit(&dialog_);
        filter->setObjectName(QStringLiteral("brushTipManagerFilterEdit"));
        filter->setPlaceholderText(tr("Filter"));
        filter->setClearButtonEnabled(true);
        QObject::connect(filter, &QLineEdit::textChanged, &dialog_,
                         [this](const QString& text) { tree_->set_filter_text(text); });
        scaffold_.add_tree(tree_, 320, filter);

        QVBoxLayout* side = scaffold_.side_layout();
        preview_ = new BrushStrokePreview(&dialog_);
        side->addWidget(preview_);
        auto* form = new QFormLayout();
        name_edit_ = new QLineEdit(&dialog_);
        name_edit_->setObjectName(QStringLiteral("brushTipNameEdit"));
        form->addRow(tr("Name:"), name_edit_);
        folder_edit_ = new QLineEdit(&dialog_);
        folder_edit_->setObjectName(QStringLiteral("brushTipFolderEdit"));
        folder_edit_->setPlaceholderText(tr("No folder"));
        folder_edit_->setToolTip(tr("Folder for the selected brush tip(s); leave empty to remove them from folders"));
        form->addRow(tr("Folder:"), folder_edit_);
        spacing_spin_ = new QSpinBox(&dialog_);
        spacing_spin_->setObjectName(QStringLiteral("brushTipSpacingSpin"));
        // These limits match the clamp in spacing_percent(), so the box accepts each value that
        // function returns unchanged. Change both together.
        spacing_spin_->setRange(1, 1000);
        spacing_spin_->setSuffix(percent_suffix());
        spacing_spin_->setValue(25);
        spacing_spin_->setToolTip(tr("Distance between stamps as a percentage of the brush size"));
        spacing_spin_->setMinimumWidth(120);
        form->addRow(tr("Spacing:"), spacing_spin_);
        dynamics_button_ = preset_manager_button(
            dialog_, tr("Edit Dynamics…"), "brushTipManagerDynamicsButton",
            tr("Tip shape, dynamics, texture, dual brush, color, and effects for the selected brush tip"));
        form->addRow(tr("Dynamics:"), dynamics_button_);
        size_label_ = new QLabel(&dialog_);
        size_label_->setObjectName(QStringLiteral("brushTipSizeLabel"));
        form->addRow(tr("Size:"), size_label_);
        side->addLayout(form);

        auto* import = preset_manager_button(dialog_, tr("Import .abr…"), "brushTipManagerImportButton", QString());
        define_button_ = preset_manager_button(
            dialog_, tr("Define from Selection"), "brushTipManagerDefineButton",
            tr("Create a brush tip from the current selection (or the whole image): dark pixels paint, light pixels "
               "stay clear"));
        duplicate_button_ =
            preset_manager_button(dialog_, tr("Duplicate"), "brushTipManagerDuplicateButton", QString());
        delete_button_ = preset_manager_button(dialog_, tr("Delete"), "brushTipManagerDeleteButton",
                                               tr("Delete the selected brush tips or folders (Del)"));
        scaffold_.add_action_row({import, define_button_}, {duplicate_button_, delete_button_});
        auto* restore = preset_manager_button(dialog_, tr("Restore Default Brushes"), "brushTipManagerRestoreButton",
                                              tr("Bring back any deleted built-in brush tips"));
        auto* restore_row = new QHBoxLayout;
        restore_row->addWidget(restore);
        restore_row->addStretch(1);
        side->addLayout(restore_row);
        side->addStretch(1);
        use_button_ = scaffold_.add_dialog_buttons(tr("Use Brush"), QStringLiteral("brushTipManagerUseButton"),
                                                   [this] { use_selected(); });

        scaffold_.connect_selection_changed([this] { update_side_column(); });
        // Without a use_tip_ callback a double click does nothing and the dialog stays open,
        // whereas the Use Brush button closes it either way.
        tree_->set_entry_double_clicked_callback([this](const QString& id) {
            if (use_tip_) {
                use_tip_(id);
                dialog_.accept();
            }
        });
        scaffold_.add_delete_plumbing(delete_button_, [this] { delete_selected(); });
        // editingFinished comes on Return and also when the field loses focus, so rename() and
        // file_selected() can run with text nobody changed. Both refresh the tree only if the
        // library call returns true.
        QObject::connect(name_edit_, &QLineEdit::editingFinished, &dialog_, [this] { rename(); });
        QObject::connect(folder_edit_, &QLineEdit::editingFinished, &dialog_, [this] { file_selected(); });
        // valueChanged comes with each step of the box, so the library is written at each step,
        // not just at the end of an edit.
        QObject::connect(spacing_spin_, &QSpinBox::valueChanged, &dialog_, [this](int value) { set_spacing(value); });
        QObject::connect(dynamics_button_, &QPushButton::clicked, &dialog_, [this] { edit_dynamics(); });
        QObject::connect(import, &QPushButton::clicked, &dialog_, [this] { import_abr(); });
        QObject::connect(define_button_, &QPushButton::clicked, &dialog_, [this] { define_from_selection(); });
        QObject::connect(duplicate_button_, &QPushButton::clicked, &dialog_, [this] { duplicate(); });
        QObject::connect(restore, &QPushButton::clicked, &dialog_, [this] { restore_defaults(); });
        // Set once here, as it depends on the callback and not on the selection;
        // update_side_column() leaves this button alone.
        define_button_->setEnabled(static_cast<bool>(capture_));
    }

    // Gives one row per library entry, in library order. The folder is passed as a plain field and
    // the grouping is left to the tree. A tip of 48 by 32 pixels gets "(48×32)" after its name in
    // the tooltip, followed by the dynamics mark if it has any.
    [[nodiscard]] std::vector<PresetTreeEntry> tree_entries() const {
        std::vector<PresetTreeEntry> rows;
        rows.reserve(library_.entries().size());
        for (const BrushTipEntry& entry : library_.entries()) {
            QString tooltip =
                tr("%1 (%2×%3)").arg(entry.name).arg(entry.image_size.width()).arg(entry.image_size.height());
            if (brush_tip_entry_has_dynamics(entry)) {
                tooltip += tr(" • dynamics");
            }
            rows.push_back({entry.id, entry.name, QIcon(brush_tip_thumbnail_with_badge(entry)), tooltip, entry.folder});
        }
        return rows;
    }

    // Null when nothing is selected, when several tips are, and when the library no longer knows
    // the id, so callers need just one test. The pointer is borrowed from the library.
    [[nodiscard]] const BrushTipEntry* single_entry() const {
        const QStringList ids = tree_->selected_ids();
        return ids.size() == 1 ? library_.find_entry(ids.front()) : nullptr;
    }

    // The sample stroke shows the entry, or the default round stroke without one.
    void show_in_preview(const BrushTipEntry* entry) {
        if (entry == nullptr) {
            preview_->set_dynamics(BrushDynamics{}, 0.0, 100.0);
            preview_->set_tip(nullptr);
            return;
        }
        preview_->set_spacing(entry->spacing);
        preview_->set_dynamics(entry->dynamics, entry->base_angle, entry->base_roundness);
        // The entry holds only the description of a tip; its pixels are fetched from the library
        // by id.
        preview_->set_tip(library_.tip(entry->id));
    }

    // Touches the stroke settings alone and leaves the preview's tip and spacing as they are.
    // edit_dynamics() uses it to keep the sample behind its dialog in step with what it stores.
    void show_dynamics_in_preview(const BrushDynamics& dynamics, double angle, double roundness) {
        preview_->set_dynamics(dynamics, angle, roundness);
    }

    // Handles three cases: no selection empties the fields, one tip fills them all, and several
    // tips show a count with the first tip as the sample. It runs after each selection change and
    // each reload.
    void update_side_column() {
        const QStringList ids = tree_->selected_ids();
        const BrushTipEntry* single = single_entry();
        // Name, dynamics, duplicate and use work on exactly one known tip. Folder, spacing and
        // delete take any selection that is not empty, since their handlers work on the whole list
        // of ids.
        name_edit_->setEnabled(single != nullptr);
        dynamics_button_->setEnabled(single != nullptr);
        duplicate_button_->setEnabled(single != nullptr);
        use_button_->setEnabled(single != nullptr);
        folder_edit_->setEnabled(!ids.isEmpty());
        spacing_spin_->setEnabled(!ids.isEmpty());
        delete_button_->setEnabled(!ids.isEmpty());
        // Both blockers last until the function returns, so the fields send no signals while the
        // code fills them, whichever branch is taken.
        const QSignalBlocker name_blocker(name_edit_);
        const QSignalBlocker folder_blocker(folder_edit_);
        if (ids.isEmpty()) {
            name_edit_->clear();
            folder_edit_->clear();
            size_label_->clear();
            show_in_preview(nullptr);
            return;
        }
        if (single != nullptr) {
            name_edit_->setText(single->name);
            folder_edit_->setText(single->folder);
            {
                // Without this blocker setValue() would call set_spacing() and write the rounded
                // figure back just because a tip was selected: a stored 0.333 shows as 33 and
                // would become 0.33.
                const QSignalBlocker spacing_blocker(spacing_spin_);
                spacing_spin_->setValue(spacing_percent(single->spacing));
            }
            size_label_->setText(tr("%1 × %2 px").arg(single->image_size.width()).arg(single->image_size.height()));
            show_in_preview(single);
            return;
        }
        // Several tips are selected from here on. The name is emptied, as rename() takes one tip
        // only, and the first selected tip supplies the folder text and the sample stroke.
        const BrushTipEntry* first = library_.find_entry(ids.front());
        name_edit_->clear();
        folder_edit_->setText(first != nullptr ? first->folder : QString());
        size_label_->setText(tr("%n brush tip(s) selected", static_cast<int>(ids.size())));
        if (first != nullptr) {
            show_in_preview(first);
        }
    }

    // The collapsed folders are noted before the reload, while the old rows still exist. The side
    // column is then refilled from the library, so the fields show what was stored and not what
    // was typed.
    void refresh_selecting(const QString& id) {
        tree_->remember_collapsed_folders();
        tree_->reload(id);
        update_side_column();
    }

    // Does nothing unless exactly one known tip is selected and the name has something other than
    // spaces in it. A blank name is therefore ignored, not stored.
    void rename() {
        const QStringList ids = tree_->selected_ids();
        if (ids.size() != 1 || name_edit_->text().trimmed().isEmpty() || library_.find_entry(ids.front()) == nullptr) {
            return;
        }
        const QString id = ids.front();
        if (library_.rename_tip(id, name_edit_->text())) {
            refresh_selecting(id);
        }
    }

    // Moves each selected tip to the folder typed in the field; empty text takes them out of their
    // folders.
    void file_selected() {
        const QStringList ids = tree_->selected_ids();
        bool any = false;
        for (const QString& id : ids) {
            // The library call stands to the left of || so that it runs for each id. With "any ||
            // call" the loop would stop moving tips after the first success.
            any = library_.set_tip_folder(id, folder_edit_->text()) || any;
        }
        if (any) {
            // Just the first id is passed on to be selected again after the reload.
            refresh_selecting(ids.front());
        }
    }

    // Turns the percentage into a fraction of the brush size, 25 into 0.25, for each selected tip.
    // The tree is not reloaded, since its rows show no spacing, and so a selection of several tips
    // survives while the value is stepped.
    void set_spacing(int percent) {
        const QStringList ids = tree_->selected_ids();
        for (const QString& id : ids) {
            (void)library_.set_tip_spacing(id, percent / 100.0);
        }
        if (!ids.isEmpty()) {
            preview_->set_spacing(percent / 100.0);
        }
    }

    void edit_dynamics() {
        const BrushTipEntry* entry = single_entry();
        if (entry == nullptr) {
            return;
        }
        // Copied because entry points into the library, which store() changes while the editor is
        // open. After the panel is filled, only the id is used.
        const QString id = entry->id;
        QDialog editor(&dialog_);
        editor.setObjectName(QStringLiteral("brushTipManagerDynamicsDialog"));
        editor.setWindowTitle(tr("Brush Dynamics: %1").arg(entry->name));
        auto* layout = new QVBoxLayout(&editor);
        auto* panel = new BrushDynamicsPanel(&editor);
        panel->set_values(entry->dynamics, entry->base_angle, entry->base_roundness);
        panel->set_preview_tip(library_.tip(id), entry->spacing);
        layout->addWidget(panel);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &editor);
        // The Close button has the reject role, so this is what ends the editor. Rejecting
        // discards nothing here: edits are stored by the timer or by the check after
        // exec_dialog().
        QObject::connect(buttons, &QDialogButtonBox::rejected, &editor, &QDialog::reject);
        layout->addWidget(buttons);
        // Edits reach the library 200 ms after the last one, and at once when the dialog closes sooner.
        auto* store_timer = new QTimer(&editor);
        store_timer->setSingleShot(true);
        store_timer->setInterval(200);
        // Reads all values from the panel at the moment it runs, so one call covers any number of
        // edits before it. It serves both the timer and the final check below.
        const auto store = [this, panel, id] {
            const BrushDynamics dynamics = panel->dynamics();
            const double angle = panel->base_angle_degrees();
            const double roundness = panel->base_roundness();
            (void)library_.set_tip_dynamics(id, dynamics, angle, roundness);
            show_dynamics_in_preview(dynamics, angle, roundness);
        };
        QObject::connect(store_timer, &QTimer::timeout, &editor, store);
        // The overload without arguments restarts a running timer. Edits at 0, 100 and 180 ms thus
        // lead to one store, at 380 ms.
        QObject::connect(panel, &BrushDynamicsPanel::edited, store_timer, qOverload<>(&QTimer::start));
        exec_dialog(editor);
        // A timer still running means the last edit has not been stored. The panel can still be
        // read, as editor is a local that lives until this function returns.
        if (store_timer->isActive()) {
            store_timer->stop();
            store();
        }
        // Done once after the editor closes, so that the row's thumbnail badge and tooltip follow
        // the new dynamics.
        refresh_selecting(id);
    }

    void import_abr() {
        const QString path =
            get_abr_import_file_name(&dialog_, tr("Import Photoshop Brushes"), tr("Photoshop Brushes (*.abr)"),
                                     QStringLiteral("brushTipManagerImportFileDialog"));
        if (path.isEmpty()) {
            return;
        }
        // Counted before the import so that the summary can give the difference: 40 entries before
        // and 52 after make 12 imported tips.
        const int before = static_cast<int>(library_.entries().size());
        QString error;
        QList<QString> skipped;
        const QString id = library_.import_abr(path, error, skipped);
        // An empty id means the import failed, and error then holds the text to show. Otherwise
        // the id names the tip to select.
        if (id.isEmpty()) {
            (void)show_warning_message(&dialog_, tr("Import Brushes"), error, QMessageBox::Ok, QMessageBox::Ok,
                                       QStringLiteral("brushTipManagerImportMessageBox"));
            return;
        }
        refresh_selecting(id);
        // An import that skipped nothing ends without a message, as the refreshed tree already
        // shows the result. Otherwise the names skipped go into the box's details, one to a line.
        if (skipped.isEmpty()) {
            return;
        }
        QMessageBox box(QMessageBox::Information, tr("Import Brushes"),
                        abr_import_summary(static_cast<int>(library_.entries().size()) - before, skipped),
                        QMessageBox::Ok, &dialog_);
        box.setObjectName(QStringLiteral("brushTipManagerImportMessageBox"));
        box.setDetailedText(QStringList(skipped).join(QLatin1Char('\n')));
        exec_dialog(box);
    }

    void define_from_selection() {
        if (!capture_) {
            return;
        }
        const QImage image = capture_();
        if (image.isNull()) {
            show_information_message(&dialog_, tr("Define Brush Tip"),
                                     tr("There is no image content to define a brush from."),
                                     QStringLiteral("brushTipManagerDefineMessageBox"));
            return;
        }
        // Proposes a name from the number of entries, so with 12 tips the field starts as "Brush
        // 13". Direction isolates are taken out because the text is to become a stored name.
        const QString proposed =
            without_direction_isolates(tr("Brush %1").arg(static_cast<int>(library_.entries().size()) + 1));
        const std::optional<QString> name = request_text_input(
            &dialog_, QStringLiteral("brushTipManagerDefineNameDialog"), tr("Define Brush Tip"), tr("Name:"), proposed);
        // Cancelling gives no value, and a name of nothing but spaces is treated the same way: no
        // tip is made.
        if (!name || name->trimmed().isEmpty()) {
            return;
        }
        // A new tip starts with a spacing of 25 percent and in no folder. An empty id in return
        // means the library refused the image.
        const QString id = library_.add_tip(name->trimmed(), image, 0.25, QString());
        if (id.isEmpty()) {
            (void)show_warning_message(
                &dialog_, tr("Define Brush Tip"), tr("The selection is empty or too large to use as a brush tip."),
                QMessageBox::Ok, QMessageBox::Ok, QStringLiteral("brushTipManagerDefineMessageBox"));
            return;
        }
        refresh_selecting(id);
    }

    void duplicate() {
        const BrushTipEntry* entry = single_entry();
        // The shared pointer keeps the pixels alive while add_tip() changes the library. A missing
        // entry and a tip that could not be had both end as null here.
        const std::shared_ptr<const BrushTip> tip = entry != nullptr ? library_.tip(entry->id) : nullptr;
        if (tip == nullptr) {
            return;
        }
        // add_tip() takes an image, so the tip's coverage is turned back into one first. The copy
        // keeps the spacing and stays in the folder of the original.
        const QString id = library_.add_tip(without_direction_isolates(tr("%1 Copy").arg(entry->name)),
                                            coverage_image_from_brush_tip(*tip), entry->spacing, entry->folder);
        if (!id.isEmpty()) {
            refresh_selecting(id);
        }
    }

    void delete_selected() {
        const QStringList ids = tree_->selected_ids();
        if (ids.isEmpty()) {
            return;
        }
        QString question;
        if (ids.size() == 1) {
            const BrushTipEntry* entry = library_.find_entry(ids.front());
            // Falls back to the id when the entry is not found, so the question still says what is
            // to be deleted.
            question = tr("Delete brush tip \"%1\"?").arg(entry != nullptr ? entry->name : ids.front());
        } else {
            question = tr("Delete %n brush tip(s)?", static_cast<int>(ids.size()));
        }
        // Any answer other than Yes, including closing the box, leaves the library untouched.
        if (show_warning_message(&dialog_, tr("Delete Brush Tips"), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::NoButton,
                                 QStringLiteral("brushTipManagerDeleteQuestion")) != QMessageBox::Yes) {
            return;
        }
        tree_->remember_collapsed_folders();
        (void)library_.remove_tips(QList<QString>(ids.begin(), ids.end()));
        // The deleted ids cannot be selected again, so no id is given and the tree's reload
        // fallback decides.
        tree_->reload(QString());
        update_side_column();
    }

    // Works in two steps, first bringing back deleted default tips and then resetting defaults to
    // their factory settings. The two counts decide whether the tree needs a refresh and which
    // lines the message has: 2 restored and 0 reset give a single line.
    void restore_defaults() {
        const int restored = library_.restore_default_tips(0);
        const int reset = library_.reset_default_tips_to_factory();
        const QString title = tr("Restore Default Brushes");
        if (restored <= 0 && reset <= 0) {
            show_information_message(&dialog_, title,
                                     tr("All default brush tips are already present with factory settings."),
                                     QStringLiteral("brushTipManagerRestoreMessageBox"));
            return;
        }
        const QStringList ids = tree_->selected_ids();
        refresh_selecting(ids.isEmpty() ? QString() : ids.front());
        QStringList lines;
        if (restored > 0) {
            lines.append(tr("Restored %n default brush tip(s).", restored));
        }
        if (reset > 0) {
            lines.append(tr("Reset %n default brush tip(s) to factory settings.", reset));
        }
        show_information_message(&dialog_, title, lines.join(QLatin1Char('\n')),
                                 QStringLiteral("brushTipManagerRestoreMessageBox"));
    }

    // The callback runs before accept(), so the dialog is still open while the caller takes the
    // tip. The dialog closes even if there is no callback or not exactly one tip is selected.
    void use_selected() {
        const QStringList ids = tree_->selected_ids();
        if (ids.size() == 1 && use_tip_) {
            use_tip_(ids.front());
        }
        dialog_.accept();
    }

    // Declared first so that it is built before the scaffold that refers to it and destroyed after
    // it. It also owns the widgets pointed to below.
    QDialog dialog_;
    PresetManagerScaffold scaffold_;
    BrushTipLibrary& library_;
    std::function<QImage()> capture_;
    std::function<void(const QString&)> use_tip_;
    // Set in build() and owned by dialog_ through Qt's parent and child links, so none of these is
    // deleted by hand.
    PresetTreeWidget* tree_ = nullptr;
    BrushStrokePreview* preview_ = nullptr;
    QLineEdit* name_edit_ = nullptr;
    QLineEdit* folder_edit_ = nullptr;
    QSpinBox* spacing_spin_ = nullptr;
    QPushButton* dynamics_button_ = nullptr;
    QLabel* size_label_ = nullptr;
    QPushButton* define_button_ = nullptr;
    QPushButton* duplicate_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QPushButton* use_button_ = nullptr;
};

}  // namespace

// The manager is a local and run() blocks, so the library and parent need only last for this call.
// The callbacks are copied into the manager.
void request_brush_tip_manager(QWidget* parent, BrushTipLibrary& library, const QString& current_tip_id,
                               const std::function<QImage()>& capture,
                               const std::function<void(const QString&)>& use_tip) {
    BrushTipManager manager(parent, library, capture, use_tip);
    manager.run(current_tip_id);
}

}  // namespace velmor::ui
