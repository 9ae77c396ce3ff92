#pragma once

// The small widgets of the Animation Preview window: a seconds field for
// frame delays that reads the user's locale or a plain point, with or without
// its unit; a presets button for such a field; a group box with a button
// right after its title; and an info mark that paints only its icon.

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLocale>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QToolButton>

#include <cstdint>
#include <optional>
#include <utility>

namespace velmor::ui {

inline constexpr int kMaxFrameDelayMs = 16777215;

// The display text of a value in seconds, without needless zeros.
[[nodiscard]] QString format_delay_seconds(double seconds, QLocale locale);
// Whole milliseconds of a typed text, in the locale or with a point, with or
// without the suffix; none for an empty, negative or too large value.
[[nodiscard]] std::optional<std::int64_t> parse_delay_field_text(const QString& text, const QString& suffix,
                                                                 const QLocale& locale);

class DelaySecondsSpinBox : public QDoubleSpinBox {
public:
    DelaySecondsSpinBox(const QString& suffix, QWidget* parent);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    QValidator::State validate(QString& input, int& pos) const override;
    [[nodiscard]] double valueFromText(const QString& text) const override;
    [[nodiscard]] QString textFromValue(double value) const override;
};

// The presets button, owned by the parent; the caller places it.
QToolButton* add_delay_presets_button(DelaySecondsSpinBox& field, const QString& object_name, const QString& tooltip,
                                      QWidget* parent);

class TitleButtonGroupBox : public QGroupBox {
public:
    TitleButtonGroupBox(const QString& title, QWidget* parent);

    void place_button();
    [[nodiscard]] std::pair<QRect, QRect> title_rects() const;  // label, frame
    void apply_title_margin(int label_height);

    QPointer<QWidget> title_button;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int applied_margin = -1;
    bool title_pinned = false;
    int title_left = 0;
    bool placing = false;
};

class InfoMarkButton : public QAbstractButton {
public:
    explicit InfoMarkButton(QWidget* parent);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace velmor::ui
