#pragma once

// Contours in front of the user outside the editor: a combo box whose
// drop-down is a grid of contour icons (items after a separator grouped under
// a collapsible "Saved Contours" heading), and the exchange of library
// contours with SHC files. GUI thread only.

#include <QComboBox>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>

class QFrame;
class QWidget;

namespace velmor::ui {

class ContourLibrary;

// The popup's height limit on a screen of that available height: half of
// it, never under 160; 480 without a screen (a negative height).
[[nodiscard]] int contour_picker_height_limit(int available_height);

class ContourPickerCombo : public QComboBox {
public:
    static constexpr QSize kGridIconSize{48, 36};
    static constexpr const char* kSavedFolder = "saved";

    explicit ContourPickerCombo(QWidget* parent = nullptr);
    ~ContourPickerCombo() override;

    // Opens the grid, or closes it when open; a click that just closed it
    // (within 250 ms) opens nothing.
    void showPopup() override;
    void hidePopup() override;
    [[nodiscard]] QFrame* popup() const { return popup_.data(); }

private:
    void choose(const QString& entry_id);
    void fit_popup_width();
    void fit_popup_height(int limit);

    QPointer<QFrame> popup_;
    QElapsedTimer closed_;
};

// The ticked entry ids in library order; empty when cancelled.
[[nodiscard]] QList<QString> request_contours_to_save(QWidget* parent, const ContourLibrary& library);
// The ids loaded or reused; errors and warnings are shown here.
QList<QString> load_contours_from_file(QWidget* parent, ContourLibrary& library, const QString& dialog_object_name);
// Whether a file was written; failures are shown here.
bool save_contours_to_file(QWidget* parent, const ContourLibrary& library, const QString& dialog_object_name);

}  // namespace velmor::ui
