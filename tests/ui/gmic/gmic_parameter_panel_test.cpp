/*
 * Checks how the parameter panel turns "#@gui" parameter lines into rows and how values travel
 * between text and widgets. Most tests build a filter from a few lines, write value strings with
 * set_values or apply_status, and read them back with values(). The fixture counts the panel's two
 * callbacks, one for changed values and one for points. The rule behind those counts is that edits
 * through the widgets or set_point report a change, while writes from code stay silent.
 */
#include "ui/gmic/gmic_parameter_panel.h"

#include "support/window_harness.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/gmic/gmic_parameter_values_p.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>

#include <string>
#include <vector>

namespace velmor::ui {
namespace {

using Values = std::vector<std::string>;

// A one-filter "#@gui" catalog: each text is one parameter line.
gmic::Filter filter_of(const std::vector<std::string>& parameters) {
    // Each line gets the "#@gui : " prefix under one fixed header, so callers write just the
    // parameter itself, such as "A = int(3,0,10)".
    std::string library = "#@gui Test : fx_test\n";
    for (const std::string& line : parameters) {
        library += "#@gui : " + line + "\n";
    }
    const gmic::Catalog catalog = gmic::parse_catalog(library);
    EXPECT_EQ(catalog.filters.size(), 1U);
    EXPECT_TRUE(catalog.errors.empty());
    // Returned by value because the catalog is local. The empty filter keeps front() from being
    // called on an empty list after the checks above have failed.
    return catalog.filters.empty() ? gmic::Filter{} : catalog.filters.front();
}

// The panel itself is never put on screen here. That is why the tests ask isHidden(), which tells
// whether a row was hidden explicitly, and not isVisible(), which would be false for all rows.
class GmicParameterPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        panel.set_changed_callback([this](bool updates) {
            ++changes;
            last_updates_preview = updates;
        });
        panel.set_points_changed_callback([this] { ++point_reports; });
    }

    void show(const std::vector<std::string>& parameters, const Values& values = {}) {
        panel.set_filter(filter_of(parameters), values);
        // The rows of the filter before go later; names are looked up afresh.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // set_filter reports points on its own, so the counters restart here and a test sees just
        // what follows.
        changes = 0;
        point_reports = 0;
    }

    template <typename T>
    T* child(const QString& name) {
        T* found = panel.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    template <typename T>
    T* inner(int row) {
        // A row's named widget is either the control itself, as with a line of text, or a
        // container around several controls, as with a colour. The cast tries the first case, the
        // child search covers the second.
        QWidget* widget = child<QWidget>(QStringLiteral("gmicParameter%1").arg(row));
        if (widget == nullptr) {
            return nullptr;
        }
        T* itself = qobject_cast<T*>(widget);
        return itself != nullptr ? itself : widget->findChild<T*>();
    }

    QWidget* label_of(int row) {
        // Gives null for a row that spans both columns and has no label, such as a note or a
        // button.
        auto* form = qobject_cast<QFormLayout*>(panel.layout());
        return form->labelForField(child<QWidget>(QStringLiteral("gmicParameter%1").arg(row)));
    }

    GmicParameterPanel panel;
    int changes = 0;
    int point_reports = 0;
    bool last_updates_preview = false;
};

TEST(GmicParameterValues, NumberText) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // Zeros are trimmed after the decimal point alone: 2.5 at 3 decimals gives "2.5", but 100 at 0
    // decimals stays "100". A value that rounds to zero loses its sign, so -0.04 at 1 decimal is
    // "0".
    for (const Case& c : {Case{-0.04, 1, "0"}, Case{2.5, 3, "2.5"}, Case{-1.25, 2, "-1.25"}, Case{7, 0, "7"},
                          Case{100, 0, "100"}, Case{100, 2, "100"}, Case{0.125, 3, "0.125"}, Case{-0.0, 2, "0"}}) {
        EXPECT_EQ(gmic_values::number_text(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
    }
}

TEST(GmicParameterValues, UnquotedTextAndParts) {
    struct Case {
        std::string value;
        QString text;
    };
    // The outer quotes go when both are there, so a lone quote stays as text. A hex escape takes
    // exactly two digits: in \x01e the e remains a letter although it is a hex digit, and the
    // incomplete \x4 just loses its backslash. A backslash right before the closing quote is kept.
    for (const Case& c : {Case{"\"a\\\"b\"", QStringLiteral("a\"b")}, Case{"\"\"", QString()},
                          Case{"\"", QStringLiteral("\"")}, Case{"plain", QStringLiteral("plain")},
                          Case{"\"a\\\\b\"", QStringLiteral("a\\b")}, Case{"\"ends\\\"", QStringLiteral("ends\\")},
                          Case{"\"caf\xC3\xA9\"", QStringLiteral("caf\u00e9")},
                          Case{"\"a\\nb\\tc\\rd\\x01e\\x4\"", QStringLiteral("a\nb\tc\rd\u0001ex4")}}) {
        EXPECT_EQ(gmic_values::unquoted_text(c.value), c.text) << c.value;
    }
    // Empty text still gives one empty part, and empty parts between commas keep their place, so
    // positions are not shifted.
    EXPECT_EQ(gmic_values::value_parts(""), QStringList{QString()});
    EXPECT_EQ(gmic_values::value_parts("1,,3"), (QStringList{"1", "", "3"}));
}

TEST_F(GmicParameterPanelTest, RowsAndBindingsFollowTheParameters) {
    show({"N = note(\"Hello\")", "R = float(0.5,0,1)", "S = separator()", "B = bool(1)"});
    for (int row = 0; row < 4; ++row) {
        EXPECT_NE(panel.findChild<QWidget*>(QStringLiteral("gmicParameter%1").arg(row)), nullptr) << row;
    }
    EXPECT_NE(panel.findChild<QLabel*>("gmicParameter0"), nullptr);
    EXPECT_NE(panel.findChild<QFrame*>("gmicParameter2"), nullptr);
    EXPECT_NE(panel.findChild<QCheckBox*>("gmicParameter3"), nullptr);
    // The note and the separator take a row and a number but have no binding, so four rows give
    // two values.
    EXPECT_EQ(panel.parameter_bindings().size(), 2U);
    EXPECT_EQ(panel.values(), (Values{"0.5", "1"}));
    EXPECT_EQ(qobject_cast<QFormLayout*>(panel.layout())->rowCount(), 4);
    EXPECT_EQ(label_of(0), nullptr);
    ASSERT_NE(qobject_cast<QLabel*>(label_of(1)), nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(label_of(1))->text(), "R:");
}

TEST_F(GmicParameterPanelTest, SetFilterWritesDefaultsThenValuesWithoutReports) {
    const gmic::Filter filter = filter_of({"A = int(3,0,10)", "B = float(0.5,0,1)", "C = bool(0)"});
    // Defaults are written first and the given values over them: {"7"} ends as 7, 0.5, 0, and a
    // surplus fourth value is dropped. Points are reported twice for the defaults and once more
    // when values are given, even though this filter has no points.
    for (const auto& [given, expected, point_calls] :
         {std::tuple{Values{}, Values{"3", "0.5", "0"}, 2}, std::tuple{Values{"7"}, Values{"7", "0.5", "0"}, 3},
          std::tuple{Values{"1", "0.25", "1", "extra"}, Values{"1", "0.25", "1"}, 3}}) {
        changes = 0;
        point_reports = 0;
        panel.set_filter(filter, given);
        EXPECT_EQ(panel.values(), expected);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(point_reports, point_calls);
    }
}

TEST_F(GmicParameterPanelTest, ResetToDefaultsAfterEdits) {
    show({"A = int(3,0,10)", "T = text(\"x\")", "P = point(20,30)"});
    const Values defaults = panel.values();
    QTest::keyClicks(inner<QLineEdit>(1), "yz");
    inner<QSpinBox>(0)->setValue(9);
    // Two typed letters and one spin box step make three reports.
    EXPECT_EQ(changes, 3);
    changes = 0;
    point_reports = 0;
    panel.reset_to_defaults();
    EXPECT_EQ(panel.values(), defaults);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(point_reports, 1);
}

TEST_F(GmicParameterPanelTest, ApplyStatusIsWholeOrNothing) {
    struct Case {
        std::string status;
        bool applied;
        Values values;
    };
    // A status needs exactly one braced value for each parameter, with nothing between them but a
    // known state mark. A blank, the mark _3, an unclosed brace or a wrong count rejects it all,
    // and the defaults stay untouched. Text arrives without quotes and reads back quoted, so {abc}
    // becomes "abc".
    for (const Case& c : {Case{"", false, {"1", "\"t\""}}, Case{"{1}", false, {"1", "\"t\""}},
                          Case{"{1} {2}", false, {"1", "\"t\""}}, Case{"{1}_3{2}", false, {"1", "\"t\""}},
                          Case{"{3}{abc", false, {"1", "\"t\""}}, Case{"{1}{2}{3}", false, {"1", "\"t\""}},
                          Case{"{4}{abc}", true, {"4", "\"abc\""}}, Case{"{2}{}", true, {"2", "\"\""}}}) {
        // The rows are rebuilt for each case, so a rejected status is compared with the defaults
        // and not with the case before.
        show({"A = int(1,0,10)", "T = text(\"t\")"});
        EXPECT_EQ(panel.apply_status(c.status), c.applied) << c.status;
        EXPECT_EQ(panel.values(), c.values) << c.status;
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(point_reports, c.applied ? 1 : 0) << c.status;
    }
}

TEST_F(GmicParameterPanelTest, ApplyStatusShowsHidesAndDisablesRows) {
    show({"A = float(0,0,1)", "B = int(0,0,5)_1", "V = value(9)"});
    QWidget* second = child<QWidget>("gmicParameter1");
    EXPECT_FALSE(second->isEnabled());
    EXPECT_FALSE(label_of(1)->isEnabled());
    // The mark after a closing brace sets the row's state: _0 hides it, _1 shows it disabled and
    // _2 shows it enabled. The label follows the widget. V has no row but still needs its place in
    // the status.
    ASSERT_TRUE(panel.apply_status("{0.5}_0{2}_2{8}"));
    EXPECT_TRUE(child<QWidget>("gmicParameter0")->isHidden());
    EXPECT_TRUE(label_of(0)->isHidden());
    EXPECT_TRUE(second->isEnabled());
    EXPECT_TRUE(label_of(1)->isEnabled());
    EXPECT_EQ(panel.values(), (Values{"0.5", "2", "8"}));
    // The first row was hidden, so _1 has to bring it back as well as disable it.
    ASSERT_TRUE(panel.apply_status("{0.5}_1{2}{8}"));
    EXPECT_FALSE(child<QWidget>("gmicParameter0")->isHidden());
    EXPECT_FALSE(child<QWidget>("gmicParameter0")->isEnabled());
}

TEST_F(GmicParameterPanelTest, HiddenRowsAndPointsWithoutHandles) {
    show({"A = int(1,0,5)_0", "P = point(10,20)", "Q = point(30,40)_0", "R = point(50,60)_1"});
    EXPECT_TRUE(child<QWidget>("gmicParameter0")->isHidden());
    // Q is hidden and gives no point, while R is merely disabled and does. Indexes therefore count
    // the points that are offered and not the parameters: index 1 is R.
    ASSERT_EQ(panel.points().size(), 2U);
    EXPECT_EQ(panel.points()[0], QPointF(10, 20));
    EXPECT_EQ(panel.points()[1], QPointF(50, 60));
}

TEST_F(GmicParameterPanelTest, SetPointReportsOnlyARealMove) {
    show({"P = point(10,20)", "Q = point(30,40)"});
    panel.set_point(0, QPointF(10, 20));
    // Points are kept to one decimal, so 10.04 and 20.04 round back to 10 and 20 and nothing has
    // moved. Indexes outside the list, 5 and -1, are ignored.
    panel.set_point(0, QPointF(10.04, 20.04));
    panel.set_point(5, QPointF(1, 1));
    panel.set_point(-1, QPointF(1, 1));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(point_reports, 0);
    panel.set_point(0, QPointF(15, 20));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(point_reports, 1);
    panel.set_point(0, QPointF(15, 25));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(point_reports, 2);
    // Both coordinates change here, yet it is one move and one report. They are held to the range
    // -100 to 200.
    panel.set_point(0, QPointF(300, -300));
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(panel.values().front(), "200,-100");
}

TEST_F(GmicParameterPanelTest, BoolWrites) {
    show({"B = bool(0)"});
    // Just "true" and "1" check the box, in exactly that spelling. A checked state comes before
    // each refused text, so the "0" shows that the text unchecked the box rather than left it
    // alone.
    for (const auto& [written, read] : {std::pair{"true", "1"}, std::pair{"True", "0"}, std::pair{"1", "1"},
                                         std::pair{"yes", "0"}, std::pair{"1", "1"}, std::pair{"2", "0"}}) {
        panel.set_values({written});
        EXPECT_EQ(panel.values(), Values{read}) << written;
    }
    EXPECT_EQ(changes, 0);
    panel.findChild<QCheckBox*>("gmicParameter0")->click();
    EXPECT_EQ(panel.values(), Values{"1"});
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(last_updates_preview);
}

TEST_F(GmicParameterPanelTest, ChoiceWrites) {
    show({"C = choice(1,\"One\",\"Two\",\"Three\")"});
    auto* box = panel.findChild<QComboBox*>("gmicParameter0");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(2), "Three");
    EXPECT_EQ(panel.values(), Values{"1"});
    // Each bad value follows a valid 2, so the 0 read afterwards cannot be left over. Out of
    // range, fractional and non-numeric texts all fall to the first entry, not to the declared
    // default of 1.
    for (const auto& [written, read] : {std::pair{"2", "2"}, std::pair{"5", "0"}, std::pair{"2", "2"},
                                         std::pair{"-1", "0"}, std::pair{"2", "2"}, std::pair{"1.5", "0"},
                                         std::pair{"2", "2"}, std::pair{"abc", "0"}}) {
        panel.set_values({written});
        EXPECT_EQ(panel.values(), Values{read}) << written;
    }
    EXPECT_EQ(changes, 0);
    box->setCurrentIndex(1);
    EXPECT_EQ(changes, 1);
}

TEST_F(GmicParameterPanelTest, ColorWritesAndReads) {
    show({"K = color(1,2,3)", "L = color(1,2,3,4)"});
    EXPECT_EQ(panel.values(), (Values{"1,2,3", "1,2,3,4"}));
    // Parts are rounded and held to 0 to 255, so 300,-5,12.6 becomes 255,0,13. A missing or
    // unreadable colour part counts as 0, but a missing alpha counts as 255, fully opaque. The row
    // with three parts drops a fourth.
    for (const auto& [written, read_plain, read_alpha] :
         {std::tuple{"300,-5,12.6", "255,0,13", "255,0,13,255"}, std::tuple{"255,128", "255,128,0", "255,128,0,255"},
          std::tuple{"", "0,0,0", "0,0,0,255"}, std::tuple{"1,2,3,40", "1,2,3", "1,2,3,40"},
          std::tuple{"x,2,3,-9", "0,2,3", "0,2,3,0"}}) {
        panel.set_values({written, written});
        EXPECT_EQ(panel.values(), (Values{read_plain, read_alpha})) << written;
    }
    EXPECT_EQ(changes, 0);
    auto* alpha = inner<QSpinBox>(1);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(inner<QSpinBox>(0), nullptr);
    alpha->setValue(77);
    EXPECT_EQ(changes, 1);
    // The colour 0,2,3 comes from the last case of the loop; the alpha box changes just the fourth
    // part.
    EXPECT_EQ(panel.values()[1], "0,2,3,77");
    auto* swatch = inner<QPushButton>(0);
    ASSERT_NE(swatch, nullptr);
    // The swatch shows no text, so the parameter's name is kept as its accessible name.
    EXPECT_EQ(swatch->accessibleName(), "K");
    EXPECT_TRUE(swatch->text().isEmpty());
}

TEST_F(GmicParameterPanelTest, PointWritesAndReads) {
    show({"P = point(20,30)"});
    EXPECT_EQ(panel.values(), Values{"20,30"});
    // An empty text still has one part, which reads as 0, while the missing second part falls to
    // 50; that gives "0,50". Parts are held to -100 to 200 and rounded to one decimal, and
    // exponents such as 1e1 are understood.
    for (const auto& [written, read] : {std::pair{"", "0,50"}, std::pair{"10", "10,50"},
                                         std::pair{"250,-150", "200,-100"}, std::pair{"33.33,50", "33.3,50"},
                                         std::pair{"-0.04,1e1", "0,10"}}) {
        panel.set_values({written});
        EXPECT_EQ(panel.values(), Values{read}) << written;
    }
    EXPECT_EQ(changes, 0);
    point_reports = 0;
    QDoubleSpinBox* x = panel.parameter_point_controls().at(0).x;
    EXPECT_EQ(x->suffix(), "%");
    x->setValue(12.5);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(point_reports, 1);
    EXPECT_EQ(panel.points().at(0), QPointF(12.5, 10));
}

TEST_F(GmicParameterPanelTest, FloatDecimalsStepsAndRange) {
    struct Case {
        const char* parameter;
        int decimals;
        int slider_steps;
        double single_step;
        double lower;
        double upper;
    };
    // The single step is a hundredth of the span, with 0.001 for an empty range. Slider steps are
    // the span times ten to the power of the decimals, kept between 1 and 1000000: 0 to 100 at 2
    // decimals gives 10000. Seven decimals in the default are cut to 6, and a default with an
    // exponent does not raise them. Bounds in reverse order are swapped.
    for (const Case& c : {Case{"R = float(0.5,0,1)", 3, 1000, 0.01, 0, 1},
                          Case{"R = float(50,0,100)", 2, 10000, 1, 0, 100},
                          Case{"R = float(0.1234567,0,10)", 6, 1000000, 0.1, 0, 10},
                          Case{"R = float(1.2345e-3,0,10)", 2, 1000, 0.1, 0, 10},
                          Case{"R = float(5,5,5)", 3, 1, 0.001, 5, 5},
                          Case{"R = float(5,10,0)", 2, 1000, 0.1, 0, 10},
                          Case{"R = float(0,0,100000)", 2, 1000000, 1000, 0, 100000}}) {
        show({c.parameter});
        auto* spin = panel.findChild<QDoubleSpinBox*>("gmicParameter0Spin");
        auto* slider = panel.findChild<QSlider*>("gmicParameter0Slider");
        ASSERT_NE(spin, nullptr) << c.parameter;
        ASSERT_NE(slider, nullptr) << c.parameter;
        EXPECT_EQ(spin->decimals(), c.decimals) << c.parameter;
        EXPECT_EQ(slider->maximum(), c.slider_steps) << c.parameter;
        EXPECT_DOUBLE_EQ(spin->singleStep(), c.single_step) << c.parameter;
        EXPECT_DOUBLE_EQ(spin->minimum(), c.lower) << c.parameter;
        EXPECT_DOUBLE_EQ(spin->maximum(), c.upper) << c.parameter;
        EXPECT_EQ(spin->maximumWidth(), 116) << c.parameter;
    }
}

TEST_F(GmicParameterPanelTest, FloatValuesAndSlider) {
    show({"R = float(0.5,0,1)"});
    auto* slider = panel.findChild<QSlider*>("gmicParameter0Slider");
    // Spin box and slider must agree after a write. At 3 decimals 0.12345 is stored as 0.123,
    // which is slider position 123.
    for (const auto& [written, read, position] :
         {std::tuple{"0.25", "0.25", 250}, std::tuple{"1", "1", 1000}, std::tuple{"7", "1", 1000},
          std::tuple{"abc", "0", 0}, std::tuple{"0.12345", "0.123", 123}}) {
        panel.set_values({written});
        EXPECT_EQ(panel.values(), Values{read}) << written;
        EXPECT_EQ(slider->value(), position) << written;
    }
    EXPECT_EQ(changes, 0);
    slider->setValue(600);
    EXPECT_EQ(panel.values(), Values{"0.6"});
    EXPECT_EQ(changes, 1);

    // With equal bounds there is no span to divide by, so the slider has to rest at 0 while the
    // value stays 5.
    show({"R = float(5,5,5)"});
    panel.set_values({"9"});
    EXPECT_EQ(panel.findChild<QSlider*>("gmicParameter0Slider")->value(), 0);
    EXPECT_EQ(panel.values(), Values{"5"});
}

TEST_F(GmicParameterPanelTest, IntRoundsAndClamps) {
    show({"I = int(2,0,10)"});
    // Halves round up, so 2.5 becomes 3. 1e30 lies far beyond an int and must still end at 10,
    // which requires limiting the value before it is converted.
    for (const auto& [written, read] : {std::pair{"3.6", "4"}, std::pair{"12", "10"}, std::pair{"2.5", "3"},
                                         std::pair{"-4", "0"}, std::pair{"x", "0"}, std::pair{"1e30", "10"}}) {
        panel.set_values({written});
        EXPECT_EQ(panel.values(), Values{read}) << written;
    }
    EXPECT_EQ(changes, 0);
    auto* slider = panel.findChild<QSlider*>("gmicParameter0Slider");
    auto* spin = panel.findChild<QSpinBox*>("gmicParameter0Spin");
    // Slider and spin box update each other, and one edit must still count as one change,
    // whichever of them was used.
    slider->setValue(7);
    EXPECT_EQ(spin->value(), 7);
    EXPECT_EQ(changes, 1);
    spin->setValue(3);
    EXPECT_EQ(slider->value(), 3);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(panel.values(), Values{"3"});
}

TEST_F(GmicParameterPanelTest, TextLineAndMultiline) {
    show({"T = text(\"a\")", "M = _text(1,\"b\")"});
    auto* line = panel.findChild<QLineEdit*>("gmicParameter0");
    auto* editor = panel.findChild<QPlainTextEdit*>("gmicParameter1");
    ASSERT_NE(line, nullptr);
    ASSERT_NE(editor, nullptr);
    // The stored form escapes quotes, backslashes, braces and line breaks. Reading back the
    // identical text shows that writing and reading are exact opposites; the braces matter because
    // they delimit the values in a status.
    const Values quoted{"\"say \\\"hi\\\" \\\\ \\{x\\}\"", "\"two\\nlines\""};
    panel.set_values(quoted);
    EXPECT_EQ(line->text(), "say \"hi\" \\ {x}");
    EXPECT_EQ(editor->toPlainText(), "two\nlines");
    EXPECT_EQ(panel.values(), quoted);
    EXPECT_EQ(changes, 0);
    // Clearing from code is not reported; the 2 below comes from the two typed letters.
    line->clear();
    QTest::keyClicks(line, "ab");
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(last_updates_preview);
    QTest::keyClicks(editor, "xy");
    EXPECT_EQ(changes, 4);
    // The underscore in _text means that edits are reported but ask for no new preview.
    EXPECT_FALSE(last_updates_preview);
    EXPECT_EQ(panel.values()[0], "\"ab\"");
}

TEST_F(GmicParameterPanelTest, ButtonStaysPressedUntilReleased) {
    show({"B = button()"});
    auto* button = panel.findChild<QPushButton*>("gmicParameter0");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "B");
    EXPECT_EQ(label_of(0), nullptr);
    // Clicking does not toggle: after the second click the value is still 1, and both clicks are
    // reported. The button stays down until release_buttons, which reports nothing.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(panel.values(), Values{"1"});
    EXPECT_EQ(changes, 2);
    panel.release_buttons();
    EXPECT_EQ(panel.values(), Values{"0"});
    EXPECT_EQ(changes, 2);
    panel.set_values({"1"});
    EXPECT_EQ(panel.values(), Values{"1"});
    // Unlike a bool row, a button takes just "1" as pressed, so "true" releases it.
    panel.set_values({"true"});
    EXPECT_EQ(panel.values(), Values{"0"});
}

TEST_F(GmicParameterPanelTest, ValueHasNoRowButAValue) {
    show({"A = int(1,0,3)", "V = value(0:0:50)", "B = bool(1)"});
    EXPECT_EQ(panel.findChild<QWidget*>("gmicParameter1"), nullptr);
    EXPECT_EQ(panel.parameter_bindings().size(), 3U);
    // The binding has no widget and keeps the text as it was written, such as "0:0:50" or "x,y",
    // without reading it as a number. It keeps values() in step with the parameters.
    EXPECT_EQ(panel.parameter_bindings()[1].widget, nullptr);
    EXPECT_EQ(panel.values(), (Values{"1", "0:0:50", "1"}));
    panel.set_values({"2", "x,y"});
    EXPECT_EQ(panel.values(), (Values{"2", "x,y", "1"}));
    panel.reset_to_defaults();
    EXPECT_EQ(panel.values(), (Values{"1", "0:0:50", "1"}));
}

TEST_F(GmicParameterPanelTest, LinkNoteAndSeparatorRows) {
    show({"L = link(\"Site\",\"https://example.org/?a=1&b=2\")", "N = note(\"Line\\none\")", "S = separator()"});
    auto* link = panel.findChild<QLabel*>("gmicParameter0");
    auto* note = panel.findChild<QLabel*>("gmicParameter1");
    auto* separator = panel.findChild<QFrame*>("gmicParameter2");
    ASSERT_NE(link, nullptr);
    ASSERT_NE(note, nullptr);
    ASSERT_NE(separator, nullptr);
    EXPECT_TRUE(link->text().startsWith("<a style=\"color:")) << link->text().toStdString();
    // The address goes into an HTML attribute, so its & must be written as &amp;.
    EXPECT_TRUE(link->text().endsWith("href=\"https://example.org/?a=1&amp;b=2\">Site</a>")) << link->text().toStdString();
    // The label must not open links by itself, because then the panel's own check of the scheme
    // would be passed by.
    EXPECT_FALSE(link->openExternalLinks());
    EXPECT_TRUE(note->wordWrap());
    EXPECT_TRUE(note->text().contains("Line<br>one")) << note->text().toStdString();
    EXPECT_EQ(separator->maximumHeight(), 1);
    EXPECT_EQ(label_of(0), nullptr);
    EXPECT_TRUE(panel.parameter_bindings().empty());
    EXPECT_TRUE(panel.values().empty());
}

// Links come from the library text: a Link or Note row opens web addresses
// only, never a file or another scheme.
TEST_F(GmicParameterPanelTest, LinksOpenOnlyWebAddresses) {
    QTextBrowser opened;
    // Handlers for the four schemes send opened addresses to the browser object, so its source
    // shows what was opened and no real program starts. File and ftp are included so that a
    // wrongly opened one would show up.
    for (const char* scheme : {"http", "https", "file", "ftp"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened, "setSource");
    }
    show({"L = link(\"Site\",\"https://example.org/a\")", "N = note(\"See <a href=x>x</a>\")"});
    auto* link = panel.findChild<QLabel*>("gmicParameter0");
    auto* note = panel.findChild<QLabel*>("gmicParameter1");
    ASSERT_NE(link, nullptr);
    ASSERT_NE(note, nullptr);
    for (QLabel* label : {link, note}) {
        // The refused addresses come first because the source keeps the last opened address; once
        // one has been opened, the check for an empty source would no longer hold.
        for (const char* refused : {"file:///nonexistent/velmor-gmic-link", "ftp://example.org/b", "javascript:x"}) {
            emit label->linkActivated(QString::fromLatin1(refused));
            EXPECT_TRUE(opened.source().isEmpty()) << refused;
        }
    }
    emit note->linkActivated(QStringLiteral("http://example.org/n"));
    EXPECT_EQ(opened.source(), QUrl("http://example.org/n"));
    emit link->linkActivated(QStringLiteral("https://example.org/a"));
    EXPECT_EQ(opened.source(), QUrl("https://example.org/a"));
    // The handlers are registered for the whole process and point to a local object, so they are
    // removed before it goes.
    for (const char* scheme : {"http", "https", "file", "ftp"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

TEST_F(GmicParameterPanelTest, FileAndFolderRows) {
    show({"F = file(\"a.png\")", "D = folder(\"/tmp\")"});
    EXPECT_EQ(panel.values(), (Values{"\"a.png\"", "\"/tmp\""}));
    auto* line = inner<QLineEdit>(0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "a.png");
    // The row pairs a text line with a button, which inner finds inside the row's container.
    EXPECT_EQ(inner<QPushButton>(1)->text(), "Browse...");
    QTest::keyClicks(line, "x");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(panel.values()[0], "\"a.pngx\"");
}

TEST_F(GmicParameterPanelTest, RowsClearedFromTheirOwnSignalGoLater) {
    const gmic::Filter replacement = filter_of({"A = int(1,0,3)"});
    show({"B = button()"});
    QPointer<QPushButton> button = panel.findChild<QPushButton*>("gmicParameter0");
    // Replaces the rows while the button is still handling its own click. Deleting it at that
    // moment would leave Qt working on a destroyed widget, so the old row must be hidden and
    // deleted later.
    panel.set_changed_callback([&](bool) { panel.set_filter(replacement, {}); });
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_FALSE(button.isNull());
    EXPECT_TRUE(button->isHidden());
    EXPECT_EQ(panel.values(), Values{"1"});
    // Without a running event loop the deferred deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(button.isNull());
    EXPECT_EQ(qobject_cast<QFormLayout*>(panel.layout())->rowCount(), 1);
}

// The swatch's colour dialog, answered in the real window: every pick shows at
// once, a cancel puts the starting colour back, and a row removed while its
// dialog is open takes nothing more.
TEST(GmicParameterPanelColor, SwatchFollowsTheColourDialog) {
    test::WindowHarness harness;
    auto* panel = new GmicParameterPanel(&harness.window());
    std::vector<bool> reports;
    panel->set_changed_callback([&reports](bool updates) { reports.push_back(updates); });
    panel->set_filter(filter_of({"K = _color(1,2,3)"}), {});
    panel->show();
    auto* swatch = panel->findChild<QWidget*>("gmicParameter0")->findChild<QPushButton*>();
    ASSERT_NE(swatch, nullptr);

    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorColorDialog"), [&](QWidget& dialog) {
        // Leaves the dialog open after the pick, so the check that follows proves the value
        // changes before anything is accepted.
        ASSERT_TRUE(apply_color_to_open_color_picker(QColor(10, 20, 30)));
        EXPECT_EQ(panel->values(), Values{"10,20,30"});
        static_cast<QDialog&>(dialog).accept();
    });
    swatch->click();
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(panel->values(), Values{"10,20,30"});
    // One entry: the pick reported, and accepting the same colour did not report again. It is
    // false because of the underscore in _color.
    EXPECT_EQ(reports, std::vector<bool>{false});
    // Either notation of the same colour is accepted, since 0a, 14 and 1e are 10, 20 and 30 in
    // hexadecimal.
    EXPECT_TRUE(swatch->styleSheet().contains(QStringLiteral("rgb(10, 20, 30)")) ||
                swatch->styleSheet().contains(QStringLiteral("#0a141e"), Qt::CaseInsensitive))
        << swatch->styleSheet().toStdString();

    answers.expect(QStringLiteral("velmorColorDialog"), [&](QWidget& dialog) {
        ASSERT_TRUE(apply_color_to_open_color_picker(QColor(0, 255, 0)));
        EXPECT_EQ(panel->values(), Values{"0,255,0"});
        static_cast<QDialog&>(dialog).reject();
    });
    swatch->click();
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(panel->values(), Values{"10,20,30"});
    // One earlier report plus two here, for the green pick and for putting the old colour back.
    EXPECT_EQ(reports.size(), 3U);

    answers.expect(QStringLiteral("velmorColorDialog"), [&](QWidget& dialog) {
        // Takes the swatch's row away under its open dialog. The later pick and the accept must
        // then reach neither the callback nor the new filter's value, so the count stays at 3.
        panel->set_filter(filter_of({"A = int(1,0,3)"}), {});
        EXPECT_TRUE(apply_color_to_open_color_picker(QColor(200, 0, 0)));
        static_cast<QDialog&>(dialog).accept();
    });
    swatch->click();
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(reports.size(), 3U);
    EXPECT_EQ(panel->values(), Values{"1"});
    // The callback refers to reports, which is destroyed before the harness and its window, so the
    // panel is deleted first.
    delete panel;
}

}  // namespace
}  // namespace velmor::ui
