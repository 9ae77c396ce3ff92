// The Properties panel's artboard section and the scrubbed size boxes on the
// real main window: typed X, Y, W and H move or resize the selected artboard
// (its layers move only with a move), a scrub previews on the canvas and
// lands as one undo step, in Properties and in the options bar, a scrub
// released where it began records nothing, a cancelled "Other..." colour
// keeps the background, and the section shows for exactly one top-level
// artboard. The layer tree is read back through the script host.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTest>

#include <cstdint>
#include <string>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "support/window_script.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/panels/panel_column.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;

constexpr std::uint64_t kBoard = 1;
constexpr std::uint64_t kPixels = 2;
constexpr std::uint64_t kOther = 3;

// "Board" (0, 0) 200 x 150 holding "Pixels" (20, 20) 30 x 30; "Other" (250, 0) 100 x 100.
Document two_artboards() {
    Document document(400, 300, PixelFormat::rgba8());
    Layer board = make_artboard_group(kBoard, "Board", Rect{0, 0, 200, 150}, ArtboardBackground::white, {});
    Layer pixels = test::placed_layer(kPixels, test::solid_rgba8(30, 30, 9, 9, 9), 20, 20);
    pixels.set_name("Pixels");
    board.add_child(std::move(pixels));
    document.layers().push_back(std::move(board));
    document.layers().push_back(
        make_artboard_group(kOther, "Other", Rect{250, 0, 100, 100}, ArtboardBackground::white, {}));
    return document;
}

// Press on the label, drag right by each step in turn, and (unless held) release.
struct Scrub {
    QLabel* label;
    QPoint start;
    explicit Scrub(QLabel* on) : label(on), start(on->rect().center()) {
        QTest::mousePress(label, Qt::LeftButton, {}, start);
    }
    void to(int dx) {
        const QPoint p = start + QPoint(dx, 0);
        QMouseEvent move(QEvent::MouseMove, p, label->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(label, &move);
        QCoreApplication::processEvents();
    }
    void release(int dx) { QTest::mouseRelease(label, Qt::LeftButton, {}, start + QPoint(dx, 0)); }
};

QLabel* label_beside(QWidget* container, const QString& text) {
    for (QLabel* each : container->findChildren<QLabel*>()) {
        if (each->text() == text && each->isVisibleTo(container)) {
            return each;
        }
    }
    return nullptr;
}

struct ArtboardFields : testing::Test {
    ArtboardFields() : session(harness.add_document(two_artboards())), canvas(*session.canvas) {
        PanelColumn* column = window.panel_column();
        column->set_panel_visible(QStringLiteral("propertiesDock"), true);
        column->set_panel_expanded(QStringLiteral("propertiesDock"), true);
        column->bring_to_front(QStringLiteral("propertiesDock"));
        select({kBoard});
    }

    void select(const std::vector<std::uint64_t>& ids) {
        window.select_layers_in_layer_list(ids, ids.front(), false);
        window.refresh_document_info();
        QCoreApplication::processEvents();
    }
    [[nodiscard]] QWidget* section() const {
        return window.findChild<QWidget*>(QStringLiteral("propertiesArtboardPanel"));
    }
    [[nodiscard]] QSpinBox* spin(const char* name) const { return window.findChild<QSpinBox*>(QLatin1String(name)); }
    void type_into(QSpinBox* box, int value) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::number(value));
        QTest::keyClick(box, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // The board's rectangle and its child's bounds, as the script host reads them.
    [[nodiscard]] QString tree() {
        return test::run_window_script(
            window, QStringLiteral("var b = doc.layers.filter(function (l) { return l.name === 'Board'; })[0];"
                                   "var a = b.artboard, c = b.children[0].bounds;"
                                   "return [a.x, a.y, a.width, a.height, c.x, c.y, c.width, c.height].join(' ');"));
    }
    [[nodiscard]] QRect board_rect() const {
        const Rect& r = session.document.find_layer(kBoard)->artboard()->bounds;
        return QRect(r.x, r.y, r.width, r.height);
    }
    [[nodiscard]] std::size_t undo_count() const { return session.history.undo_states.size(); }

    test::WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(ArtboardFields, TypedValuesMoveTheBoardWithItsLayersOrResizeOnlyItsRectangle) {
    struct Case {
        const char* name;
        const char* box;
        int value;
        const char* quietly_first;  // a box changed without its signals, so two values differ
        int quiet_value;
        const char* tree;
        const char* label;
    };
    const Case cases[] = {
        {"X moves the board and its layers", "propertiesArtboardXSpin", 30, nullptr, 0, "30 0 200 150 50 20 30 30",
         "Move artboard"},
        {"Y moves too", "propertiesArtboardYSpin", 12, nullptr, 0, "0 12 200 150 20 32 30 30", "Move artboard"},
        {"W resizes only the rectangle", "propertiesArtboardWidthSpin", 250, nullptr, 0,
         "0 0 250 150 20 20 30 30", "Resize artboard"},
        {"position and size together are one resize and the layers stay", "propertiesArtboardHeightSpin", 90,
         "propertiesArtboardXSpin", 40, "40 0 200 90 20 20 30 30", "Resize artboard"},
    };
    const QString original = tree();
    ASSERT_EQ(original, QStringLiteral("0 0 200 150 20 20 30 30"));
    ASSERT_TRUE(section()->isVisible());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t steps = undo_count();
        if (c.quietly_first != nullptr) {
            const QSignalBlocker blocker(spin(c.quietly_first));
            spin(c.quietly_first)->setValue(c.quiet_value);
        }
        type_into(spin(c.box), c.value);
        EXPECT_EQ(tree(), QString::fromLatin1(c.tree));
        EXPECT_EQ(undo_count(), steps + 1);
        EXPECT_EQ(session.history.current_label, QString::fromLatin1(c.label));
        window.undo();
        QCoreApplication::processEvents();
        EXPECT_EQ(tree(), original);
        // The boxes follow the undo.
        EXPECT_EQ(spin("propertiesArtboardXSpin")->value(), 0);
        EXPECT_EQ(spin("propertiesArtboardHeightSpin")->value(), 150);
    }
}

TEST_F(ArtboardFields, AScrubOfAWidthPreviewsOnTheCanvasAndLandsAsOneStep) {
    struct Case {
        const char* name;
        const char* box;
        const char* label;  // the options bar shows its labels without their colons
        bool options_bar;
    };
    const Case cases[] = {
        {"the Properties W", "propertiesArtboardWidthSpin", "W:", false},
        {"the options bar's Width", "artboardWidthSpin", "Width", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.options_bar) {
            // The bar's fields edit the artboard that holds the active layer.
            window.activate_tool(CanvasTool::Artboard);
            select({kPixels});
        }
        QSpinBox* width = spin(c.box);
        ASSERT_NE(width, nullptr);
        ASSERT_EQ(width->value(), 200);
        QLabel* label = label_beside(width->parentWidget(), QString::fromLatin1(c.label));
        ASSERT_NE(label, nullptr);
        const std::size_t steps = undo_count();
        Scrub scrub(label);
        for (const int dx : {10, 20, 30, 40}) {
            scrub.to(dx);
        }
        const int scrubbed = width->value();
        ASSERT_GT(scrubbed, 200);
        // Only the canvas shows it: the document and the history are untouched.
        EXPECT_EQ(board_rect(), QRect(0, 0, 200, 150));
        EXPECT_EQ(undo_count(), steps);
        EXPECT_EQ(canvas.artboard_drag_rect(), QRect(0, 0, scrubbed, 150));
        scrub.release(40);
        QCoreApplication::processEvents();
        EXPECT_EQ(board_rect(), QRect(0, 0, scrubbed, 150));
        EXPECT_EQ(undo_count(), steps + 1);
        EXPECT_EQ(session.history.current_label, QStringLiteral("Resize artboard"));
        EXPECT_FALSE(canvas.artboard_drag_active());
        EXPECT_EQ(tree(), QStringLiteral("0 0 %1 150 20 20 30 30").arg(scrubbed));

        // A scrub that comes back to where it began records nothing.
        Scrub back(label);
        back.to(20);
        back.to(0);
        back.release(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(undo_count(), steps + 1);
        EXPECT_EQ(board_rect(), QRect(0, 0, scrubbed, 150));
        // The next edit is a step of its own.
        type_into(width, 180);
        EXPECT_EQ(undo_count(), steps + 2);
        EXPECT_EQ(board_rect(), QRect(0, 0, 180, 150));
        window.undo();
        window.undo();
        EXPECT_EQ(board_rect(), QRect(0, 0, 200, 150));
    }
}

TEST_F(ArtboardFields, ACancelledOtherColourKeepsTheBackground) {
    auto* combo = window.findChild<QComboBox*>(QStringLiteral("propertiesArtboardBackgroundCombo"));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->currentData().toString(), QStringLiteral("white"));
    const std::size_t steps = undo_count();
    DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorColorDialog"),
                   [](QWidget& picker) { static_cast<QDialog&>(picker).reject(); });
    const int other = combo->findData(QStringLiteral("other"));
    combo->setCurrentIndex(other);
    emit combo->activated(other);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(combo->currentData().toString(), QStringLiteral("white"));
    EXPECT_EQ(session.document.find_layer(kBoard)->artboard()->background, ArtboardBackground::white);
    EXPECT_EQ(undo_count(), steps);
    // Black goes to the selected board in one step; the other board keeps its own.
    const int black = combo->findData(QStringLiteral("black"));
    combo->setCurrentIndex(black);
    emit combo->activated(black);
    EXPECT_EQ(session.document.find_layer(kBoard)->artboard()->background, ArtboardBackground::black);
    EXPECT_EQ(session.document.find_layer(kOther)->artboard()->background, ArtboardBackground::white);
    EXPECT_EQ(undo_count(), steps + 1);
}

TEST_F(ArtboardFields, TheSectionShowsForExactlyOneTopLevelArtboardAndARefreshEditsNothing) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> selected;
        bool shown;
        int x;
    };
    const Case cases[] = {
        {"one board", {kBoard}, true, 0},
        {"the other board", {kOther}, true, 250},
        {"a layer inside a board", {kPixels}, false, 0},
        {"two boards", {kBoard, kOther}, false, 0},
    };
    const std::size_t steps = undo_count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.selected);
        EXPECT_EQ(section()->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_EQ(spin("propertiesArtboardXSpin")->value(), c.x);
        }
    }
    // Filling the boxes from one board and then another ran no edit.
    EXPECT_EQ(undo_count(), steps);
    EXPECT_EQ(board_rect(), QRect(0, 0, 200, 150));
    EXPECT_EQ(session.document.find_layer(kOther)->artboard()->bounds, (Rect{250, 0, 100, 100}));
}

}  // namespace
}  // namespace velmor::ui
