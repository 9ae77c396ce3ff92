#pragma once

// The Levels dialog's own controls: the input graph with the black, gray and
// white handles (Alt during a black or white drag asks for the clipping
// display), the gamma spin box that shows hundredths as "1.00", and the
// output ramp with its two handles. They draw and report; the dialog decides
// the values and pushes them back. GUI thread only.

#include <QSpinBox>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/adjust/adjustment_settings.h"
#include "ui/render/curves_clipping_preview.h"

namespace velmor::ui {

// Three peaks and three spikes: what the graph shows without an image.
[[nodiscard]] std::array<std::int32_t, 256> placeholder_levels_histogram();

class LevelsInputGraph : public QWidget {
public:
    enum class InputHandle : int { none = 0, black = 1, gray = 2, white = 3 };

    explicit LevelsInputGraph(QWidget* parent = nullptr);
    ~LevelsInputGraph() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    [[nodiscard]] QSize sizeHint() const override;

    void set_histogram(const std::array<std::int32_t, 256>& histogram);
    void set_channel(LevelsChannel channel);
    // Stored as given; the owner passes clamped values. No callback.
    void set_levels(int black, int white, int gamma);

    [[nodiscard]] int black() const noexcept { return black_; }
    [[nodiscard]] int white() const noexcept { return white_; }
    [[nodiscard]] int gamma() const noexcept { return gamma_; }
    [[nodiscard]] const std::array<std::int32_t, 256>& histogram() const noexcept { return histogram_; }
    // Widget x of a level, and of the gray handle.
    [[nodiscard]] double level_x(int level) const;
    [[nodiscard]] double gray_x() const;

    // After every drag step, with all three values.
    std::function<void(int black, int white, int gamma)> on_levels_changed;
    // Each change of the clipping display wanted.
    std::function<void(std::optional<CurvesClippingMode>)> on_clipping_changed;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void update_from_position(double x);
    void apply_clipping_rule();
    void end_drag();

    std::array<std::int32_t, 256> histogram_;
    LevelsChannel channel_ = LevelsChannel::composite;
    int black_ = 0;
    int white_ = 255;
    int gamma_ = 100;
    InputHandle active_handle_ = InputHandle::none;
    bool alt_held_ = false;
    std::optional<CurvesClippingMode> clipping_;
};

// Hundredths shown with two decimals and a point, whatever the language.
class LevelsGammaSpinBox : public QSpinBox {
public:
    explicit LevelsGammaSpinBox(QWidget* parent = nullptr);
    ~LevelsGammaSpinBox() override;

    QValidator::State validate(QString& text, int& position) const override;
    [[nodiscard]] int valueFromText(const QString& text) const override;
    [[nodiscard]] QString textFromValue(int value) const override;
};

class LevelsOutputRange : public QWidget {
public:
    enum class OutputHandle : int { none = 0, black = 1, white = 2 };

    explicit LevelsOutputRange(QWidget* parent = nullptr);
    ~LevelsOutputRange() override;

    [[nodiscard]] QSize sizeHint() const override;
    // Stored as given; no callback.
    void set_range(int black, int white);
    [[nodiscard]] int black() const noexcept { return black_; }
    [[nodiscard]] int white() const noexcept { return white_; }
    [[nodiscard]] double level_x(int level) const;

    // After every drag step; the two may be equal.
    std::function<void(int black, int white)> on_range_changed;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void update_from_position(double x);

    int black_ = 0;
    int white_ = 255;
    OutputHandle active_handle_ = OutputHandle::none;
};

}  // namespace velmor::ui
