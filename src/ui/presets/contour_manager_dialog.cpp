/*
 * Runs a modal dialog that lists built-in and stored contours in one tree and lets the user
 * create, draw, rename, copy, delete, load, save or pick them. A tree row carries an entry id or a
 * built-in key, and handlers look the selection up from it when they run. After changing the
 * library a handler calls rebuild with the id to select, which refills the tree and ends in
 * update_controls, where the name field, preview and buttons are matched to the selection. The
 * library's changed signal is not connected here, so a new handler that alters entries must call
 * rebuild itself. A picked curve leaves through result_.
 */
#include "ui/presets/contour_manager_dialog.h"

#include <QBrush>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/dialogs/dialog_utils.h"
#include "ui/presets/contour_dialogs.h"
#include "ui/presets/contour_graph_widget.h"
#include "ui/presets/contour_library.h"
#include "ui/presets/contour_picker.h"
#include "ui/presets/preset_manager_scaffold.h"
#include "ui/shell/localization.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Looks texts up in the translation context "QObject", so the catalog must hold this dialog's
// texts under that context.
QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

// A library row sets only the id role and a built-in row only the key role. The role that was not
// set reads back as an empty text, which is how the two kinds are told apart.
constexpr int kIdRole = Qt::UserRole;
constexpr int kKeyRole = Qt::UserRole + 1;

QString error_dialog_name() { return QStringLiteral("layerStyleContourErrorDialog"); }

// Return and Enter in the name field finish the rename and never reach a
// dialog button.
class NameFieldKeepsEnter final : public QObject {
public:
    // The field is also the parent, so the filter is deleted with it and needs no other owner.
    explicit NameFieldKeepsEnter(QLineEdit* field) : QObject(field), field_(field) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == field_ && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The field never sees the key once it is filtered, so its signal is sent by hand.
                // The connected rename runs to its end before the event is reported as handled.
                emit field_->editingFinished();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit* field_;
};

// Lives for one showing of the dialog. It holds the library by reference, so the library must
// outlive it, and it writes changes at once: closing the dialog undoes nothing.
class ContourManager {
public:
    ContourManager(QWidget* parent, ContourLibrary& library, bool offer_use)
        : dialog_(parent),
          scaffold_(dialog_, QStringLiteral("contourManagerDialog"), tr("Contour Manager")),
          library_(library),
          offer_use_(offer_use) {
        build();
    }

    std::optional<StyleContour> run(const QString& select_id, const QString& select_key) {
        // The tree is filled before the dialog opens, so the requested row is already selected and
        // the controls fit it when the user first sees them.
        rebuild(select_id, select_key);
        dialog_.resize(760, 480);
        // A curve is returned only if the dialog was accepted and use stored one; Close rejects
        // the dialog and gives no value.
        if (exec_dialog(dialog_) == QDialog::Accepted && result_) {
            return result_;
        }
        return std::nullopt;
    }

private:
    QPushButton* button(const QString& text, const char* name, const QString& tooltip = QString()) {
        auto* made = new QPushButton(text, &dialog_);
        made->setObjectName(QLatin1String(name));
        if (!tooltip.isEmpty()) {
            made->setToolTip(tooltip);
        }
        return made;
    }

    void build() {
        tree_ = new QTreeWidget(&dialog_);
        tree_->setObjectName(QStringLiteral("contourManagerTree"));
        tree_->setHeaderHidden(true);
        tree_->setColumnCount(2);
        // The last column would otherwise take the spare width. Here the name column stretches and
        // the "Built-in" column stays as wide as its text.
        tree_->header()->setStretchLastSection(false);
        tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        tree_->setRootIsDecorated(false);
        tree_->setSelectionMode(QAbstractItemView::SingleSelection);
        tree_->setIconSize(QSize(32, 24));
        scaffold_.add_tree(tree_, 280);

        auto* top = new QHBoxLayout;
        top->setSpacing(10);
        preview_ = new ContourGraphWidget(&dialog_);
        preview_->setObjectName(QStringLiteral("contourManagerPreview"));
        preview_->set_read_only(true);
        top->addWidget(preview_, 1);
        auto* buttons = new QVBoxLayout;
        buttons->setSpacing(6);
        new_button_ = button(tr("New Contour\u2026"), "contourManagerNewButton",
                             tr("Name a new contour, then draw it starting from a straight line"));
        edit_button_ = button(tr("Edit Curve\u2026"), "contourManagerEditButton", tr("Edit this contour's curve"));
        duplicate_button_ = button(tr("Duplicate"), "contourManagerDuplicateButton");
        delete_button_ = button(tr("Delete"), "contourManagerDeleteButton");
        load_button_ = button(tr("Load Contours\u2026"), "contourManagerLoadButton");
        save_button_ = button(tr("Save Contours\u2026"), "contourManagerSaveButton");
        buttons->addWidget(new_button_);
        buttons->addWidget(edit_button_);
        buttons->addWidget(duplicate_button_);
        buttons->addWidget(delete_button_);
        buttons->addSpacing(14);
        buttons->addWidget(load_button_);
        buttons->addWidget(save_button_);
        buttons->addStretch(1);
        top->addLayout(buttons);
        scaffold_.side_layout()->addLayout(top, 1);

        auto* form = new QFormLayout;
        name_edit_ = new QLineEdit(&dialog_);
        name_edit_->setObjectName(QStringLiteral("contourManagerNameEdit"));
        name_edit_->installEventFilter(new NameFieldKeepsEnter(name_edit_));
        form->addRow(tr("Name:"), name_edit_);
        scaffold_.side_layout()->addLayout(form);

        auto* bottom = new QHBoxLayout;
        bottom->setSpacing(10);
        note_ = new QLabel(tr("Built-in contour: it cannot be renamed, edited or deleted. Duplicate it to make a copy "
                              "you can edit."),
                           &dialog_);
        note_->setObjectName(QStringLiteral("contourManagerBuiltinNote"));
        note_->setWordWrap(true);
        // The ignored width keeps the long text from widening the dialog. The space is kept while
        // the note is hidden, so moving between built-in and own contours does not shift the
        // layout.
        QSizePolicy policy = note_->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        policy.setRetainSizeWhenHidden(true);
        note_->setSizePolicy(policy);
        bottom->addWidget(note_, 1);
        // Without the offer use_button_ stays null, so every later use of it is guarded by a test.
        if (offer_use_) {
            use_button_ = button(tr("Use Contour"), "contourManagerUseButton",
                                 tr("Use the selected contour in the picker this was opened from"));
            bottom->addWidget(use_button_, 0, Qt::AlignBottom);
        }
        auto* box = new QDialogButtonBox(QDialogButtonBox::Close, &dialog_);
        box->setObjectName(QStringLiteral("contourManagerButtons"));
        bottom->addWidget(box, 0, Qt::AlignBottom);
        scaffold_.side_layout()->addLayout(bottom);
        QObject::connect(box, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);
        // Must run after the last button is made, including the Close button inside the box. A
        // button added below this loop could become the default and react to Enter.
        for (QPushButton* push : dialog_.findChildren<QPushButton*>()) {
            push->setAutoDefault(false);
            push->setDefault(false);
        }

        scaffold_.connect_selection_changed([this] { update_controls(); });
        scaffold_.add_delete_plumbing(delete_button_, [this] { delete_selected(); });
        QObject::connect(new_button_, &QPushButton::clicked, &dialog_, [this] { new_contour(); });
        QObject::connect(edit_button_, &QPushButton::clicked, &dialog_, [this] { edit_curve(); });
        // A double click on a built-in row does nothing, because edit_curve returns when no
        // library entry is selected.
        QObject::connect(tree_, &QTreeWidget::itemDoubleClicked, &dialog_,
                         [this](QTreeWidgetItem*, int) { edit_curve(); });
        QObject::connect(duplicate_button_, &QPushButton::clicked, &dialog_, [this] { duplicate(); });
        QObject::connect(load_button_, &QPushButton::clicked, &dialog_, [this] { load(); });
        QObject::connect(save_button_, &QPushButton::clicked, &dialog_, [this] {
            static_cast<void>(
                save_contours_to_file(&dialog_, library_, QStringLiteral("contourManagerSaveFileDialog")));
        });
        // The signal also comes when the field loses focus, so rename often runs with text nobody
        // changed and has to accept that quietly.
        QObject::connect(name_edit_, &QLineEdit::editingFinished, &dialog_, [this] { rename(); });
        if (use_button_ != nullptr) {
            QObject::connect(use_button_, &QPushButton::clicked, &dialog_, [this] { use(); });
        }
    }

    // Qt can keep a current item that is not selected, so both are checked; such a row counts as
    // no selection.
    [[nodiscard]] QTreeWidgetItem* selected_item() const {
        QTreeWidgetItem* item = tree_->currentItem();
        return item != nullptr && item->isSelected() ? item : nullptr;
    }

    // The pointer leads into the library's own list and is good only until the library changes.
    // Handlers that change it copy the id first. Gives null for a built-in row, which has no id.
    [[nodiscard]] const ContourLibraryEntry* selected_entry() const {
        const QTreeWidgetItem* item = selected_item();
        if (item == nullptr) {
            return nullptr;
        }
        const QString id = item->data(0, kIdRole).toString();
        if (id.isEmpty()) {
            return nullptr;
        }
        const auto& entries = library_.entries();
        const auto found =
            std::find_if(entries.begin(), entries.end(), [&](const ContourLibraryEntry& e) { return e.id == id; });
        return found != entries.end() ? &*found : nullptr;
    }

    // Gives null for a library row, so at most one of the two lookups finds something for a
    // selection.
    [[nodiscard]] const ContourPreset* selected_builtin() const {
        if (selected_entry() != nullptr) {
            return nullptr;
        }
        const QTreeWidgetItem* item = selected_item();
        const QString key = item != nullptr ? item->data(0, kKeyRole).toString() : QString();
        return key.isEmpty() ? nullptr : find_builtin_contour_preset(key.toStdString());
    }

    // The tree shows the translated text as it is, but here the isolates are removed, since this
    // form goes into the name field and into the names of copies.
    static QString builtin_name(const ContourPreset& preset) {
        return without_direction_isolates(translate_data_text(preset.name));
    }

    // An id takes precedence over a key, which is looked at only when the id is empty. If neither
    // finds a row, for instance because the entry was deleted, the first row is selected.
    void rebuild(const QString& select_id, const QString& select_key) {
        QTreeWidgetItem* chosen = nullptr;
        {
            // Clearing and refilling would report selection changes while the tree is half built.
            // The inner scope ends the block before the controls are updated.
            const QSignalBlocker blocker(tree_);
            tree_->clear();
            const QBrush dimmed(theme().text_secondary);
            for (const ContourPreset& preset : builtin_contour_presets()) {
                auto* item = new QTreeWidgetItem(tree_);
                item->setText(0, translate_data_text(preset.name));
                item->setIcon(0, contour_preset_icon(preset.contour));
                const QString key = QString::fromLatin1(preset.id);
                item->setData(0, kKeyRole, key);
                item->setText(1, tr("Built-in"));
                item->setForeground(1, dimmed);
                if (select_id.isEmpty() && !select_key.isEmpty() && key == select_key && chosen == nullptr) {
                    chosen = item;
                }
            }
            for (const ContourLibraryEntry& entry : library_.entries()) {
                auto* item = new QTreeWidgetItem(tree_);
                item->setText(0, entry.name);
                item->setIcon(0, contour_preset_icon(entry.contour));
                item->setData(0, kIdRole, entry.id);
                if (!select_id.isEmpty() && entry.id == select_id && chosen == nullptr) {
                    chosen = item;
                }
            }
            // The first row is a built-in contour whenever there are any, because they are added
            // before the library's entries.
            if (chosen == nullptr) {
                chosen = tree_->topLevelItem(0);
            }
            if (chosen != nullptr) {
                tree_->setCurrentItem(chosen);
                tree_->scrollToItem(chosen);
            }
        }
        // The selection was set with signals blocked, so this call has to do what the selection
        // handler would have done.
        update_controls();
    }

    // Also puts the stored name back into the field, dropping typed text that was not saved;
    // rename relies on this.
    void update_controls() {
        const ContourLibraryEntry* entry = selected_entry();
        const ContourPreset* builtin = entry == nullptr ? selected_builtin() : nullptr;
        note_->setVisible(builtin != nullptr);
        name_edit_->setEnabled(entry != nullptr);
        edit_button_->setEnabled(entry != nullptr);
        delete_button_->setEnabled(entry != nullptr);
        duplicate_button_->setEnabled(entry != nullptr || builtin != nullptr);
        if (use_button_ != nullptr) {
            use_button_->setEnabled(entry != nullptr || builtin != nullptr);
        }
        // Saving depends on the library holding anything at all, not on the selected row.
        save_button_->setEnabled(!library_.entries().empty());
        const QSignalBlocker blocker(name_edit_);
        if (entry != nullptr) {
            name_edit_->setText(entry->name);
            preview_->set_contour(entry->contour);
        } else if (builtin != nullptr) {
            name_edit_->setText(builtin_name(*builtin));
            preview_->set_contour(builtin->contour);
        } else {
            name_edit_->clear();
            preview_->set_contour(StyleContour{"Linear", {}});
        }
    }

    void storage_failure(const QString& title, const QString& text) {
        show_critical_message(&dialog_, title, text, error_dialog_name());
    }

    // The name and the curve are both asked for before anything is stored, so cancelling either
    // dialog leaves the library untouched.
    void new_contour() {
        const std::optional<QString> name = request_contour_name(
            &dialog_, tr("New Contour"),
            without_direction_isolates(tr("Contour %1").arg(static_cast<qulonglong>(library_.entries().size() + 1))));
        if (!name) {
            return;
        }
        // No library and no id target are passed here, unlike in edit_curve; the new entry is made
        // below from the returned curve.
        const std::optional<StyleContour> curve =
            request_contour_edit(&dialog_, straight_line_contour(), {}, nullptr, nullptr,
                                 tr("New Contour: %1").arg(*name));
        if (!curve) {
            return;
        }
        const QString id = library_.add_contour(*name, *curve);
        if (id.isEmpty()) {
            storage_failure(tr("New Contour"), tr("Could not save the contour."));
            return;
        }
        rebuild(id, QString());
    }

    void edit_curve() {
        const ContourLibraryEntry* entry = selected_entry();
        if (entry == nullptr) {
            return;
        }
        // Id and curve are copied because the edit dialog receives the library itself. An entry
        // added there can move the list, and the pointer would then be stale.
        const QString id = entry->id;
        const StyleContour before = entry->contour;
        QString new_id;
        const std::optional<StyleContour> edited =
            request_contour_edit(&dialog_, before, {}, &library_, &new_id, QString());
        // A filled new_id names the entry to show instead, and the one the edit started from is
        // not overwritten.
        if (edited && !new_id.isEmpty()) {
            rebuild(new_id, QString());
            return;
        }
        // The conditions run in this order so that an unchanged shape causes no write, and the
        // message appears only when a write was tried and failed.
        if (edited && !style_contours_same_shape(*edited, before) && !library_.set_contour_curve(id, *edited)) {
            storage_failure(tr("Contour Manager"), tr("Could not save the contour."));
        }
        // Runs after a cancel and after a failure as well, so the tree again shows what the
        // library holds.
        rebuild(id, QString());
    }

    void duplicate() {
        QString name;
        StyleContour contour;
        // Name and curve are copied, so the library can grow below without harm to them. This is
        // also how a built-in contour becomes an editable entry.
        if (const ContourLibraryEntry* entry = selected_entry()) {
            name = entry->name;
            contour = entry->contour;
        } else if (const ContourPreset* builtin = selected_builtin()) {
            name = builtin_name(*builtin);
            contour = builtin->contour;
        } else {
            return;
        }
        // Compares with library entries only; names of built-in contours do not count as taken.
        const auto taken = [this](const QString& candidate) {
            const auto& entries = library_.entries();
            return std::any_of(entries.begin(), entries.end(),
                               [&](const ContourLibraryEntry& e) { return e.name == candidate; });
        };
        QString copy = without_direction_isolates(tr("%1 copy").arg(name));
        // With "Wave" and "Wave copy" present, duplicating "Wave" finds the first candidate taken
        // and settles on "Wave copy 2". Numbering starts at 2 because the copy without a number is
        // the first.
        for (int counter = 2; taken(copy); ++counter) {
            copy = without_direction_isolates(tr("%1 copy %2").arg(name).arg(counter));
        }
        const QString id = library_.add_contour(copy, contour);
        if (id.isEmpty()) {
            storage_failure(tr("Contour Manager"), tr("Could not save the contour."));
            return;
        }
        rebuild(id, QString());
        // Comes after rebuild, which enables the field: when a built-in was duplicated it was
        // disabled until then and could not take the focus. The selected text lets the user type a
        // new name straight away.
        name_edit_->setFocus(Qt::OtherFocusReason);
        name_edit_->selectAll();
    }

    void delete_selected() {
        const ContourLibraryEntry* entry = selected_entry();
        if (entry == nullptr) {
            return;
        }
        // The id is kept by value, since the pointer does not survive the removal.
        const QString id = entry->id;
        if (show_plain_contour_message(&dialog_, QMessageBox::Warning, tr("Delete Contour"),
                                       tr("Delete contour \"%1\"?").arg(entry->name),
                                       QStringLiteral("contourManagerDeleteMessageBox"),
                                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            return;
        }
        const auto& entries = library_.entries();
        const auto at = static_cast<std::size_t>(
            std::find_if(entries.begin(), entries.end(), [&](const ContourLibraryEntry& e) { return e.id == id; }) -
            entries.begin());
        // The neighbour is chosen before the removal, while the index still fits. Of three
        // entries, deleting index 1 selects index 2, and deleting index 2 selects index 1. When
        // the only entry goes, next stays empty and rebuild selects the first row.
        QString next;
        if (at + 1 < entries.size()) {
            next = entries[at + 1].id;
        } else if (at > 0 && at < entries.size()) {
            next = entries[at - 1].id;
        }
        static_cast<void>(library_.remove_contour(id));
        rebuild(next, QString());
    }

    void rename() {
        const ContourLibraryEntry* entry = selected_entry();
        const QString text = without_direction_isolates(name_edit_->text()).trimmed();
        // An empty or unchanged name is not an error: the stored name is shown again and nothing
        // is written.
        if (entry == nullptr || text.isEmpty() || text == entry->name) {
            update_controls();
            return;
        }
        const QString id = entry->id;
        if (!library_.rename_contour(id, text)) {
            storage_failure(tr("Rename Contour"), tr("Could not rename the contour."));
        }
        // A rename can move the entry in the list, so it is found again by id. After a failure the
        // same call brings the old name back.
        rebuild(id, QString());
    }

    void load() {
        const QList<QString> ids =
            load_contours_from_file(&dialog_, library_, QStringLiteral("contourManagerLoadFileDialog"));
        if (!ids.isEmpty()) {
            rebuild(ids.front(), QString());
            return;
        }
        // With no ids to show, the present selection is read from the tree before rebuild clears
        // it. At most one of the two texts is filled, so a built-in row is found again by its key.
        const QTreeWidgetItem* item = selected_item();
        rebuild(item != nullptr ? item->data(0, kIdRole).toString() : QString(),
                item != nullptr ? item->data(0, kKeyRole).toString() : QString());
    }

    // Works for both kinds of row. The curve is copied into result_ before the dialog is accepted,
    // because run reads it as soon as the dialog closes.
    void use() {
        if (const ContourLibraryEntry* entry = selected_entry()) {
            result_ = entry->contour;
        } else if (const ContourPreset* builtin = selected_builtin()) {
            result_ = builtin->contour;
        } else {
            return;
        }
        dialog_.accept();
    }

    // Must stay ahead of scaffold_: members are built in this order and destroyed in reverse, and
    // scaffold_ is constructed with this dialog.
    QDialog dialog_;
    PresetManagerScaffold scaffold_;
    ContourLibrary& library_;
    bool offer_use_;
    std::optional<StyleContour> result_;
    // These pointers own nothing; the widgets are children of dialog_ and are deleted with it.
    QTreeWidget* tree_ = nullptr;
    ContourGraphWidget* preview_ = nullptr;
    QLineEdit* name_edit_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* new_button_ = nullptr;
    QPushButton* edit_button_ = nullptr;
    QPushButton* duplicate_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QPushButton* load_button_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* use_button_ = nullptr;
};

}  // namespace

// Blocks until the dialog closes. Without offer_use there is no button that stores a curve, so the
// result is then empty, while changes made to the library remain.
std::optional<StyleContour> request_contour_manager(QWidget* parent, ContourLibrary& library,
                                                    const QString& select_id, const QString& select_key,
                                                    bool offer_use) {
    ContourManager manager(parent, library, offer_use);
    return manager.run(select_id, select_key);
}

}  // namespace velmor::ui
