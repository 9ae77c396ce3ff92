// Remove Object, the Patch tool and content-aware move on the real main
// window over textures that ImageMagick wrote (grey plasma with a black
// square): Return with the Patch tool and Edit > Remove Object open the
// dialog, whose variations, rerolls, duplicates, Cancel and OK are driven
// with its buttons; nearest edge walks through its sources, Escape and a
// layer gone during the wait stop a slow removal, and patch drags in each
// mode heal, copy and move as the tools do.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/work_cancel.h"
#include "formats/own_codec_test_support.h"
#include "support/scoped_env.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/open/document_loading.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"
#include "ui/window/mcp_activity.h"
#include "ui/window/remove_object_dialog.h"

namespace velmor::ui {
namespace {

using Method = CanvasWidget::RemoveObjectMethod;

// 64 × 64 grey plasma with a black square from (28, 28) to (35, 35).
const char* const kSpeck = "-size 64x64 -seed 7 plasma:grey45-grey60 -fill black -draw 'rectangle 28,28 35,35'";
// 256 × 256 plasma with a black square of 96: a removal long enough to stop.
const char* const kLarge = "-size 256x256 -seed 3 plasma:grey40-grey60 -fill black -draw 'rectangle 80,80 175,175'";
// Leaves two pixels of plasma on each side of the square: 26 to 37 around 28 to 35.
const QRect kAround(26, 26, 12, 12);  // the selection around the square

// Runs its steps in turn on the open Remove Object dialog, each again every
// 10 ms until it answers true; a dialog still open after 60 s is rejected, so
// that a fault fails the test instead of hanging it.
class DialogDriver {
public:
    using Step = std::function<bool(QDialog&)>;
    // Build the driver before the action that opens the dialog: the tests expect every step to be
    // done when that call returns, so the ticks run while it is still waiting. The timer's lambda
    // holds `this`, so the driver must stay where it was built.
    explicit DialogDriver(std::vector<Step> steps) : steps_(std::move(steps)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    [[nodiscard]] bool finished() const { return next_ == steps_.size(); }

private:
    // Looks the dialog up afresh on each tick, so no pointer outlives it. Ticks without a visible
    // dialog return early and don't count towards the time limit.
    void tick() {
        QDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QStringLiteral("velmorRemoveObjectDialog") && widget->isVisible()) {
                dialog = qobject_cast<QDialog*>(widget);
            }
        }
        if (dialog == nullptr) {
            return;
        }
        // 6000 ticks of 10 ms make the 60 s. finished() then stays false, which is how the test
        // learns of it.
        if (++ticks_ > 6000) {
            dialog->reject();
            timer_.stop();
            return;
        }
        // At most one step runs per tick. A step that answers false is called again, so it must
        // not have acted yet; next_ advances only after the step has returned, even when that step
        // closed the dialog.
        if (next_ < steps_.size() && steps_[next_](*dialog)) {
            ++next_;
        }
        if (finished()) {
            timer_.stop();
        }
    }
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int ticks_ = 0;
    QTimer timer_;
};

QPushButton* ok_button(QDialog& dialog) { return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok); }
QPushButton* cancel_button(QDialog& dialog) {
    return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
}
QPushButton* reroll_button(QDialog& dialog) {
    return dialog.findChild<QPushButton*>(QStringLiteral("removeObjectRerollButton"));
}
bool ok_enabled(QDialog& dialog) { return ok_button(dialog)->isEnabled(); }
QString label(QDialog& dialog, const char* name) {
    return dialog.findChild<QLabel*>(QString::fromLatin1(name))->text();
}
// A step that waits for a finished preview (OK enabled), then acts.
DialogDriver::Step when_ready(std::function<void(QDialog&)> act) {
    // While OK is disabled the step returns false without touching anything, so the driver repeats
    // it. Once `act` has run it returns true, which keeps it from running twice.
    return [act = std::move(act)](QDialog& dialog) {
        if (!ok_enabled(dialog)) {
            return false;
        }
        act(dialog);
        return true;
    };
}
// Takes a function that finds the button, not the button itself, because the dialog doesn't exist
// yet when the steps are put together.
DialogDriver::Step press_when_ready(QPushButton* (*button)(QDialog&)) {
    return when_ready([button](QDialog& dialog) { button(dialog)->click(); });
}

[[nodiscard]] Document made_image(const velmor::test::ScratchFolder& folder, const std::string& draw,
                                  bool deep = false) {
    // Static, so each picture made in this process gets a file name of its own, even when one test
    // opens several.
    static int serial = 0;
    const auto path = folder / ("fixture" + std::to_string(++serial) + ".png");
    // `draw` goes to the shell as it stands, since it holds several options and its own quotes;
    // only the path is quoted. PNG32 and PNG64 force RGBA at 8 and 16 bits per channel, even
    // though a grey picture could be stored with less.
    const std::string command = "/usr/bin/convert " + draw + (deep ? " -depth 16 PNG64:" : " -depth 8 PNG32:") +
                                velmor::test::shell_quoted(path) + " 2>&1";
    // Only an EXPECT, because a function that returns a value can't use ASSERT; the command is
    // printed so that it can be run by hand.
    EXPECT_EQ(velmor::test::run_command(command).status, 0) << command;
    return std::move(
        load_document_from_path(QString::fromStdString(path.string()), TiffPagesChoice::First, false).document);
}

class PatchRemoveObjectWindow : public testing::Test {
protected:
    CanvasWidget& open(const std::string& draw, CanvasTool tool, double zoom = 4.0, bool deep = false) {
        return open(made_image(folder_, draw, deep), tool, zoom);
    }
    CanvasWidget& open(Document document, CanvasTool tool, double zoom = 4.0) {
        // session_ follows the document opened last, so after a second open() the helpers below
        // read that one.
        session_ = &harness_.add_document(std::move(document));
        CanvasWidget& canvas = *session_->canvas;
        canvas.set_zoom(zoom);
        canvas.center_document_in_view();
        canvas.set_tool(tool);
        canvas.set_retouch_sample_layers(SampleLayers::current);
        canvas.setFocus();
        return canvas;
    }
    [[nodiscard]] static QPoint at(const CanvasWidget& canvas, QPoint p) {
        // The same offset is added at both ends of a drag, so the distance dragged is not
        // affected.
        return canvas.widget_position(p) + QPoint(1, 1);
    }
    // Goes to the target in a single move event. The event names no button as its cause but
    // reports the left one as held, which marks it as a drag.
    static void drag(CanvasWidget& canvas, QPoint from, QPoint to) {
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, from));
        const QPointF w(at(canvas, to));
        QMouseEvent move(QEvent::MouseMove, w, canvas.mapToGlobal(w), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &move);
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, to));
        QCoreApplication::processEvents();
    }
    // Needs an open document with an active layer, as both lookups are dereferenced unchecked. The
    // reference is looked up on each call; keep an id instead wherever layers are added or
    // removed.
    [[nodiscard]] Layer& layer() { return *session_->document.find_layer(*session_->document.active_layer_id()); }
    // Takes document coordinates and subtracts the layer's origin, so the same numbers work on a
    // layer that doesn't start at (0, 0). The result points at bytes; for 16-bit layers the tests
    // cast it.
    [[nodiscard]] const std::uint8_t* pixel(const Layer& l, int x, int y) const {
        return l.pixels().pixel(x - l.bounds().x, y - l.bounds().y);
    }
    // The first byte of the pixel, which is the grey value in an 8-bit picture whose colour
    // channels are equal.
    [[nodiscard]] int grey(int x, int y) { return pixel(layer(), x, y)[0]; }
    // Returns a copy, so it can be kept as the state before an edit and compared afterwards.
    [[nodiscard]] std::vector<std::uint8_t> bytes() { return std::as_const(layer()).pixels().const_bytes(); }
    [[nodiscard]] std::size_t steps() const { return session_->history.undo_states.size(); }
    // The darkest red byte inside the rectangle.
    [[nodiscard]] int darkest(const QRect& r) {
        // An empty rectangle gives 255. One black pixel left over is enough to bring the result
        // down, so a lower limit on it holds for the whole area.
        int least = 255;
        // QRect's bottom() and right() are the last row and column inside it, hence <=.
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                least = std::min(least, grey(x, y));
            }
        }
        return least;
    }
    // Whether every pixel outside `inside` equals the one in `before` (same layer geometry).
    [[nodiscard]] bool same_outside(const std::vector<std::uint8_t>& before, const QRect& inside) {
        const Layer& l = layer();
        const std::vector<std::uint8_t>& now = l.pixels().const_bytes();
        const int channels = l.pixels().format().channel_count;
        for (int y = 0; y < l.pixels().height(); ++y) {
            for (int x = 0; x < l.pixels().width(); ++x) {
                if (inside.contains(x + l.bounds().x, y + l.bounds().y)) {
                    continue;
                }
                // Counts one byte per channel, so this works for 8-bit layers. With a stride of
                // 256 and 4 channels, pixel (3, 2) starts at 2 × 256 + 3 × 4 = 524.
                const std::size_t i = l.pixels().stride_bytes() * static_cast<std::size_t>(y) +
                                      static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
                if (!std::equal(now.begin() + static_cast<std::ptrdiff_t>(i),
                                now.begin() + static_cast<std::ptrdiff_t>(i) + channels,
                                before.begin() + static_cast<std::ptrdiff_t>(i))) {
                    return false;
                }
            }
        }
        return true;
    }

    // Declared before the harness and therefore destroyed after it, so the folder outlasts the
    // window.
    velmor::test::ScratchFolder folder_{"velmor-patch-remove-object"};
    test::WindowHarness harness_;
    DocumentSession* session_ = nullptr;
};

// ---- Remove Object.

TEST_F(PatchRemoveObjectWindow, ReturnWithThePatchToolOpensTheDialogAndOkKeepsOneStep) {
    const test::ScopedEnv shown_at_once("VELMOR_PROCESSING_OVERLAY_DELAY_MS", "0");
    CanvasWidget& canvas = open(kSpeck, CanvasTool::Patch);
    canvas.set_selection_from_region(QRegion(kAround));
    const std::vector<std::uint8_t> before = bytes();
    // Makes sure the square starts out black. The plasma lies between grey45 and grey60, about 115
    // to 153, so the limit of 80 used after the fill separates the two clearly.
    ASSERT_LT(darkest(QRect(28, 28, 8, 8)), 10);
    test::StatusMessages messages(harness_.window().statusBar());
    const std::size_t count = steps();
    QString variation;
    QString status;
    // The labels are copied inside the step because the dialog is closed by the time the checks
    // run.
    DialogDriver driver({when_ready([&](QDialog& dialog) {
        variation = label(dialog, "removeObjectVariationLabel");
        status = label(dialog, "removeObjectStatusLabel");
        ok_button(dialog)->click();
    })});
    QTest::keyClick(&canvas, Qt::Key_Return);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(variation, QStringLiteral("Variation 1"));
    EXPECT_TRUE(status.startsWith(QStringLiteral("Content-aware fill ("))) << status.toStdString();
    // However the preview was drawn, accepting it adds exactly one undo step, and the single undo
    // at the end must bring back every byte.
    EXPECT_EQ(steps(), count + 1);
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Remove Object"));
    const QStringList texts = messages.taken();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& text) {
        return text.startsWith(QStringLiteral("Removed object with content-aware fill, variation 1 ("));
    })) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_GT(darkest(QRect(28, 28, 8, 8)), 80);
    EXPECT_TRUE(same_outside(before, kAround));
    // OK writes the setting even when it was left at 0; the cancel test below checks that nothing
    // is written there.
    EXPECT_EQ(harness_.setting(QStringLiteral("tools/removeObjectToneMatch")).toInt(), 0);
    harness_.window().undo();
    EXPECT_EQ(bytes(), before);
}

TEST_F(PatchRemoveObjectWindow, ASecondRunOnTheSameSelectionContinuesAfterTheLastCommittedVariation) {
    const test::ScopedEnv shown_at_once("VELMOR_PROCESSING_OVERLAY_DELAY_MS", "0");
    CanvasWidget& canvas = open(kSpeck, CanvasTool::Brush);
    canvas.set_selection_from_region(QRegion(kAround));
    auto* action = harness_.window().findChild<QAction*>(QStringLiteral("editRemoveObjectAction"));
    ASSERT_NE(action, nullptr);
    QStringList labels;
    // Notes the label before pressing, since a reroll changes it and the other buttons close the
    // dialog. `labels` is held by reference and must outlive the driver.
    const auto note_and = [&labels](QPushButton* (*button)(QDialog&)) {
        return when_ready([&labels, button](QDialog& dialog) {
            labels << label(dialog, "removeObjectVariationLabel");
            button(dialog)->click();
        });
    };
    // Variation 1, reroll to 2, accept.
    {
        // A driver serves one dialog: once its steps are used up its timer stops, so each opening
        // gets a new one in its own block.
        DialogDriver driver({note_and(&reroll_button), note_and(&ok_button)});
        action->trigger();
        EXPECT_TRUE(driver.finished());
    }
    EXPECT_EQ(labels, QStringList({QStringLiteral("Variation 1"), QStringLiteral("Variation 2")}));
    // Taken after OK, so the pixels have already changed when the dialog opens again; the count
    // continues all the same because the selection is unchanged.
    const std::vector<std::uint8_t> accepted = bytes();
    const std::size_t count = steps();
    labels.clear();
    // The same selection opens on variation 3; Cancel leaves the layer and the history as they were.
    {
        DialogDriver driver({note_and(&cancel_button)});
        action->trigger();
        EXPECT_TRUE(driver.finished());
    }
    EXPECT_EQ(labels, QStringList({QStringLiteral("Variation 3")}));
    EXPECT_EQ(bytes(), accepted);
    EXPECT_EQ(steps(), count);
    EXPECT_EQ(harness_.window().statusBar()->currentMessage(), QStringLiteral("Cancelled Remove Object"));
    // Another selection starts again at the first variation.
    labels.clear();
    // One pixel more on each side, 14 × 14 instead of 12 × 12, is enough to count as a different
    // selection.
    canvas.set_selection_from_region(QRegion(kAround.adjusted(-1, -1, 1, 1)));
    {
        DialogDriver driver({note_and(&cancel_button)});
        action->trigger();
        EXPECT_TRUE(driver.finished());
    }
    EXPECT_EQ(labels, QStringList({QStringLiteral("Variation 1")}));
}

TEST_F(PatchRemoveObjectWindow, CancelAfterSeveralPreviewsLeavesTheLayerExactlyAsItWasAndStoresNothing) {
    const test::ScopedEnv shown_at_once("VELMOR_PROCESSING_OVERLAY_DELAY_MS", "0");
    CanvasWidget& canvas = open(kSpeck, CanvasTool::Brush);
    canvas.set_selection_from_region(QRegion(kAround));
    const std::vector<std::uint8_t> before = bytes();
    const std::size_t count = steps();
    // The start value would pass the later check too; it is finished() that proves the step ran
    // and set it.
    int previewed = 255;
    DialogDriver driver({when_ready([&](QDialog& dialog) {
                             // Reads the document's layer while the dialog is open: the preview is
                             // written into the layer itself, so Cancel has to put the old pixels
                             // back.
                             previewed = darkest(QRect(28, 28, 8, 8));
                             reroll_button(dialog)->click();
                         }),
                         when_ready([](QDialog& dialog) {
                             // Changes both settings without pressing anything, so the last step
                             // cancels with new values that were never accepted.
                             dialog.findChild<QSpinBox*>(QStringLiteral("removeObjectToneMatchSpin"))->setValue(60);
                             dialog.findChild<QSpinBox*>(QStringLiteral("removeObjectFeatherSpin"))->setValue(2);
                         }),
                         press_when_ready(&cancel_button)});
    harness_.window().findChild<QAction*>(QStringLiteral("editRemoveObjectAction"))->trigger();
    EXPECT_TRUE(driver.finished());
    EXPECT_GT(previewed, 80);  // the preview stood on the layer
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(steps(), count);
    // Searches the settings file for the key itself, because reading the value would not tell a
    // stored 0 from a missing one.
    EXPECT_FALSE(harness_.settings_bytes().contains("removeObjectToneMatch"));
    EXPECT_FALSE(harness_.settings_bytes().contains("removeObjectFeather"));
}

// How many previews the canvas committed for the first variation, and for the second.
std::pair<int, int> committed_previews(const QStringList& texts) {
    std::pair<int, int> counts{0, 0};
    for (const QString& text : texts) {
        // The opening bracket belongs to the match. A first preview has no number in its text,
        // while the report after OK reads "fill, variation 1 (" and is counted in neither sum. For
        // variation 2 the preview and the report read alike, so both are counted.
        counts.first += text.startsWith(QStringLiteral("Removed object with content-aware fill (")) ? 1 : 0;
        counts.second +=
            text.startsWith(QStringLiteral("Removed object with content-aware fill, variation 2 (")) ? 1 : 0;
    }
    return counts;
}

TEST_F(PatchRemoveObjectWindow, ATuningUndoneWithinTheDebounceStartsNoNewFill) {
    const test::ScopedEnv shown_at_once("VELMOR_PROCESSING_OVERLAY_DELAY_MS", "0");
    CanvasWidget& canvas = open(kSpeck, CanvasTool::Brush);
    canvas.set_selection_from_region(QRegion(kAround));
    test::StatusMessages messages(harness_.window().statusBar());
    bool waited = false;
    DialogDriver driver({when_ready([&](QDialog& dialog) {
                             auto* tone = dialog.findChild<QSpinBox*>(QStringLiteral("removeObjectToneMatchSpin"));
                             // Both changes happen within one step, without returning to the event
                             // loop, so no timer can fire between them. The value ends where it
                             // began, yet OK is already disabled.
                             tone->setValue(40);
                             tone->setValue(0);
                             waited = !ok_enabled(dialog);  // the pause holds OK back
                         }),
                         press_when_ready(&ok_button)});
    harness_.window().findChild<QAction*>(QStringLiteral("editRemoveObjectAction"))->trigger();
    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(waited);
    // One preview from opening the dialog and none for the tuning that was taken back; a needless
    // refill would make the first number 2.
    EXPECT_EQ(committed_previews(messages.taken()), std::make_pair(1, 0));
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Remove Object"));
}

TEST_F(PatchRemoveObjectWindow, ARerollDuringAFillDropsTheFirstResult) {
    const test::ScopedEnv shown_at_once("VELMOR_PROCESSING_OVERLAY_DELAY_MS", "0");
    // One thread and the large square keep the fill running long enough for the driver to find the
    // dialog still busy.
    const test::ScopedEnv one_thread("VELMOR_RENDER_SINGLE_THREADED", "1");
    CanvasWidget& canvas = open(kLarge, CanvasTool::Brush, 1.0);
    canvas.set_selection_from_region(QRegion(QRect(76, 76, 104, 104)));
    test::StatusMessages messages(harness_.window().statusBar());
    QString filling;
    QString variation;
    // The first step is deliberately not wrapped in when_ready(): it has to press reroll while OK
    // is still disabled. The second waits as usual and so sees the result of the reroll.
    DialogDriver driver({[&](QDialog& dialog) {
                             filling = label(dialog, "removeObjectStatusLabel");
                             reroll_button(dialog)->click();
                             return true;
                         },
                         when_ready([&](QDialog& dialog) {
                             variation = label(dialog, "removeObjectVariationLabel");
                             ok_button(dialog)->click();
                         })});
    harness_.window().findChild<QAction*>(QStringLiteral("editRemoveObjectAction"))->trigger();
    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(filling.startsWith(QStringLiteral("Filling..."))) << filling.toStdString();
    EXPECT_EQ(variation, QStringLiteral("Variation 2"));
    // The second variation's preview and the closing report; the first never showed.
    EXPECT_EQ(committed_previews(messages.taken()), std::make_pair(0, 2));
    // Takes the mean over the 9216 pixels of the square. It was near 0 before, and the plasma
    // around it starts at grey40, about 102.
    long sum = 0;
    for (int y = 80; y < 176; ++y) {
        for (int x = 80; x < 176; ++x) {
            sum += grey(x, y);
        }
    }
    EXPECT_GT(sum / (96 * 96), 80);  // the black square is gone
}

TEST_F(PatchRemoveObjectWindow, DuplicatesAreHiddenLayersAboveTheSourceThatSurviveACancel) {
    const test::ScopedEnv shown_at_once("VELMOR_PROCESSING_OVERLAY_DELAY_MS", "0");
    CanvasWidget& canvas = open(kSpeck, CanvasTool::Brush);
    canvas.set_selection_from_region(QRegion(kAround));
    // The layer is remembered by id because the duplicates are inserted into the same list, which
    // may move its elements.
    const std::uint64_t source = layer().id();
    const std::vector<std::uint8_t> before = bytes();
    const std::size_t count = steps();
    QString copied;
    DialogDriver driver({when_ready([&](QDialog& dialog) {
        auto* duplicate = dialog.findChild<QPushButton*>(QStringLiteral("removeObjectDuplicateButton"));
        // Two copies of one variation in a single step: the second gets "(2)" added to its name.
        // Each is an undo step of its own, and Cancel takes back neither.
        duplicate->click();
        duplicate->click();
        copied = label(dialog, "removeObjectStatusLabel");
        cancel_button(dialog)->click();
    })});
    harness_.window().findChild<QAction*>(QStringLiteral("editRemoveObjectAction"))->trigger();
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(copied, QStringLiteral("Copied to \"Remove Object variation 1 (2)\""));
    EXPECT_EQ(steps(), count + 2);
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Duplicate Remove Object variation to layer"));
    const std::vector<Layer>& layers = session_->document.layers();
    ASSERT_EQ(layers.size(), 3U);
    // Each copy goes directly above the source, so the later one is at index 1 and has pushed the
    // earlier one up to index 2.
    EXPECT_EQ(layers[0].id(), source);
    EXPECT_EQ(layers[1].name(), "Remove Object variation 1 (2)");
    EXPECT_EQ(layers[2].name(), "Remove Object variation 1");
    EXPECT_EQ(std::as_const(*session_->document.find_layer(source)).pixels().const_bytes(), before);
    for (const Layer* copy : {&layers[1], &layers[2]}) {
        EXPECT_FALSE(copy->visible());
        EXPECT_EQ(copy->bounds(), (Rect{0, 0, 64, 64}));
        // Only the selected area holds the filled pixels, opaque; the rest is transparent.
        EXPECT_EQ(copy->pixels().pixel(5, 5)[3], 0);
        EXPECT_EQ(copy->pixels().pixel(31, 31)[3], 255);
        EXPECT_GT(copy->pixels().pixel(31, 31)[0], 80);
    }
}

TEST_F(PatchRemoveObjectWindow, TheDialogOpensOnTheStoredSettingsWithinTheirRanges) {
    const test::ScopedEnv shown_at_once("VELMOR_PROCESSING_OVERLAY_DELAY_MS", "0");
    {
        QSettings settings = app_settings();
        // Both values lie outside what the dialog allows. The block ends the QSettings object,
        // which writes them out before the dialog reads them.
        settings.setValue(QStringLiteral("tools/removeObjectToneMatch"), 150);
        settings.setValue(QStringLiteral("tools/removeObjectFeather"), -3);
    }
    CanvasWidget& canvas = open(kSpeck, CanvasTool::Brush);
    test::StatusMessages messages(harness_.window().statusBar());
    auto* action = harness_.window().findChild<QAction*>(QStringLiteral("editRemoveObjectAction"));
    // Without a selection only the message appears and no dialog opens, so this call needs no
    // driver.
    action->trigger();
    EXPECT_TRUE(
        messages.taken().contains(QStringLiteral("Remove Object needs a selection: select the area to remove first")));
    canvas.set_selection_from_region(QRegion(kAround));
    int tone = -1;
    int feather = -1;
    DialogDriver driver({when_ready([&](QDialog& dialog) {
        tone = dialog.findChild<QSpinBox*>(QStringLiteral("removeObjectToneMatchSpin"))->value();
        feather = dialog.findChild<QSpinBox*>(QStringLiteral("removeObjectFeatherSpin"))->value();
        ok_button(dialog)->click();
    })});
    action->trigger();
    EXPECT_TRUE(driver.finished());
    // 150 is brought down to 100 and -3 up to 0, and OK then stores the corrected values in place
    // of the old ones.
    EXPECT_EQ(tone, 100);
    EXPECT_EQ(feather, 0);
    EXPECT_EQ(harness_.setting(QStringLiteral("tools/removeObjectToneMatch")).toInt(), 100);
    EXPECT_EQ(harness_.setting(QStringLiteral("tools/removeObjectFeather")).toInt(), 0);
}

TEST_F(PatchRemoveObjectWindow, TheDialogFillsASixteenBitLayerAtItsDepth) {
    const test::ScopedEnv shown_at_once("VELMOR_PROCESSING_OVERLAY_DELAY_MS", "0");
    CanvasWidget& canvas = open(kSpeck, CanvasTool::Brush, 4.0, true);
    // Confirms that the PNG64 picture was loaded at 16 bits; otherwise the test would only repeat
    // the 8-bit case.
    ASSERT_EQ(layer().pixels().format().depth, BitDepth::u16);
    canvas.set_selection_from_region(QRegion(kAround));
    const std::size_t count = steps();
    DialogDriver driver({press_when_ready(&ok_button)});
    harness_.window().findChild<QAction*>(QStringLiteral("editRemoveObjectAction"))->trigger();
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(steps(), count + 1);
    EXPECT_EQ(layer().pixels().format().depth, BitDepth::u16);
    const auto* centre = reinterpret_cast<const std::uint16_t*>(pixel(layer(), 31, 31));
    // Multiplying by 257 turns an 8-bit value into its 16-bit equal, as 255 × 257 = 65535; the
    // limit of 80 becomes 20560.
    EXPECT_GT(centre[0], 80 * 257);
}

TEST_F(PatchRemoveObjectWindow, TheSelectionHashMixesWholeValuesOfEachRectangle) {
    // With no rectangle to mix in, the hash stays at its starting value.
    EXPECT_EQ(remove_object_selection_hash(QRegion()), 0xcbf29ce484222325ULL);
    std::uint64_t expected = 0xcbf29ce484222325ULL;
    // x, y, width and height go in, in this order, each by one XOR and one multiplication that
    // wraps at 64 bits. 300 doesn't fit into a byte, so hashing byte by byte would give another
    // result.
    for (const std::uint32_t value : {2U, 3U, 300U, 4U}) {
        expected = (expected ^ value) * 0x100000001b3ULL;
    }
    EXPECT_EQ(remove_object_selection_hash(QRegion(2, 3, 300, 4)), expected);
    // Swapping width and height must change the hash, so the order of the values counts.
    EXPECT_NE(remove_object_selection_hash(QRegion(2, 3, 4, 300)), expected);
}

TEST_F(PatchRemoveObjectWindow, NearestEdgeWalksThroughItsSourcesAndRecordsNoStepOfItsOwn) {
    CanvasWidget& canvas = open(kSpeck, CanvasTool::Patch);
    canvas.set_selection_from_region(QRegion(kAround));
    const std::vector<std::uint8_t> before = bytes();
    test::StatusMessages messages(harness_.window().statusBar());
    const std::size_t count = steps();
    // An attempt of -1 moves on to the next source with each call. The attempt counts from 0 and
    // the reported source from 1, so the first call reports source 1.
    CanvasWidget::RemoveObjectResult first = canvas.remove_object_in_selection(Method::NearestEdge, -1, false);
    ASSERT_TRUE(first.ok) << first.message.toStdString();
    const int sources = first.source_count;
    // The calls below expect sources 2 and 3 in turn; with fewer than three the walk would wrap
    // round before that.
    ASSERT_GE(sources, 3);
    EXPECT_EQ(first.method, Method::NearestEdge);
    EXPECT_EQ(first.source, 1);
    EXPECT_TRUE(messages.taken().contains(
        QStringLiteral("Removed object with source 1 of %1. Run again to try another.").arg(sources)));
    EXPECT_EQ(canvas.remove_object_in_selection(Method::NearestEdge, -1, false).source, 2);
    EXPECT_EQ(canvas.remove_object_in_selection(Method::NearestEdge, -1, false).source, 3);
    // A given attempt is taken modulo the number of sources: with 5 sources, 7 % 5 = 2 and the
    // source reported is 3.
    const CanvasWidget::RemoveObjectResult seventh = canvas.remove_object_in_selection(Method::NearestEdge, 7, false);
    EXPECT_EQ(seventh.attempt, 7 % sources);
    EXPECT_EQ(seventh.source, 7 % sources + 1);
    // Four removals through this call have left the undo list as it was, unlike the dialog, whose
    // OK adds a step.
    EXPECT_EQ(steps(), count);
    EXPECT_TRUE(same_outside(before, kAround));
    EXPECT_GT(darkest(QRect(28, 28, 8, 8)), 80);
    // Another feather is another selection: the walk starts again.
    CanvasWidget::RemoveObjectOptions feathered;
    feathered.method = Method::NearestEdge;
    feathered.attempt = -1;
    feathered.feather = 2;
    EXPECT_EQ(canvas.remove_object_in_selection(feathered).source, 1);
}

TEST_F(PatchRemoveObjectWindow, PreparingClipsTheSelectionAndBoundsTheFeather) {
    CanvasWidget& canvas = open(kSpeck, CanvasTool::Patch);
    test::StatusMessages messages(harness_.window().statusBar());
    EXPECT_EQ(canvas.prepare_remove_object({}).message,
              QStringLiteral("Remove Object needs a selection: select the area to remove first"));
    EXPECT_TRUE(
        messages.taken().contains(QStringLiteral("Remove Object needs a selection: select the area to remove first")));
    canvas.set_selection_from_region(QRegion(kAround));
    const CanvasWidget::RemoveObjectJob plain = canvas.prepare_remove_object({});
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.rect, kAround.adjusted(-1, -1, 1, 1));  // no feather still grows by one
    // The first entry is the corner of the one-pixel border and thus unselected. The rectangle is
    // 14 wide, so index 15 is row 1, column 1: document pixel (26, 26), the first selected one.
    EXPECT_EQ(plain.mask[0], 0);
    EXPECT_EQ(plain.mask[static_cast<std::size_t>(plain.rect.width()) + 1], 255);
    const auto feathered = [&](int feather) {
        CanvasWidget::RemoveObjectOptions options;
        options.feather = feather;
        return canvas.prepare_remove_object(options);
    };
    const CanvasWidget::RemoveObjectJob at_most = feathered(250);
    const CanvasWidget::RemoveObjectJob beyond = feathered(300);
    // Both feathers reach past the canvas, so equal rectangles alone would prove little; it is the
    // equal masks that show 300 being treated like 250.
    EXPECT_EQ(beyond.rect, at_most.rect);
    EXPECT_EQ(beyond.mask, at_most.mask);
    EXPECT_EQ(at_most.rect, QRect(0, 0, 64, 64));
    // Partly off the canvas: the working rectangle is clipped to it.
    canvas.set_selection_from_region(QRegion(QRect(58, 58, 6, 6)));
    // The selection covers 58 to 63 and would grow to 57 to 64. Column and row 64 lie off the
    // canvas, which leaves 57 to 63, a side of 7.
    EXPECT_EQ(canvas.prepare_remove_object({}).rect, QRect(57, 57, 7, 7));
}

TEST_F(PatchRemoveObjectWindow, EscapeStopsASlowRemovalAndLeavesTheLayerAsItWas) {
    const test::ScopedEnv shown_at_once("VELMOR_PROCESSING_OVERLAY_DELAY_MS", "0");
    const test::ScopedEnv one_thread("VELMOR_RENDER_SINGLE_THREADED", "1");
    CanvasWidget& canvas = open(kLarge, CanvasTool::Patch, 1.0);
    canvas.set_selection_from_region(QRegion(QRect(76, 76, 104, 104)));
    const std::vector<std::uint8_t> before = bytes();
    const std::size_t count = steps();
    // Queued before the call because the removal doesn't return until it ends; the key arrives
    // once it lets events through.
    QTimer::singleShot(0, &canvas, [&canvas] { QTest::keyClick(&canvas, Qt::Key_Escape); });
    const CanvasWidget::RemoveObjectResult result = canvas.remove_object_in_selection(Method::ContentAware, 0, true);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("Remove Object was cancelled"));
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(steps(), count);
    // The canvas must also have left its busy state, not merely restored the pixels.
    EXPECT_FALSE(canvas.processing_operation_active());
}

TEST_F(PatchRemoveObjectWindow, TheActivityStripsStopStaysReachableDuringTheRemoval) {
    const test::ScopedEnv shown_at_once("VELMOR_PROCESSING_OVERLAY_DELAY_MS", "0");
    const test::ScopedEnv one_thread("VELMOR_RENDER_SINGLE_THREADED", "1");
    CanvasWidget& canvas = open(kLarge, CanvasTool::Patch, 1.0);
    canvas.set_selection_from_region(QRegion(QRect(76, 76, 104, 104)));
    const std::vector<std::uint8_t> before = bytes();
    const std::size_t count = steps();
    // Shared by two sides: the strip's callback sets it, and the cancel check below reads it while
    // the removal runs. It is declared first so that it outlives both.
    bool stopped = false;
    McpActivity strip(harness_.window(), [&stopped] { stopped = true; }, false);
    strip.set_connected(QStringLiteral("Agent"));
    strip.set_operation(QStringLiteral("Remove Object"), true);
    auto* stop = strip.findChild<QPushButton*>(QStringLiteral("mcpStopButton"));
    ASSERT_NE(stop, nullptr);
    ASSERT_TRUE(stop->isEnabled());
    // The check applies only while this object lives, so it has to exist before the removal
    // starts.
    const ScopedCancelCheck stop_check([&stopped] { return stopped; });
    // The click is queued like the Escape key above. It reaches the button only if the removal
    // still lets events through to the strip.
    QTimer::singleShot(0, &canvas, [stop] { QTest::mouseClick(stop, Qt::LeftButton); });
    const CanvasWidget::RemoveObjectResult result = canvas.remove_object_in_selection(Method::ContentAware, 0, true);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("Remove Object was cancelled"));
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(steps(), count);
    strip.finish_operation();
}

TEST_F(PatchRemoveObjectWindow, ALayerRemovedDuringTheWaitIsNotHealed) {
    const test::ScopedEnv shown_at_once("VELMOR_PROCESSING_OVERLAY_DELAY_MS", "0");
    const test::ScopedEnv one_thread("VELMOR_RENDER_SINGLE_THREADED", "1");
    CanvasWidget& canvas = open(kLarge, CanvasTool::Patch, 1.0);
    canvas.set_selection_from_region(QRegion(QRect(76, 76, 104, 104)));
    // Held by value: adding a layer may move the others, and the lambda below removes this one.
    const std::uint64_t id = layer().id();
    session_->document.add_pixel_layer("Other", PixelBuffer(256, 256, PixelFormat::rgba8()));
    // The removal must start on the layer that will vanish, whichever one is active after the
    // addition.
    session_->document.set_active_layer(id);
    QTimer::singleShot(0, &canvas, [this, id] { session_->document.remove_layer(id); });
    const std::size_t count = steps();
    const CanvasWidget::RemoveObjectResult result = canvas.remove_object_in_selection(Method::ContentAware, 0, true);
    // The layer is looked for again after the wait; as it is gone, the result is dropped with a
    // message, and no undo step is recorded.
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("Remove Object needs a pixel layer"));
    EXPECT_EQ(steps(), count);
}

// ---- Patch drags.

TEST_F(PatchRemoveObjectWindow, ASourcePatchRebuildsTheSelectionFromTheDropAndKeepsIt) {
    CanvasWidget& canvas = open(kSpeck, CanvasTool::Patch);
    canvas.set_selection_from_region(QRegion(kAround));
    const std::vector<std::uint8_t> before = bytes();
    const std::size_t count = steps();
    // The drop lies 20 rows down, so the sample covers rows 46 to 57, well clear of the black
    // square that ends at row 35.
    drag(canvas, QPoint(31, 31), QPoint(31, 51));
    EXPECT_FALSE(canvas.patch_drag_active());
    EXPECT_EQ(steps(), count + 1);
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Patch"));
    EXPECT_GT(darkest(QRect(28, 28, 8, 8)), 80);
    EXPECT_TRUE(same_outside(before, kAround));
    EXPECT_EQ(canvas.selected_document_region(), QRegion(kAround));
}

TEST_F(PatchRemoveObjectWindow, ADestinationPatchCopiesTheSelectionAndMovesIt) {
    CanvasWidget& canvas = open(kSpeck, CanvasTool::Patch);
    canvas.set_patch_tool_mode(PatchToolMode::Destination);
    canvas.set_selection_from_region(QRegion(kAround));
    drag(canvas, QPoint(31, 31), QPoint(11, 31));
    // Everything moves by -20 columns: the selection to 6 to 17 and the black square to 8 to 15.
    // The copy gets a looser limit than the untouched original.
    EXPECT_EQ(canvas.selected_document_region(), QRegion(kAround.translated(-20, 0)));
    EXPECT_LT(darkest(QRect(8, 28, 8, 8)), 40);   // the black square's copy
    EXPECT_LT(darkest(QRect(28, 28, 8, 8)), 10);  // the original stays
}

TEST_F(PatchRemoveObjectWindow, ATransparentPatchKeepsTheFlatColourAndAddsTheSamplesDetail) {
    // Flat 100 on the left half; 60 / 200 stripes of two columns on the right.
    Document document(64, 64, PixelFormat::rgba8());
    PixelBuffer pixels(64, 64, PixelFormat::rgba8());
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            // Columns 32 and 33 give 60, 34 and 35 give 200, and so on. The stripes average 130,
            // so their brightness can be told from the flat 100.
            const std::uint8_t v = x < 32 ? 100 : ((x / 2) % 2 == 0 ? 60 : 200);
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    document.add_pixel_layer("Paint", pixels);
    document.set_active_layer(document.layers().back().id());
    CanvasWidget& canvas = open(std::move(document), CanvasTool::Patch);
    canvas.set_patch_tool_transparent(true);
    const QRect area(8, 20, 12, 12);
    canvas.set_selection_from_region(QRegion(area));
    // The drop is 32 columns to the right, so columns 8 to 19 sample from 40 to 51, wholly within
    // the stripes.
    drag(canvas, QPoint(14, 26), QPoint(46, 26));
    int sum = 0;
    int spread = 0;
    // Leaves out the outermost pixel on each side, which gives 10 × 10 = 100 pixels and matches
    // `count` below.
    for (int y = area.top() + 1; y < area.bottom(); ++y) {
        for (int x = area.left() + 1; x < area.right(); ++x) {
            sum += grey(x, y);
            spread = std::max(spread, std::abs(grey(x, y) - 100));
            EXPECT_EQ(pixel(layer(), x, y)[3], 255);
        }
    }
    const int count = (area.width() - 2) * (area.height() - 2);
    EXPECT_NEAR(sum / count, 100, 10);  // the area's own colour
    EXPECT_GT(spread, 30);              // and the stripes' detail
}

TEST_F(PatchRemoveObjectWindow, ASixteenBitLayerIsPatchedAndStaysSixteenBit) {
    CanvasWidget& canvas = open(kSpeck, CanvasTool::Patch, 4.0, true);
    ASSERT_EQ(layer().pixels().format().depth, BitDepth::u16);
    canvas.set_selection_from_region(QRegion(kAround));
    const std::size_t count = steps();
    // The same drag as in the 8-bit source patch, so its sample is clear of the square here too.
    drag(canvas, QPoint(31, 31), QPoint(31, 51));
    EXPECT_EQ(steps(), count + 1);
    EXPECT_EQ(layer().pixels().format().depth, BitDepth::u16);
    const std::uint16_t* centre = reinterpret_cast<const std::uint16_t*>(pixel(layer(), 31, 31));
    EXPECT_GT(centre[0], 80 * 257);
}

TEST_F(PatchRemoveObjectWindow, AShortReleaseCancelsAtOneZoomAndCommitsWhenMagnified) {
    const int distance = QApplication::startDragDistance();
    // Fixes the threshold, which otherwise depends on the platform. It applies to the whole
    // application, so the old value is put back at the end; an ASSERT in the loop would return
    // early and skip that.
    QApplication::setStartDragDistance(4);
    struct Case {
        double zoom;
        bool commits;
    };
    // The drag is one document pixel in both cases. That is 1 widget pixel at zoom 1, below the
    // threshold of 4, and 8 widget pixels at zoom 8, above it.
    for (const Case c : {Case{1.0, false}, Case{8.0, true}}) {
        CanvasWidget& canvas = open(kSpeck, CanvasTool::Patch, c.zoom);
        canvas.set_selection_from_region(QRegion(kAround));
        // Read again in each round, because open() has added a new document with a history of its
        // own.
        const std::size_t count = steps();
        drag(canvas, QPoint(31, 31), QPoint(32, 31));
        EXPECT_EQ(steps(), count + (c.commits ? 1 : 0)) << c.zoom;
        EXPECT_FALSE(canvas.patch_drag_active());
    }
    QApplication::setStartDragDistance(distance);
}

TEST_F(PatchRemoveObjectWindow, EscapeDuringAPatchDragChangesNothing) {
    CanvasWidget& canvas = open(kSpeck, CanvasTool::Patch);
    canvas.set_selection_from_region(QRegion(kAround));
    const std::vector<std::uint8_t> before = bytes();
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, QPoint(31, 31)));
    EXPECT_TRUE(canvas.patch_drag_active());
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_FALSE(canvas.patch_drag_active());
    // The button is still down after Escape, and its release falls where the source patch test
    // drops its selection. It must not commit the drag that was cancelled.
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, QPoint(31, 51)));
    EXPECT_EQ(bytes(), before);
}

TEST_F(PatchRemoveObjectWindow, ALassoWithThePatchToolIsItsOwnSelectionStep) {
    CanvasWidget& canvas = open(kSpeck, CanvasTool::Patch);
    test::StatusMessages messages(harness_.window().statusBar());
    // There is no selection yet, so the press starts a lasso rather than a patch drag.
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, QPoint(20, 20)));
    for (const QPoint p : {QPoint(44, 20), QPoint(44, 44), QPoint(20, 44)}) {
        const QPointF w(at(canvas, p));
        QMouseEvent move(QEvent::MouseMove, w, canvas.mapToGlobal(w), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &move);
    }
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, QPoint(20, 44)));
    EXPECT_TRUE(canvas.has_selection());
    EXPECT_FALSE(canvas.patch_drag_active());
    EXPECT_TRUE(messages.taken().contains(QStringLiteral(
        "Drag the selection to a clean area to sample from, or press Enter to remove the object automatically")));
}

// ---- Content-aware move.

TEST_F(PatchRemoveObjectWindow, ContentAwareMoveFillsTheSpotAndWritesTheObjectAtTheDrop) {
    CanvasWidget& canvas = open(kSpeck, CanvasTool::ContentAwareMove);
    canvas.set_selection_from_region(QRegion(kAround));
    const std::vector<std::uint8_t> before = bytes();
    const std::size_t count = steps();
    drag(canvas, QPoint(31, 31), QPoint(11, 31));
    // The pixels' step and the selection's, both under the tool's name.
    EXPECT_EQ(steps(), count + 2);
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Content-Aware Move"));
    EXPECT_GT(darkest(QRect(28, 28, 8, 8)), 60);  // the spot left is filled
    // The square lands on columns 8 to 15 and rows 28 to 35; the part tested keeps two pixels away
    // from its edges.
    EXPECT_LT(darkest(QRect(10, 30, 4, 4)), 40);  // the object's interior at the drop
    EXPECT_EQ(canvas.selected_document_region(), QRegion(kAround.translated(-20, 0)));
    // Two undos for the two steps counted above: one for the pixels and one for the selection.
    harness_.window().undo();
    harness_.window().undo();
    EXPECT_EQ(bytes(), before);
}

TEST_F(PatchRemoveObjectWindow, ContentAwareMoveOntoANewLayerLeavesTheLayerAsItWas) {
    CanvasWidget& canvas = open(kSpeck, CanvasTool::ContentAwareMove);
    canvas.set_content_aware_move_destination(1);
    canvas.set_selection_from_region(QRegion(kAround));
    const std::uint64_t original_id = layer().id();
    const std::vector<std::uint8_t> before = bytes();
    const std::size_t layers = session_->document.layers().size();
    drag(canvas, QPoint(31, 31), QPoint(11, 31));
    ASSERT_EQ(session_->document.layers().size(), layers + 1);
    EXPECT_EQ(std::as_const(*session_->document.find_layer(original_id)).pixels().const_bytes(), before);
    // The new layer has become the active one, so layer() no longer returns the original.
    const Layer& moved = layer();
    EXPECT_NE(moved.id(), original_id);
    EXPECT_EQ(moved.name(), "Content-Aware Move");
    EXPECT_EQ(session_->document.layers().back().id(), moved.id());  // directly above
    // Only the changed pixels: the filled spot and the object at the drop.
    const QRect box(moved.bounds().x, moved.bounds().y, moved.bounds().width, moved.bounds().height);
    EXPECT_TRUE(box.contains(QRect(10, 30, 4, 4)));
    EXPECT_TRUE(QRect(0, 0, 64, 64).contains(box));
    // The new layer may be smaller than the canvas; pixel() subtracts its origin, so document
    // coordinates still work here.
    EXPECT_LT(pixel(moved, 12, 32)[0], 40);
    EXPECT_EQ(pixel(moved, 12, 32)[3], 255);
}

TEST_F(PatchRemoveObjectWindow, ExtendKeepsTheObjectWhereItWas) {
    CanvasWidget& canvas = open(kSpeck, CanvasTool::ContentAwareMove);
    canvas.set_content_aware_move_mode(1);
    canvas.set_selection_from_region(QRegion(kAround));
    drag(canvas, QPoint(31, 31), QPoint(11, 31));
    // In the default mode this spot would be filled; here the black square must remain beside its
    // copy.
    EXPECT_LT(darkest(QRect(28, 28, 8, 8)), 10);
    EXPECT_LT(darkest(QRect(10, 30, 4, 4)), 40);
}

TEST_F(PatchRemoveObjectWindow, ContentAwareMoveNeedsUnselectedPixelsAround) {
    CanvasWidget& canvas = open(kSpeck, CanvasTool::ContentAwareMove);
    // The selection covers the whole canvas, so no pixel is left to fill from. The drag must then
    // be refused as a whole, with pixels, history and selection unchanged.
    canvas.set_selection_from_region(QRegion(QRect(0, 0, 64, 64)));
    test::StatusMessages messages(harness_.window().statusBar());
    const std::vector<std::uint8_t> before = bytes();
    const std::size_t count = steps();
    drag(canvas, QPoint(31, 31), QPoint(36, 31));
    EXPECT_TRUE(messages.taken().contains(
        QStringLiteral("Content-Aware Move needs unselected pixels around the selection to fill from")));
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(steps(), count);
    EXPECT_EQ(canvas.selected_document_region(), QRegion(QRect(0, 0, 64, 64)));
}

TEST(ContentAwareMoveEdgeBand, GrowsWithTheShorterSideUpTo48) {
    struct Case {
        QRect rect;
        int band;
    };
    // The cases fit a quarter of the shorter side: 23 gives 5.75 and becomes 6, 48 gives 12, and
    // 192 gives exactly 48. For 900 it would be 225, which is held at 48.
    for (const Case c : {Case{QRect(0, 0, 100, 23), 6}, Case{QRect(0, 0, 48, 60), 12}, Case{QRect(0, 0, 192, 300), 48},
                         Case{QRect(0, 0, 1000, 900), 48}}) {
        EXPECT_EQ(CanvasWidget::content_aware_move_edge_band(c.rect), c.band) << c.rect.width();
    }
}

}  // namespace
}  // namespace velmor::ui
