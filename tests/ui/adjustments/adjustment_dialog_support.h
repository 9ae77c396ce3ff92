#pragma once

// Runs an adjustment dialog off screen: `drive` acts on the dialog once it is
// shown (spins, tabs, Preview, OK, Cancel by object name) and every preview
// the dialog delivers is recorded.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QSpinBox>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <type_traits>
#include <optional>
#include <vector>

#include "render/compositor.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "ui/adjustments/adjustment_dialogs.h"
#include "ui/adjustments/curves_graph_widget.h"
#include "ui/menus/menu_test_support.h"
#include "ui/window/main_window.h"

namespace velmor::test {

// One opaque layer: the left half mid grey (100), the right half lighter (180).
inline Document two_tone_document() {
    Document document(40, 40, PixelFormat::rgba8());
    PixelBuffer pixels(40, 40, PixelFormat::rgba8());
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            const std::uint8_t v = x < 20 ? 100 : 180;
            p[0] = v;
            p[1] = v;
            p[2] = v;
            p[3] = 255;
        }
    }
    document.layers().push_back(placed_layer(document.allocate_layer_id(), std::move(pixels)));
    document.set_active_layer(document.layers().back().id());
    return document;
}

// Layer > New Adjustment Layer > the entry whose action is named `action`.
inline void open_new_adjustment_from_menu(ui::MainWindow& window, const char* action) {
    activate(window);
    click_menu_path(window, QStringLiteral("&Layer"),
                    {QStringLiteral("layerNewAdjustmentMenu"), QString::fromLatin1(action)});
    close_open_menus();
}

// The real window on the two-tone document, with presets in a folder of its own.
struct TwoToneAdjustmentWindow : testing::Test {
    ScratchFolder presets{"velmor-adjustment-presets"};
    ScopedEnv env{"VELMOR_ADJUSTMENT_PRESETS_DIR", presets.path().string().c_str()};
    WindowHarness harness;
    ui::MainWindow& window = harness.window();
    TwoToneAdjustmentWindow() { harness.add_document(two_tone_document()); }
};

// Drags the graph's point at (input, input) up or down to `output` with the mouse.
inline void drag_curve_point(ui::CurvesGraphWidget& graph, int input, int output) {
    const QPoint press = graph.point_position(input, input).toPoint();
    const QPoint moved = graph.point_position(input, output).toPoint();
    QTest::mousePress(&graph, Qt::LeftButton, {}, press);
    QTest::mouseMove(&graph, moved);
    QTest::mouseRelease(&graph, Qt::LeftButton, {}, moved);
}

inline std::uint8_t flattened_red(const Document& document, int x, int y) {
    return Compositor().flatten_rgb8(document, nullptr).pixel(x, y)[0];
}

// Runs the Python script (psd-tools reads through Debian's interpreter) on
// `file` from `folder`; the lines it printed, its error output in `errors`.
inline QStringList python_script_lines(const QTemporaryDir& folder, const char* script, const QString& file,
                                       QString* errors) {
    const QString path = folder.filePath(QStringLiteral("read.py"));
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly)) {
            return {};
        }
        out.write(script);
    }
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {path, file});
    if (!python.waitForFinished(60000)) {
        return {};
    }
    *errors = QString::fromUtf8(python.readAllStandardError());
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

template <typename T>
struct PreviewLog {
    std::vector<std::pair<bool, T>> calls;
    [[nodiscard]] ui::AdjustmentPreview<T> callback() {
        return [this](bool on, const T& record) { calls.emplace_back(on, record); };
    }
};

// The dialog's child of that name; a missing one ends the program with its name.
template <typename T>
[[nodiscard]] std::remove_pointer_t<T>& child(QWidget& dialog, const char* name) {
    T found = dialog.findChild<T>(QLatin1String(name));
    if (found == nullptr) {
        std::fprintf(stderr, "no child %s in %s\n", name, qPrintable(dialog.objectName()));
        std::abort();
    }
    return *found;
}

inline void press_ok(QWidget& dialog) {
    auto* box = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    box->button(QDialogButtonBox::Ok)->click();
}

inline void press_cancel(QWidget& dialog) {
    auto* box = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    box->button(QDialogButtonBox::Cancel)->click();
}

// The dialog's first preview (delivered once it is on screen) has arrived.
template <typename T>
void wait_for_first_preview(const PreviewLog<T>& log) {
    ASSERT_TRUE(QTest::qWaitFor([&log] { return !log.calls.empty(); }, 5000));
}

// Types one file name into an open dialog and accepts it.
inline DialogAnswerer::Answer open_one_file_answer(const QString& folder, const QString& name) {
    return [folder, name](QWidget& widget) {
        auto& dialog = static_cast<QFileDialog&>(widget);
        dialog.setDirectory(folder);
        auto* edit = widget.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

// Answers the dialog named `name` with `drive`.
template <typename Result>
Result run_with(const QString& name, const std::function<void(QWidget&)>& drive,
                const std::function<Result()>& open) {
    DialogAnswerer answers;
    answers.expect(name, drive);
    Result result = open();
    EXPECT_TRUE(answers.all_answered()) << name.toStdString();
    return result;
}

}  // namespace velmor::test
