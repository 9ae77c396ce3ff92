#pragma once

// The frame every preset manager shares, built on a dialog the caller owns:
// the list at the left, a column of controls beside it, button rows, a
// left-aligned restore button, a Close box with one accepting button and a
// Delete button that the Delete key also triggers. And the progress window of
// preset imports, hidden for short imports. GUI thread only.

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;
class QAbstractButton;
class QProgressDialog;
class QBoxLayout;

namespace velmor::ui {

// A named push button of the dialog that is never its default; an empty tooltip sets none.
[[nodiscard]] QPushButton* preset_manager_button(QDialog& dialog, const QString& text, const char* object_name,
                                                 const QString& tooltip);

class PresetManagerScaffold {
public:
    // Names and titles the dialog, makes it modal and gives it the root layout.
    PresetManagerScaffold(QDialog& dialog, const QString& object_name, const QString& title);

    void add_tree(QWidget* tree, int minimum_width);
    // The header stacked above the list in the list's column.
    void add_tree(QWidget* tree, int minimum_width, QWidget* header);
    // Left buttons, a stretch, right buttons; added nowhere.
    [[nodiscard]] static QHBoxLayout* button_row(const QList<QAbstractButton*>& left,
                                                 const QList<QAbstractButton*>& right);
    void add_action_row(const QList<QAbstractButton*>& left, const QList<QAbstractButton*>& right);
    void add_restore_button_left(QAbstractButton* button);
    // Close rejects; the added button runs `accept`, which decides whether the dialog closes.
    QPushButton* add_dialog_buttons(const QString& text, const QString& object_name, std::function<void()> accept);
    // Only a preset tree (a QTreeWidget) is connected.
    void connect_selection_changed(std::function<void()> action);
    // The Delete key while the list (or a child) has the focus, and the button.
    void add_delete_plumbing(QAbstractButton* button, std::function<void()> action);
    // Accepts with the one selected id the test accepts; otherwise nothing.
    [[nodiscard]] std::function<void()> single_selection_accept(std::function<QStringList()> selected,
                                                                std::function<bool(const QString&)> valid,
                                                                QString& result);

    [[nodiscard]] QHBoxLayout* root_layout() const noexcept { return root_layout_; }
    [[nodiscard]] QVBoxLayout* side_layout() const noexcept { return side_layout_; }

private:
    QDialog& dialog_;
    QHBoxLayout* root_layout_;
    QVBoxLayout* side_layout_ = nullptr;
    QWidget* tree_ = nullptr;
};

class PresetImportProgressDialog {
public:
    using LabelCallback = std::function<QString(int item, int total)>;

    PresetImportProgressDialog(QWidget* parent, const QString& object_name, const QString& title,
                               const QString& label, const QString& cancel_text, LabelCallback label_callback,
                               std::int64_t source_bytes);
    ~PresetImportProgressDialog();
    PresetImportProgressDialog(const PresetImportProgressDialog&) = delete;
    PresetImportProgressDialog& operator=(const PresetImportProgressDialog&) = delete;

    // The importer's callback (done, total) → go on; refers to this object.
    [[nodiscard]] std::function<bool(int, int)> step();
    void show_now();
    [[nodiscard]] bool cancelled() const;
    [[nodiscard]] QProgressDialog& progress_dialog() const noexcept { return *progress_dialog_; }

private:
    bool advance(int done, int total);

    std::unique_ptr<QProgressDialog> progress_dialog_;
    LabelCallback label_callback_;
    QElapsedTimer started_;
    std::int64_t source_bytes_;
};

}  // namespace velmor::ui
