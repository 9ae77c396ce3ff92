/*
 * Checks how style text with @ tokens becomes plain Qt style sheets: color roles are looked up in
 * a palette, icon tokens become resource paths and text sizes follow the user's percentage.
 * Widgets keep the unresolved template next to the resolved sheet, so a rebuild after a theme
 * change can resolve it again. The color scheme, custom palette and text size are shared by the
 * whole process, and the fixture puts them back to dark, none and 100 percent after each test. The
 * literal color values expected here are those of the dark palette.
 */
#include "ui/shell/themed_style.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QWidget>

#include <vector>

#include "support/qt_print.h"
#include "ui/shell/theme_icons.h"
#include "ui/shell/ui_text_size.h"

namespace velmor::ui {
namespace {

// Collects the framework warnings logged while it lives.
class WarningLog {
public:
    // Qt takes a plain function pointer as handler, so the lambda cannot capture the object and
    // writes to a static list instead. The list outlives each log and is therefore emptied first.
    // Messages of other types are swallowed while the handler is installed, as nothing is passed
    // on to the previous one.
    WarningLog() {
        entries().clear();
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg) {
                entries().push_back(text);
            }
        });
    }
    ~WarningLog() { qInstallMessageHandler(previous_); }
    static std::vector<QString>& entries() {
        static std::vector<QString> list;
        return list;
    }

private:
    QtMessageHandler previous_ = nullptr;
};

class ThemedStyle : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a test that stops early in the light scheme or at 80
    // percent cannot shift what the next one expects.
    void TearDown() override {
        clear_active_custom_palette();
        set_active_color_scheme(ColorScheme::Dark);
        set_ui_text_size_percent(100);
    }
};

TEST_F(ThemedStyle, TokensResolve) {
    struct Case {
        const char* in;
        QString out;
    };
    // Text without tokens passes through unchanged. Role names are matched whole, so
    // @accent_bright does not become the value of @accent followed by "_bright", and they are
    // case-sensitive, so @WINDOW_BG is left alone.
    const Case cases[] = {
        {"QWidget { border: 1px solid red; }", QStringLiteral("QWidget { border: 1px solid red; }")},
        {"background: @canvas_layer_selection_fill;", QStringLiteral("background: #5faaff;")},
        {"color: @accent_bright; border-color: @accent;", QStringLiteral("color: #3d9bff; border-color: #1473e6;")},
        {"image: url(@icon(checkmark));", QStringLiteral("image: url(") + themed_icon_url(QStringLiteral("checkmark")) + QStringLiteral(");")},
        {"a: @WINDOW_BG;", QStringLiteral("a: @WINDOW_BG;")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(apply_theme_tokens(QString::fromLatin1(c.in), dark_palette()), c.out) << c.in;
    }
    // The palette argument decides, not the active scheme, which is still dark here.
    EXPECT_EQ(apply_theme_tokens(QStringLiteral("@window_bg"), light_palette()), light_palette().window_bg.name());
}

TEST_F(ThemedStyle, UnknownRolesStayAndWarnOncePerOccurrence) {
    WarningLog log;
    EXPECT_EQ(apply_theme_tokens(QStringLiteral("a: @nosuchrole; b: @nosuchrole; c: @icon();")),
              QStringLiteral("a: @nosuchrole; b: @nosuchrole; c: @icon();"));
    // The repeated role is reported twice, and @icon() without a name is treated as a role called
    // "icon", which makes three.
    ASSERT_EQ(WarningLog::entries().size(), 3u);
    EXPECT_EQ(WarningLog::entries()[0], QStringLiteral("theme_qss: unknown color role \"nosuchrole\""));
    EXPECT_EQ(WarningLog::entries()[2], QStringLiteral("theme_qss: unknown color role \"icon\""));
}

TEST_F(ThemedStyle, IconPathsAreResourcesWithLightVariants) {
    for (const QString& name : stylesheet_referenced_icon_names()) {
        EXPECT_TRUE(QFile::exists(themed_icon_url(name))) << name.toStdString();
        EXPECT_FALSE(builtin_icon_svg(name).isEmpty()) << name.toStdString();
    }
    EXPECT_TRUE(builtin_icon_stems().contains(QStringLiteral("chevron-right")));
    EXPECT_EQ(themed_icon_url(QStringLiteral("checkmark")), QStringLiteral(":/velmor/icons/checkmark.svg"));
    // Only some icons have a light variant: spin-plus moves to the light folder, while checkmark
    // and chevron-right keep their path.
    set_active_color_scheme(ColorScheme::Light);
    EXPECT_EQ(themed_icon_url(QStringLiteral("checkmark")), QStringLiteral(":/velmor/icons/checkmark.svg"));
    EXPECT_EQ(themed_icon_url(QStringLiteral("spin-plus")), QStringLiteral(":/velmor/icons/light/spin-plus.svg"));
    EXPECT_EQ(themed_icon_url(QStringLiteral("chevron-right")), QStringLiteral(":/velmor/icons/chevron-right.svg"));
    EXPECT_FALSE(themed_svg_icon(QStringLiteral("chevron-right")).isNull());
    // An unknown name gives a null icon, which callers can test for.
    EXPECT_TRUE(themed_svg_icon(QStringLiteral("no-such-icon")).isNull());
}

TEST_F(ThemedStyle, TextSizesResolveBeforeRoles) {
    // At 80 percent the 10px font becomes 8px, but @tx(10) stays 10 because lengths do not shrink.
    // The marked size counts as already scaled: it is kept and its marker removed. @tx starts like
    // a color role, so it must be replaced before roles are looked up.
    set_ui_text_size_percent(80);
    EXPECT_EQ(apply_theme_tokens(QStringLiteral("font-size: 10px; color: @accent; w: @tx(10); "
                                                "font-size:10px /* scaled */;")),
              QStringLiteral("font-size: 8px; color: #1473e6; w: 10; font-size:10px;"));
}

TEST_F(ThemedStyle, WidgetsKeepTemplatesAndFollowTheTheme) {
    QWidget root;
    auto* child = new QWidget(&root);
    auto* plain = new QWidget(&root);
    auto* label = new QLabel(&root);
    set_themed_style(*child, QStringLiteral("QWidget { background: @window_bg; }"));
    plain->setStyleSheet(QStringLiteral("QWidget { color: red; }"));
    // The widget had an ordinary style sheet, which becomes the start of its template, so later
    // rebuilds keep the red rule.
    append_themed_style(*plain, QStringLiteral(" QLabel { color: @text_primary; }"));
    set_themed_label_text(*label, QStringLiteral("<span style='color:@accent_bright'>x</span>"));
    EXPECT_EQ(themed_style_template(*plain), QStringLiteral("QWidget { color: red; } QLabel { color: @text_primary; }"));
    // A widget that was never given a themed style has an empty template.
    EXPECT_EQ(themed_style_template(root), QString());
    EXPECT_EQ(child->styleSheet(), QStringLiteral("QWidget { background: #262626; }"));
    EXPECT_EQ(label->text(), QStringLiteral("<span style='color:#3d9bff'>x</span>"));

    set_active_color_scheme(ColorScheme::Light);
    // The scheme has to change first, since the rebuild resolves the templates against the palette
    // active at that moment. It covers the label's rich text as well as style sheets, and leaves
    // the unthemed root without one.
    rebuild_themed_styles_in(root);
    const QString light_bg = light_palette().window_bg.name();
    EXPECT_EQ(child->styleSheet(), QStringLiteral("QWidget { background: %1; }").arg(light_bg));
    EXPECT_EQ(plain->styleSheet(),
              QStringLiteral("QWidget { color: red; } QLabel { color: %1; }").arg(light_palette().text_primary.name()));
    EXPECT_EQ(label->text(), QStringLiteral("<span style='color:%1'>x</span>").arg(light_palette().accent_bright.name()));
    EXPECT_EQ(root.styleSheet(), QString());
}

TEST_F(ThemedStyle, UnchangedResultIsNotAssignedAgain) {
    QWidget widget;
    int style_changes = 0;
    class Counter : public QObject {
    public:
        explicit Counter(int& count) : count_(count) {}
        // Returning false lets the event go on to the widget, so counting does not alter its
        // behavior.
        bool eventFilter(QObject*, QEvent* event) override {
            count_ += event->type() == QEvent::StyleChange ? 1 : 0;
            return false;
        }
        int& count_;
    } counter(style_changes);
    widget.installEventFilter(&counter);
    set_themed_style(widget, QStringLiteral("QWidget { color: @text_primary; }"));
    // How many events one assignment causes is left open; what matters is that the count stays the
    // same from here on.
    const int after_first = style_changes;
    EXPECT_GT(after_first, 0);
    set_themed_style(widget, QStringLiteral("QWidget { color: @text_primary; }"));
    // Neither setting the same template nor rebuilding under the same theme assigns the sheet
    // again, which would make Qt restyle the widget for nothing.
    rebuild_themed_style(widget);
    EXPECT_EQ(style_changes, after_first);
}

}  // namespace
}  // namespace velmor::ui
