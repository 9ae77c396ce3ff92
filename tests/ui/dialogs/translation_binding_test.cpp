/*
 * Checks how source strings bound to labels, buttons, actions and line edits become the texts they
 * show. A bind call stores the string on the object and applies it at once or at the next apply
 * call, which looks it up through the installed translators. The fixture keeps a table-driven
 * translator installed for the length of a test. The window test installs one later instead, to
 * see bound texts follow a language change. The last test covers the colon stripping by itself.
 */
#include "ui/dialogs/translation_binding.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTranslator>

#include "support/window_harness.h"

namespace velmor::ui {
namespace {

// Answers for two contexts, so a test can see which one a text used.
class TableTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override {
        // Context and source are joined with a bar, so the same source gives different answers by
        // context: "Layers" is "Ebenen" for the main window and "Couches" for "Other".
        const QString key = QString::fromUtf8(context) + QLatin1Char('|') + QString::fromUtf8(source);
        if (key == QLatin1String("velmor::ui::MainWindow|Opacity:")) {
            return QStringLiteral("Deckkraft:");
        }
        if (key == QLatin1String("velmor::ui::MainWindow|Layers")) {
            return QStringLiteral("Ebenen");
        }
        if (key == QLatin1String("Other|Layers")) {
            return QStringLiteral("Couches");
        }
        // A null string means not found here. Qt then tries the next translator and in the end
        // shows the source text.
        return {};
    }
    // A QTranslator without a loaded file counts as empty, and Qt sends no language change when an
    // empty one is installed. The window test needs that event.
    [[nodiscard]] bool isEmpty() const override { return false; }
};

struct TranslationBinding : testing::Test {
    // The member is constructed before this body runs and destroyed after the destructor's body,
    // so Qt holds its address only while it lives.
    TranslationBinding() { QCoreApplication::installTranslator(&translator); }
    ~TranslationBinding() override { QCoreApplication::removeTranslator(&translator); }
    TableTranslator translator;
};

TEST_F(TranslationBinding, LabelsTranslateThenDropTheirColonWhenAsked) {
    QLabel label;
    // Set before binding, because binding already applies the text.
    label.setProperty(kTranslationStripsTrailingColonProperty, true);
    bind_widget_text(&label, "Opacity:");
    EXPECT_EQ(label.text(), QStringLiteral("Deckkraft"));
    QLabel plain;
    bind_widget_text(&plain, "Opacity:");
    EXPECT_EQ(plain.text(), QStringLiteral("Deckkraft:"));
}

TEST_F(TranslationBinding, TheLastContextBoundServesEveryString) {
    QPushButton button;
    bind_translated_text(&button, "Layers", "");
    apply_bound_translation(&button);
    EXPECT_EQ(button.text(), QStringLiteral("Ebenen"));  // empty context: the default one
    // The object holds one context for its strings, so this call also moves the text bound earlier
    // from the default context to "Other".
    bind_translated_tooltip(&button, "Layers", "Other");
    apply_bound_translation(&button);
    EXPECT_EQ(button.text(), QStringLiteral("Couches"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Couches"));
}

TEST_F(TranslationBinding, EachKindGetsItsOwnTarget) {
    QAction action;
    action.setProperty(kTranslationStatusTipProperty, QStringLiteral("Layers"));
    bind_action_text(&action, "Layers");
    EXPECT_EQ(action.text(), QStringLiteral("Ebenen"));
    EXPECT_EQ(action.statusTip(), QStringLiteral("Ebenen"));
    QLineEdit edit;
    edit.setProperty(kTranslationStatusTipProperty, QStringLiteral("Layers"));
    bind_widget_text(&edit, "Layers");
    EXPECT_EQ(edit.placeholderText(), QStringLiteral("Ebenen"));
    EXPECT_TRUE(edit.statusTip().isEmpty());  // only actions take status tips
    // A bound empty source empties the text; no binding leaves it alone.
    QLabel label(QStringLiteral("kept"));
    // Nothing is bound to this label yet, so applying must not touch its text.
    apply_bound_translation(&label);
    EXPECT_EQ(label.text(), QStringLiteral("kept"));
    bind_widget_text(&label, "");
    EXPECT_TRUE(label.text().isEmpty());
    bind_widget_text(nullptr, "Layers");
    apply_bound_translation(nullptr);
}

TEST(TranslationBindingAtTheWindow, ALanguageChangeAppliesBoundTextsAgain) {
    test::WindowHarness harness;
    auto* label = new QLabel(&harness.window());
    bind_widget_text(label, "Layers");
    auto* action = new QAction(&harness.window());
    bind_action_text(action, "Layers");
    EXPECT_EQ(label->text(), QStringLiteral("Layers"));
    TableTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // Qt posts the language change to top-level windows, so the texts change only once the event
    // queue has run.
    QCoreApplication::processEvents();
    EXPECT_EQ(label->text(), QStringLiteral("Ebenen"));
    EXPECT_EQ(action->text(), QStringLiteral("Ebenen"));
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::processEvents();
    EXPECT_EQ(label->text(), QStringLiteral("Layers"));
}

TEST(StripTrailingColon, Cases) {
    struct Case {
        QString in;
        QString out;
    };
    // Without a colon the text comes back as it was, outer spaces included. With one, the spaces
    // around go too and a single colon is removed, be it ASCII or full-width.
    const Case cases[] = {
        {QStringLiteral("  Size  "), QStringLiteral("  Size  ")},
        {QStringLiteral("  Size : "), QStringLiteral("Size")},
        {QStringLiteral("Größe\uFF1A"), QStringLiteral("Größe")},
        {QStringLiteral("Ratio::"), QStringLiteral("Ratio:")},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strip_trailing_colon(c.in), c.out) << c.in.toStdString();
    }
}

}  // namespace
}  // namespace velmor::ui
