// Type > Find Matching Font... in the real window: its refusals, a line drawn
// with Liberation Serif ranked through the dialog and picked into the Type
// tool, and an agent's unattended run that opens nothing.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QFont>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QSettings>
#include <QStatusBar>

#include <functional>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/window_harness.h"
#include "support/window_script.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/image_conversion.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// QRect takes x, y, width and height, so this spans x 20 to 539 and y 30 to 119. The text drawn
// below, 48 pixels high with its baseline at y 95, fits inside.
const QRect kLine(20, 30, 520, 90);

// White paper and, on a layer of its own, "Hamburgefonts" in Liberation Serif.
Document line_document() {
    Document document(600, 160, PixelFormat::rgba8());
    QImage paper(600, 160, QImage::Format_RGBA8888);
    paper.fill(Qt::white);
    Layer background(document.allocate_layer_id(), "Background", pixels_from_image_rgba(paper));
    background.set_bounds(Rect{0, 0, 600, 160});
    document.add_layer(std::move(background));
    // The image starts fully transparent, so the layer holds nothing but the glyphs and the white
    // paper shows only through the layer below.
    QImage ink(600, 160, QImage::Format_RGBA8888);
    ink.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted, so that the drawing is
        // complete by then.
        QPainter painter(&ink);
        QFont font(QStringLiteral("Liberation Serif"));
        // A size in pixels keeps the letters the same height whatever the screen's resolution; a
        // point size would scale with it.
        font.setPixelSize(48);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // The point is the left end of the baseline, not the top corner of the text.
        painter.drawText(QPointF(40, 95), QStringLiteral("Hamburgefonts"));
    }
    Layer text(document.allocate_layer_id(), "Ink", pixels_from_image_rgba(ink));
    text.set_bounds(Rect{0, 0, 600, 160});
    document.add_layer(std::move(text));
    return document;
}

QString status(MainWindow& window) { return window.statusBar()->currentMessage(); }

// Reads the family from the Type tool's font picker, which is found by its object name. A missing
// picker gives an empty string.
QString type_tool_family(MainWindow& window) {
    auto* picker = window.findChild<QFontComboBox*>(QStringLiteral("textFontCombo"));
    return picker != nullptr ? picker->currentFont().family() : QString();
}

TEST(FindMatchingFontCommand, RefusesWithoutALineSelectedAndInQuickMask) {
    // prepare runs after the document has been added and just before the command, and brings the
    // window into the state that has to be refused.
    struct Case {
        const char* what;
        std::function<void(MainWindow&, CanvasWidget&)> prepare;
        const char* message;
    };
    const Case cases[] = {
        {"no selection", [](MainWindow&, CanvasWidget&) {},
         "Select one line of text in the image first, then choose Find Matching Font."},
        {"quick mask",
         [](MainWindow& window, CanvasWidget& canvas) {
             // A valid line is selected first, so that the refusal can come from the mode and not
             // from a missing selection.
             canvas.set_selection_from_region(QRegion(kLine));
             window.toggle_quick_mask_mode();
         },
         "Find Matching Font is unavailable in Quick Mask mode"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        // Built anew for each case, so neither the selection nor the Quick Mask mode carries over.
        test::WindowHarness harness;
        // No dialog is announced to it; the list of answered ones has to stay empty to the end.
        test::DialogAnswerer answers;
        DocumentSession& session = harness.add_document(line_document(), QStringLiteral("Line"));
        item.prepare(harness.window(), *session.canvas);
        const CanvasTool tool = harness.window().current_tool();
        harness.trigger(QStringLiteral("type.find_matching_font"));
        EXPECT_EQ(status(harness.window()), QString::fromLatin1(item.message));
        EXPECT_EQ(harness.window().current_tool(), tool);
        EXPECT_TRUE(answers.answered().empty());
    }
}

TEST(FindMatchingFontCommand, RanksTheDrawingFaceFirstAndUseSetsTheTypeToolFont) {
    test::WindowHarness harness;
    DocumentSession& session = harness.add_document(line_document(), QStringLiteral("Line"));
    session.canvas->set_selection_from_region(QRegion(kLine));
    MainWindow& window = harness.window();
    // The test has to start on another tool, or the later check that the command switched to the
    // Type tool would prove nothing.
    ASSERT_NE(window.current_tool(), CanvasTool::Type);

    test::DialogAnswerer answers;
    // The callback copies its findings out here, because the dialog's widgets should not be relied
    // on after it has closed.
    QString first;
    QString compared;
    bool use_enabled = false;
    bool check_shown = false;
    answers.expect(QStringLiteral("findMatchingFontDialog"), [&](QWidget& dialog) {
        check_shown = dialog.findChild<QWidget*>(QStringLiteral("findMatchingFontAllLayersCheck")) != nullptr;
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("findMatchingFontTextEdit"));
        auto* find = dialog.findChild<QPushButton*>(QStringLiteral("findMatchingFontFindButton"));
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("findMatchingFontResultList"));
        auto* use = dialog.findChild<QPushButton*>(QStringLiteral("findMatchingFontUseButton"));
        auto* label = dialog.findChild<QLabel*>(QStringLiteral("findMatchingFontStatusLabel"));
        // An ASSERT inside the callback leaves the callback alone, not the test, so the checks
        // after the command still run.
        ASSERT_TRUE(edit && find && list && use && label);
        // Nothing to search for yet.
        find->click();
        // With an empty text field the button asks for the text instead of starting a search.
        EXPECT_EQ(label->text(), QStringLiteral("Type the text the selection shows."));
        // The blanks around the word check that stray spaces in the field do not spoil the match.
        edit->setText(QStringLiteral("  Hamburgefonts "));
        find->click();  // the search runs inside the click, pumping events
        compared = label->text();
        // Guards the next line, which reads the first row.
        ASSERT_GT(list->count(), 0);
        first = list->item(0)->text();
        use_enabled = use->isEnabled();
        // This also closes the dialog, so there is no accept() call as there would be for a plain
        // answer.
        use->click();
    });
    harness.trigger(QStringLiteral("type.find_matching_font"));
    // Comparing the whole list shows that this dialog was answered once and that no other one was.
    ASSERT_EQ(answers.answered(), std::vector<QString>{QStringLiteral("findMatchingFontDialog")});

    EXPECT_TRUE(check_shown);
    EXPECT_TRUE(compared.endsWith(QStringLiteral(" fonts compared"))) << compared.toStdString();
    // A row holds more than the family name, hence the test on its beginning; the next check looks
    // for the second line, which starts with "about".
    EXPECT_TRUE(first.startsWith(QStringLiteral("Liberation Serif"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("\nabout "))) << first.toStdString();
    EXPECT_TRUE(use_enabled);
    EXPECT_EQ(window.current_tool(), CanvasTool::Type);
    EXPECT_EQ(type_tool_family(window), QStringLiteral("Liberation Serif"));
    EXPECT_TRUE(status(window).startsWith(QStringLiteral("Type tool font: Liberation Serif")))
        << status(window).toStdString();
}

TEST(FindMatchingFontCommand, ClosingReturnsNothingAndTheLayerChoiceIsRemembered) {
    test::WindowHarness harness;
    DocumentSession& session = harness.add_document(line_document(), QStringLiteral("Line"));
    session.canvas->set_selection_from_region(QRegion(kLine));
    MainWindow& window = harness.window();
    const CanvasTool tool = window.current_tool();
    const QString family = type_tool_family(window);

    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("findMatchingFontDialog"), [](QWidget& dialog) {
        auto* check = dialog.findChild<QCheckBox*>(QStringLiteral("findMatchingFontAllLayersCheck"));
        ASSERT_NE(check, nullptr);
        // The box is ticked as long as nothing has been stored, so unticking it below is a real
        // change.
        EXPECT_TRUE(check->isChecked());
        check->setChecked(false);
        // The dialog is cancelled on purpose: the tick box has to be remembered even then, while
        // the tool and its font stay as they were.
        qobject_cast<QDialog*>(&dialog)->reject();
    });
    harness.trigger(QStringLiteral("type.find_matching_font"));
    ASSERT_EQ(answers.answered().size(), 1U);
    // The fallback given here is true, so false can come only from a value that was really
    // written.
    EXPECT_FALSE(app_settings().value(QStringLiteral("fontMatch/allLayers"), true).toBool());
    EXPECT_EQ(window.current_tool(), tool);
    EXPECT_EQ(type_tool_family(window), family);

    // The next dialog opens unchecked.
    bool checked = true;
    answers.expect(QStringLiteral("findMatchingFontDialog"), [&checked](QWidget& dialog) {
        auto* check = dialog.findChild<QCheckBox*>(QStringLiteral("findMatchingFontAllLayersCheck"));
        ASSERT_NE(check, nullptr);
        checked = check->isChecked();
        qobject_cast<QDialog*>(&dialog)->reject();
    });
    harness.trigger(QStringLiteral("type.find_matching_font"));
    EXPECT_FALSE(checked);
}

TEST(FindMatchingFontCommand, AnUnattendedRunOpensNoDialogAndChangesNothing) {
    test::WindowHarness harness;
    DocumentSession& session = harness.add_document(line_document(), QStringLiteral("Line"));
    session.canvas->set_selection_from_region(QRegion(kLine));
    MainWindow& window = harness.window();
    const CanvasTool tool = window.current_tool();
    const QString family = type_tool_family(window);
    // Taken before the script runs, so a layer added by the command would show up in the
    // comparison at the end.
    const std::size_t layers = session.document.layers().size();

    test::DialogAnswerer answers;
    // The script returns its word after the command, so getting it back shows that the command
    // neither stopped the script nor left it waiting for a dialog.
    const QString result =
        test::run_window_script(window, QStringLiteral("app.runCommand('type.find_matching_font'); return 'ran';"));
    EXPECT_EQ(result, QStringLiteral("ran"));
    EXPECT_TRUE(answers.answered().empty());
    EXPECT_EQ(window.current_tool(), tool);
    EXPECT_EQ(type_tool_family(window), family);
    EXPECT_EQ(session.document.layers().size(), layers);
    // The selection is still there, so a missing line cannot be the reason why no dialog appeared.
    EXPECT_TRUE(session.canvas->has_selection());
}

}  // namespace
}  // namespace velmor::ui
