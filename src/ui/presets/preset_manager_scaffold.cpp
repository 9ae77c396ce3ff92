/*
 * Lays out a modal preset dialog on a QDialog that the caller owns, and drives the progress window
 * of an import. `add_tree` has to run first, because it stores the list and creates the side
 * column that later rows, the restore button and the dialog buttons go into. The progress part
 * works through a callback handed to the importer: a call updates the window, decides whether to
 * show it, lets Qt handle a click on Cancel and reports whether to go on.
 */
#include "ui/presets/preset_manager_scaffold.h"

#include <algorithm>
#include <climits>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QProgressDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {

namespace {

// Files this large show the progress window at the first callback.
constexpr std::int64_t kLargeImportBytes = 8388607;
// Counted from construction but tested only in `advance`, so the window appears with the first
// callback at or after 400 ms, not at that very moment.
constexpr qint64 kShowAfterMs = 400;

// The Delete key in the list. The window's commands hold their keys as
// application shortcuts, so a shortcut of the list would be ambiguous with
// theirs and fire for neither: the list claims the key before shortcuts
// are matched.
class DeleteKeyFilter : public QObject {
public:
    DeleteKeyFilter(std::function<void()> action, QObject* parent) : QObject(parent), action_(std::move(action)) {}

protected:
    // Accepting the ShortcutOverride makes Qt deliver the key as an ordinary KeyPress instead of
    // matching shortcuts. The action waits for that second event, so one press does not run it
    // twice.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Delete)) {
                event->accept();
                if (event->type() == QEvent::KeyPress) {
                    action_();
                }
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

}  // namespace

QPushButton* preset_manager_button(QDialog& dialog, const QString& text, const char* object_name,
                                   const QString& tooltip) {
    auto* button = new QPushButton(text, &dialog);
    button->setObjectName(QLatin1String(object_name));
    // Push buttons inside a QDialog start as auto-default, so without this Enter could press one
    // of them.
    button->setAutoDefault(false);
    if (!tooltip.isEmpty()) {
        button->setToolTip(tooltip);
    }
    return button;
}

// The dialog must outlive the scaffold and have no layout yet, since Qt does not replace an
// existing one.
PresetManagerScaffold::PresetManagerScaffold(QDialog& dialog, const QString& object_name, const QString& title)
    : dialog_(dialog), root_layout_(new QHBoxLayout(&dialog)) {
    dialog.setObjectName(object_name);
    dialog.setWindowTitle(title);
    dialog.setModal(true);
}

void PresetManagerScaffold::add_tree(QWidget* tree, int minimum_width) {
    tree_ = tree;
    tree->setMinimumWidth(minimum_width);
    // Stretch 1 here against 2 for the side column: of 900 free pixels the list gets about 300,
    // unless its minimum width asks for more.
    root_layout_->addWidget(tree, 1);
    side_layout_ = new QVBoxLayout;
    root_layout_->addLayout(side_layout_, 2);
}

void PresetManagerScaffold::add_tree(QWidget* tree, int minimum_width, QWidget* header) {
    tree_ = tree;
    tree->setMinimumWidth(minimum_width);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Stretch 0 keeps the header at its own height, and the list takes the rest of the column.
    column->addWidget(header, 0);
    column->addWidget(tree, 1);
    root_layout_->addLayout(column, 1);
    side_layout_ = new QVBoxLayout;
    root_layout_->addLayout(side_layout_, 2);
}

// The row has no parent until it is added to a layout, so the caller has to place it, as
// `add_action_row` does.
QHBoxLayout* PresetManagerScaffold::button_row(const QList<QAbstractButton*>& left,
                                               const QList<QAbstractButton*>& right) {
    auto* row = new QHBoxLayout;
    for (QAbstractButton* button : left) {
        row->addWidget(button);
    }
    row->addStretch(1);
    for (QAbstractButton* button : right) {
        row->addWidget(button);
    }
    return row;
}

void PresetManagerScaffold::add_action_row(const QList<QAbstractButton*>& left, const QList<QAbstractButton*>& right) {
    side_layout_->addLayout(button_row(left, right));
}

void PresetManagerScaffold::add_restore_button_left(QAbstractButton* button) {
    side_layout_->addWidget(button, 0, Qt::AlignLeft);
}

// The added button has the accept role, so a click makes the box emit `accepted`, which runs the
// callback and does not close the dialog by itself. An empty callback leaves the dialog open.
QPushButton* PresetManagerScaffold::add_dialog_buttons(const QString& text, const QString& object_name,
                                                       std::function<void()> accept) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Close, &dialog_);
    QPushButton* button = box->addButton(text, QDialogButtonBox::AcceptRole);
    button->setObjectName(object_name);
    side_layout_->addWidget(box);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog_, [accept = std::move(accept)] {
        if (accept) {
            accept();
        }
    });
    return button;
}

void PresetManagerScaffold::connect_selection_changed(std::function<void()> action) {
    // The cast gives null for another kind of view, and also before `add_tree`, and then nothing
    // is connected.
    if (auto* tree = qobject_cast<QTreeWidget*>(tree_)) {
        QObject::connect(tree, &QTreeWidget::itemSelectionChanged, &dialog_, std::move(action));
    }
}

// Needs the list from `add_tree`. The filter also goes on the child widgets that exist now,
// because one of them may hold the focus; widgets added to the list later do not get it.
void PresetManagerScaffold::add_delete_plumbing(QAbstractButton* button, std::function<void()> action) {
    auto* filter = new DeleteKeyFilter(action, tree_);
    tree_->installEventFilter(filter);
    for (QWidget* child : tree_->findChildren<QWidget*>()) {
        child->installEventFilter(filter);
    }
    // The filter took its own copy above, so `action` can be moved here. The other way round the
    // key would be left with a moved-from action.
    QObject::connect(button, &QAbstractButton::clicked, &dialog_, std::move(action));
}

// The returned function keeps a pointer to the dialog and a reference to `result`, so both must
// outlive it. With ids [a, b] it does nothing; with [a] and no test it stores a and closes the
// dialog.
std::function<void()> PresetManagerScaffold::single_selection_accept(std::function<QStringList()> selected,
                                                                     std::function<bool(const QString&)> valid,
                                                                     QString& result) {
    QDialog* dialog = &dialog_;
    return [dialog, selected = std::move(selected), valid = std::move(valid), &result] {
        const QStringList ids = selected ? selected() : QStringList();
        if (ids.size() == 1 && (!valid || valid(ids.front()))) {
            result = ids.front();
            dialog->accept();
        }
    };
}

PresetImportProgressDialog::PresetImportProgressDialog(QWidget* parent, const QString& object_name,
                                                       const QString& title, const QString& label,
                                                       const QString& cancel_text, LabelCallback label_callback,
                                                       std::int64_t source_bytes)
    : progress_dialog_(std::make_unique<QProgressDialog>(label, cancel_text, 0, 0, parent)),
      label_callback_(std::move(label_callback)),
      source_bytes_(source_bytes) {
    progress_dialog_->setObjectName(object_name);
    progress_dialog_->setWindowTitle(title);
    progress_dialog_->setWindowModality(Qt::WindowModal);
    // Shown only by `advance` or `show_now`, never by the dialog's own timer.
    progress_dialog_->setMinimumDuration(INT_MAX);
    // With both off, reaching the maximum neither hides the window nor resets it while the
    // importer is still running.
    progress_dialog_->setAutoClose(false);
    progress_dialog_->setAutoReset(false);
    // The constructor of QProgressDialog starts a show timer; a hidden window is wanted.
    progress_dialog_->reset();
    progress_dialog_->hide();
    started_.start();
}

PresetImportProgressDialog::~PresetImportProgressDialog() {
    if (progress_dialog_ != nullptr) {
        progress_dialog_->close();
    }
}

std::function<bool(int, int)> PresetImportProgressDialog::step() {
    return [this](int done, int total) { return advance(done, total); };
}

void PresetImportProgressDialog::show_now() {
    if (progress_dialog_->isHidden()) {
        remember_dialog_position(*progress_dialog_);
        progress_dialog_->show();
    }
}

bool PresetImportProgressDialog::cancelled() const { return progress_dialog_->wasCanceled(); }

// Called by the importer through `step`. A total of zero or less leaves label and bar as they
// were, but the window can still be shown and cancelled.
bool PresetImportProgressDialog::advance(int done, int total) {
    // Cancel hides the window, so without this return a further callback could show it again.
    if (cancelled()) {
        return false;
    }
    if (total > 0) {
        // The label names the item being worked on, the bar the items finished: with a total of 5,
        // done 0 gives item 1 and value 0, while done 5 stays at item 5.
        const int item = std::min(done + 1, total);
        const QString label = label_callback_ ? label_callback_(item, total) : QString();
        if (label != progress_dialog_->labelText()) {
            progress_dialog_->setLabelText(label);
        }
        // The maximum goes first because a progress bar ignores values outside its range.
        progress_dialog_->setMaximum(total);
        progress_dialog_->setValue(std::clamp(done, 0, total));
    }
    // The size test is strict: 8388608 bytes shows the window at once, 8388607 waits for the
    // elapsed time.
    if ((source_bytes_ > kLargeImportBytes || started_.elapsed() >= kShowAfterMs) && progress_dialog_->isHidden()) {
        remember_dialog_position(*progress_dialog_);
        progress_dialog_->show();
    }
    // Events are handled only while the window is visible, so a short import runs through without
    // other handlers being called from here.
    if (progress_dialog_->isVisible()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Asked again because the events just handled may include the click on Cancel.
    return !cancelled();
}

}  // namespace velmor::ui
