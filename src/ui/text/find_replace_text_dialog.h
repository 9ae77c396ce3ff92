#pragma once

// The Find and Replace Text dialog: the search and replacement texts, the
// case and whole-word options and the layers searched, with buttons that ask
// the window to find, replace one match or replace every match. The dialog
// only collects values and shows the status the window answers. GUI thread.

#include <QDialog>
#include <QString>

#include "ui/text/text_find_replace.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmor::ui {

struct FindReplaceTextState {
    QString find_text;
    QString replacement;
    TextFindOptions options;
    bool selected_layers_only = false;  // else every text layer of the document
};

class FindReplaceTextDialog : public QDialog {
    Q_OBJECT

public:
    FindReplaceTextDialog(QWidget* parent, const FindReplaceTextState& state);
    ~FindReplaceTextDialog() override;

    [[nodiscard]] FindReplaceTextState state() const;
    void set_status(const QString& text);
    [[nodiscard]] QString status() const;
    void focus_find_field();
    // The four actions need a search text.
    void sync_buttons();

signals:
    void find_requested(bool forward);
    void replace_requested();
    void replace_all_requested();

private:
    QLineEdit* find_edit_ = nullptr;
    QLineEdit* replace_edit_ = nullptr;
    QCheckBox* match_case_ = nullptr;
    QCheckBox* whole_words_ = nullptr;
    QComboBox* scope_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* find_previous_ = nullptr;
    QPushButton* find_next_ = nullptr;
    QPushButton* replace_ = nullptr;
    QPushButton* replace_all_ = nullptr;
};

}  // namespace velmor::ui
