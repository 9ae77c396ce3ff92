#pragma once

// The combo box through which a shape tool's options bar and the appearance
// editor choose a custom shape: closed, an ordinary combo of the library's
// shapes (populate_custom_shape_combo); opened, a resizable popup with a
// search field, the shapes in a folder list or grid and a Shapes Manager
// button. A pick makes the matching item current, so owners listen to the
// combo's own current-index signal. GUI thread.

#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QSize>

#include <functional>

namespace velmor::ui {

class CustomShapeLibrary;

// The popup's first size: a remembered size with both sides positive, at
// least 220 × 200, else 300 × 440; each side capped to a valid available area.
[[nodiscard]] QSize custom_shape_picker_popup_size(const QSize& remembered, const QSize& available);

class CustomShapePickerCombo : public QComboBox {
    Q_OBJECT

public:
    using LibraryProvider = std::function<const CustomShapeLibrary*()>;

    // The provider is asked at every opening; without a library the combo opens its own list.
    CustomShapePickerCombo(LibraryProvider library, std::function<void()> manage, QWidget* parent = nullptr);
    ~CustomShapePickerCombo() override;

    void showPopup() override;
    void hidePopup() override;

private:
    void pick(const CustomShapeLibrary& library, const QString& library_id);

    LibraryProvider library_;
    std::function<void()> manage_;
    QPointer<QWidget> popup_;
    QElapsedTimer reopen_timer_;
};

}  // namespace velmor::ui
