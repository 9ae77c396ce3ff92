// The document creation commands of the real window: plain documents with
// their Background, Paint Layer, resolution and name, File > New with the
// settings dialog, and documents made from the clipboard image.

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "support/window_harness.h"
#include "ui/menus/document_commands.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::WindowHarness;

// Creates documents by calling reset_document, by answering the File > New dialog and from a
// clipboard image, then reads back layers, locks, resolution, title, status and modified state.
// Documents opened in one window add up, and the number in an untitled name follows how many
// sessions are open. Title checks therefore depend on how many documents the same test opened or
// closed before them.
[[nodiscard]] QString status(const MainWindow& window) { return window.statusBar()->currentMessage(); }

// Names come in the order the document stores its layers: Background is first and a Paint Layer
// above it comes last.
[[nodiscard]] std::vector<std::string> layer_names(const Document& document) {
    std::vector<std::string> names;
    for (const Layer& layer : document.layers()) {
        names.push_back(layer.name());
    }
    return names;
}

// An explicit choice beats the stored preference, and the preference beats the built-in default,
// which is to add the Paint Layer. With true stored and false chosen, only Background is made.
TEST(NewDocumentCommands, ResetDocumentFollowsTheChoiceOrThePreference) {
    const struct {
        const char* name;
        std::optional<bool> preference;  // none: not stored
        std::optional<bool> choice;
        bool paint_layer;
    } cases[] = {
        {"preference off", false, std::nullopt, false},
        {"preference on", true, std::nullopt, true},
        {"no preference", std::nullopt, std::nullopt, true},
        {"choice off overrides", true, false, false},
        {"choice on overrides", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The preference is written through the harness's settings callback, and only when the
        // case has one, so "no preference" leaves the key absent instead of storing false. A new
        // harness for each case also keeps the title at Untitled-1.
        WindowHarness harness([&c](QSettings& settings) {
            if (c.preference) {
                settings.setValue(QStringLiteral("newDocument/addEmptyLayer"), *c.preference);
            }
        });
        MainWindow& window = harness.window();
        reset_document(window, 12, 8, QColor(Qt::white), QStringLiteral("New document"), 72.0, QString(), c.choice);
        ASSERT_TRUE(window.has_active_document());
        const Document& document = std::as_const(window.session().document);
        const std::vector<std::string> expected =
            c.paint_layer ? std::vector<std::string>{"Background", "Paint Layer"} : std::vector<std::string>{"Background"};
        EXPECT_EQ(layer_names(document), expected);
        // The last layer is the active one: the Paint Layer when there is one, otherwise
        // Background.
        EXPECT_EQ(document.active_layer_id(), document.layers().back().id());
        EXPECT_EQ(status(window), QStringLiteral("Created 12 x 8 document"));
        EXPECT_EQ(window.session().title, QStringLiteral("Untitled-1"));
        EXPECT_FALSE(session_is_modified(window.session()));
    }
}

TEST(NewDocumentCommands, ResetDocumentBackgroundsAndResolutions) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    // Zero, negative and not-a-number values fall back to 300. Other values are held between 1 and
    // 9999, so 0.5 becomes 1 and 20000 becomes 9999, while 150 passes unchanged.
    const struct {
        double ppi;
        double expected;
    } resolutions[] = {
        {0.0, 300.0}, {-5.0, 300.0}, {std::numeric_limits<double>::quiet_NaN(), 300.0},
        {0.5, 1.0},   {20000.0, 9999.0}, {150.0, 150.0},
    };
    for (const auto& r : resolutions) {
        // Each of the six passes opens another session. All are titled "R", yet they still count
        // towards the untitled number checked at the end.
        reset_document(window, 4, 4, QColor(Qt::white), QStringLiteral("New document"), r.ppi, QStringLiteral("R"),
                       false);
        EXPECT_EQ(window.document().print_settings().horizontal_resolution, r.expected) << r.ppi;
        EXPECT_EQ(window.document().print_settings().vertical_resolution, r.expected) << r.ppi;
    }
    reset_document(window, 5, 3, QColor(200, 10, 20), QStringLiteral("New document"), 72.0, QStringLiteral("Red"),
                   false);
    const Layer& red = std::as_const(window.document()).layers().front();
    // An opaque background is stored without an alpha channel; the transparent one further down
    // has four channels.
    EXPECT_EQ(red.pixels().format().channel_count, 3);
    // In a 5 x 3 document (4, 2) is the far corner, so the fill has to cover the whole layer.
    EXPECT_EQ(red.pixels().pixel(4, 2)[0], 200);
    EXPECT_EQ(red.pixels().pixel(4, 2)[2], 20);
    EXPECT_TRUE(layer_locks_position(red));
    // Transparency is locked on the opaque Background only; the clear one below is fixed in
    // position but leaves its transparent pixels open to painting.
    EXPECT_TRUE(layer_locks_transparent_pixels(red));
    EXPECT_EQ(window.session().title, QStringLiteral("Red"));

    reset_document(window, 5, 3, QColor(0, 0, 0, 0), QStringLiteral("New document"), 72.0, QString(), false);
    const Layer& clear = std::as_const(window.document()).layers().front();
    EXPECT_EQ(clear.pixels().format().channel_count, 4);
    EXPECT_EQ(clear.pixels().pixel(2, 1)[3], 0);
    EXPECT_TRUE(layer_locks_position(clear));
    EXPECT_FALSE(layer_locks_transparent_pixels(clear));
    // Seven sessions were open: the next untitled number is eight.
    EXPECT_EQ(window.session().title, QStringLiteral("Untitled-8"));
}

TEST(NewDocumentCommands, FileNewCleansTheNameAndAnEmptyOneTakesTheNextNumber) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    // Two open documents make three the next number, although neither of them has an untitled
    // name.
    for (const char* name : {"a", "b"}) {
        reset_document(window, 4, 4, QColor(Qt::white), QStringLiteral("New document"), 72.0,
                       QString::fromLatin1(name), false);
    }
    // Cleaning trims the outer spaces and removes the colon, the question mark and the trailing
    // dots. "..." has nothing left after that, so the suggested Untitled-3 is used.
    for (const auto& [typed, title] : {std::pair{"  My: file?..  ", "My file"}, std::pair{"...", "Untitled-3"}}) {
        // The answer has to be in place before file.new is triggered, because the checks right
        // after the trigger expect the dialog to be finished.
        DialogAnswerer answerer;
        answerer.expect(QStringLiteral("velmorNewDocumentDialog"), [typed = typed](QWidget& widget) {
            auto* name = widget.findChild<QLineEdit*>(QStringLiteral("newDocumentNameEdit"));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->text(), QStringLiteral("Untitled-3"));
            name->setText(QString::fromUtf8(typed));
            // Only the width is changed; the height keeps the dialog's own 768, which the status
            // message below shows.
            widget.findChild<QDoubleSpinBox*>(QStringLiteral("newDocumentWidthSpin"))->setValue(9);
            static_cast<QDialog&>(widget).accept();
        });
        harness.trigger(QStringLiteral("file.new"));
        EXPECT_EQ(window.session().title, QString::fromUtf8(title));
        EXPECT_EQ(window.document().width(), 9);
        EXPECT_EQ(status(window), QStringLiteral("Created 9 x 768 document"));
        // Closing leaves just the first two documents open, so the second round is offered
        // Untitled-3 again.
        ASSERT_TRUE(window.close_active_document());
    }
}

TEST(NewDocumentCommands, NewFromClipboardMakesOneModifiedLayer) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    // This format stores colour not multiplied by alpha, so green can be expected back as exactly
    // 200 at alpha 128, without rounding.
    QImage picture(6, 4, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30, 128));
    QGuiApplication::clipboard()->setImage(picture);
    QAction* action = window.registered_action(QStringLiteral("file.open_clipboard"));
    ASSERT_NE(action, nullptr);
    // The entry may be enabled only after the clipboard change has been processed, and triggering
    // a disabled action does nothing.
    ASSERT_TRUE(QTest::qWaitFor([action] { return action->isEnabled(); }));
    action->trigger();
    ASSERT_TRUE(window.has_active_document());
    const Document& document = std::as_const(window.document());
    // The image is the only layer: no Background is put under it, and unlike a Background it
    // carries no locks.
    EXPECT_EQ(layer_names(document), std::vector<std::string>{"Clipboard Image"});
    const Layer& layer = document.layers().front();
    EXPECT_EQ(document.active_layer_id(), layer.id());
    EXPECT_EQ(layer.pixels().format().channel_count, 4);
    EXPECT_EQ(layer.pixels().pixel(5, 3)[1], 200);
    EXPECT_EQ(layer.pixels().pixel(5, 3)[3], 128);
    EXPECT_EQ(layer_lock_flags(layer), 0u);
    EXPECT_EQ(document.print_settings().horizontal_resolution, 72.0);
    // Unlike a document from reset_document, one made from the clipboard counts as modified from
    // the start.
    EXPECT_TRUE(session_is_modified(window.session()));
    EXPECT_EQ(window.session().title, QStringLiteral("Untitled-1"));
    EXPECT_EQ(status(window), QStringLiteral("Created 6 x 4 document"));
}

TEST(NewDocumentCommands, AClipboardImageTooLargeOpensNothing) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    // One side at a time is a single pixel over the limit, so width and height are each proven to
    // be checked. The other side of 1 keeps each image to about 120 KB.
    for (const QSize size : {QSize(30001, 1), QSize(1, 30001)}) {
        QImage wide(size, QImage::Format_ARGB32);
        // QImage is null when its memory cannot be had, and a null image would not test the size
        // limit.
        ASSERT_FALSE(wide.isNull());
        wide.fill(Qt::black);
        window.create_clipboard_document(wide, QStringLiteral("New document"), QString());
        EXPECT_FALSE(window.has_active_document());
        EXPECT_EQ(status(window),
                  QStringLiteral("The clipboard image is too large for a new document (at most 30000 pixels a side)."));
    }
    // Exactly 30000 is still accepted, which places the limit between 30000 and 30001.
    QImage edge(30000, 1, QImage::Format_ARGB32);
    edge.fill(Qt::black);
    window.create_clipboard_document(edge, QStringLiteral("New document"), QStringLiteral("Edge"));
    ASSERT_TRUE(window.has_active_document());
    EXPECT_EQ(window.document().width(), 30000);
    EXPECT_EQ(window.session().title, QStringLiteral("Edge"));
}

}  // namespace
}  // namespace velmor::ui
