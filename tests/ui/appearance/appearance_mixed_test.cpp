// The marks and reports the appearance editors attach to their controls,
// driven with real key presses and clicks on shown widgets.

#include "ui/appearance/appearance_mixed.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

// The same sentence is expected in the tool tip and in the accessible description, so a change of
// wording must be made here too.
const QString kMark = QStringLiteral("Mixed: selected layers have different values");

// Looks at direct children only, so a badge on a nested control is not taken for one on its
// container. Gives null when there is none.
QLabel* badge_of(QWidget* control) {
    return control->findChild<QLabel*>(QStringLiteral("appearanceMixedBadge"), Qt::FindDirectChildrenOnly);
}

// Key presses, popups and visibility checks need a window that is really on screen, so this waits
// until it is exposed.
void show(QWidget& window) {
    window.resize(320, 200);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
}

TEST(AppearanceEditIntent, SpinBoxesReportTypingFinishedByEnterButNotArrowsOrTheProgram) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* whole = new QSpinBox;
    auto* fraction = new QDoubleSpinBox;
    // The two spin box classes share only a base class, and a braced list needs one element type,
    // hence the casts.
    for (QAbstractSpinBox* spin : {static_cast<QAbstractSpinBox*>(whole), static_cast<QAbstractSpinBox*>(fraction)}) {
        layout->addWidget(spin);
    }
    whole->setRange(0, 100);
    whole->setValue(5);
    fraction->setRange(0, 10);
    fraction->setValue(5);
    show(window);

    for (QAbstractSpinBox* spin : {static_cast<QAbstractSpinBox*>(whole), static_cast<QAbstractSpinBox*>(fraction)}) {
        SCOPED_TRACE(spin->metaObject()->className());
        int calls = 0;
        velmor::ui::install_appearance_edit_intent(spin, [&calls] { ++calls; });
        spin->setFocus();
        // Up and Down bring the value from 5 to 6 and back. The Return that follows has no typing
        // to finish, so it must not count either.
        QTest::keyClick(spin, Qt::Key_Up);
        QTest::keyClick(spin, Qt::Key_Down);
        QTest::keyClick(spin, Qt::Key_Return);
        spin->stepBy(2);
        EXPECT_EQ(calls, 0);

        // Typing the value it already shows, then Enter, counts once.
        const QString shown = spin->text();
        // Selecting first makes the typed text replace the old one instead of adding to it. After
        // the step by 2 the box holds 7, so 7 is typed over 7 and the value never changes. A
        // report tied to value changes would miss this.
        spin->selectAll();
        QTest::keyClicks(spin, shown);
        EXPECT_EQ(calls, 0);
        QTest::keyClick(spin, Qt::Key_Return);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(spin->text(), shown);
        // The first Enter used up the typing. Another one without new keys reports nothing.
        QTest::keyClick(spin, Qt::Key_Return);
        EXPECT_EQ(calls, 1);
    }
}

TEST(AppearanceEditIntent, CombosReportEveryChoiceAndButtonsEveryClick) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Normal"), QStringLiteral("Multiply")});
    auto* check = new QCheckBox(QStringLiteral("Anti-aliased"));
    auto* line = new QLineEdit;
    layout->addWidget(combo);
    layout->addWidget(check);
    layout->addWidget(line);
    show(window);

    int chosen = 0;
    int clicked = 0;
    velmor::ui::install_appearance_edit_intent(combo, [&chosen] { ++chosen; });
    velmor::ui::install_appearance_edit_intent(check, [&clicked] { ++clicked; });
    // A line edit is not a supported control. Installing on it must be harmless, and the typing at
    // the end of the test would trigger this failure if it were hooked up. The null control on the
    // next line must be accepted as well.
    velmor::ui::install_appearance_edit_intent(line, [] { ADD_FAILURE() << "a line edit reports nothing"; });
    velmor::ui::install_appearance_edit_intent(nullptr, [] {});

    combo->setCurrentIndex(1);  // the program
    // Setting the state from code changes the box but is not a click, so the counter must stay at
    // zero.
    check->setChecked(true);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(clicked, 0);

    // Choosing the entry that is already current, from the open list.
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    // This only highlights the row in the open list; the Return key makes the choice. The index
    // stays at 1, so the report must come from the act of choosing and not from a change of index.
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(combo->currentIndex(), 1);

    QTest::mouseClick(check, Qt::LeftButton);
    // The second click brings the box back to its earlier state and still counts, since clicks are
    // reported and not the resulting state.
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_EQ(clicked, 2);
    QTest::keyClicks(line, QStringLiteral("typed"));
}

TEST(AppearanceMixed, AControlInAFormRowMarksItsLabelAndRestoresItExactly) {
    QWidget window;
    auto* form = new QFormLayout(&window);
    auto* size = new QSpinBox;
    size->setToolTip(QStringLiteral("Blur size"));
    form->addRow(QStringLiteral("Size:"), size);
    // A slider beside its spin box: the row's field is the widget holding both.
    auto* row = new QWidget;
    auto* row_layout = new QHBoxLayout(row);
    auto* slider = new QSlider(Qt::Horizontal);
    auto* opacity = new QSpinBox;
    row_layout->addWidget(slider);
    row_layout->addWidget(opacity);
    form->addRow(QStringLiteral("Opacity:"), row);
    show(window);
    auto* size_label = qobject_cast<QLabel*>(form->labelForField(size));
    // The form knows the holder widget as the field, not the spin box inside it. Marking the spin
    // box must therefore find its way up to this label.
    auto* opacity_label = qobject_cast<QLabel*>(form->labelForField(row));
    ASSERT_NE(size_label, nullptr);
    ASSERT_NE(opacity_label, nullptr);

    velmor::ui::set_appearance_mixed(size, true);
    velmor::ui::set_appearance_mixed(size, true);  // a second mark changes nothing
    EXPECT_EQ(size_label->text(), "Size: (Mixed)");
    // An existing tool tip is kept and the mark goes on a line below it. A control without one,
    // like the opacity box further down, shows the mark alone.
    EXPECT_EQ(size->toolTip(), "Blur size\n" + kMark);
    EXPECT_EQ(size->accessibleDescription(), kMark);
    // The label already carries the mark, so no badge is added on top of the control.
    EXPECT_EQ(badge_of(size), nullptr);

    velmor::ui::set_appearance_mixed(opacity, true);
    EXPECT_EQ(opacity_label->text(), "Opacity: (Mixed)");
    EXPECT_EQ(opacity->toolTip(), kMark);
    EXPECT_EQ(badge_of(opacity), nullptr);

    // Marks are not counted: the size box was marked twice and a single unmark restores its label,
    // tool tip and description.
    velmor::ui::set_appearance_mixed(size, false);
    velmor::ui::set_appearance_mixed(opacity, false);
    EXPECT_EQ(size_label->text(), "Size:");
    EXPECT_EQ(size->toolTip(), "Blur size");
    EXPECT_TRUE(size->accessibleDescription().isEmpty());
    EXPECT_EQ(opacity_label->text(), "Opacity:");
    EXPECT_TRUE(opacity->toolTip().isEmpty());

    velmor::ui::set_appearance_mixed(nullptr, true);
}

TEST(AppearanceMixed, AControlOutsideFormsGetsABadgeThatFollowsItsRightEdge) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* swatch = new QWidget;
    swatch->setFixedSize(60, 24);
    layout->addWidget(swatch);
    layout->addStretch();
    show(window);

    velmor::ui::set_appearance_mixed(swatch, true);
    QLabel* badge = badge_of(swatch);
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QString::fromUtf8("\u2260"));
    EXPECT_EQ(badge->size(), QSize(12, 12));
    // The badge sits in the top right corner, at the width of the control less its own: 60 - 12 =
    // 48.
    EXPECT_EQ(badge->pos(), QPoint(48, 0));
    EXPECT_TRUE(badge->isVisible());
    // The badge covers part of the swatch, so it has to let mouse events through or clicks in that
    // corner would be lost.
    EXPECT_TRUE(badge->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(swatch->toolTip(), kMark);

    swatch->setFixedSize(100, 24);
    // Checked straight after the resize with no event processing in between, so the badge has to
    // move during the resize itself: 100 - 12 = 88.
    EXPECT_EQ(badge->pos(), QPoint(88, 0));
    swatch->setFixedSize(8, 24);  // narrower than the badge: it stays at the left edge
    // 8 - 12 would give -4, which is held at 0.
    EXPECT_EQ(badge->pos(), QPoint(0, 0));

    velmor::ui::set_appearance_mixed(swatch, false);
    EXPECT_FALSE(badge->isVisible());
    EXPECT_TRUE(swatch->toolTip().isEmpty());
    velmor::ui::set_appearance_mixed(swatch, true);
    // Unmarking only hides the badge, and marking again shows the same label. The count of one
    // label below would reveal a badge created anew on each round.
    EXPECT_EQ(badge_of(swatch), badge);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(swatch->findChildren<QLabel*>().size(), 1);

    // Unmarking a control never marked creates nothing.
    auto* plain = new QWidget(&window);
    velmor::ui::set_appearance_mixed(plain, false);
    EXPECT_EQ(badge_of(plain), nullptr);
}

TEST(AppearanceSelectionSummary, AThirdLineOnlyWhenFewerLayersCanBeEdited) {
    // The note counts only when fewer layers are editable than selected. With 3 of 3 it is dropped
    // even if given; with 2 of 3 it follows the number after a full stop, and an empty note leaves
    // no stray punctuation.
    const struct {
        int selected;
        int editable;
        const char* note;
        const char* text;
    } cases[] = {
        {3, 3, "", "3 layers selected\nValues from: Ellipse 1"},
        {3, 3, "ignored", "3 layers selected\nValues from: Ellipse 1"},
        {3, 2, "", "3 layers selected\nValues from: Ellipse 1\nEditable layers: 2"},
        {3, 2, "Locked layers are left out",
         "3 layers selected\nValues from: Ellipse 1\nEditable layers: 2. Locked layers are left out"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(velmor::ui::appearance_selection_summary(c.selected, c.editable, QStringLiteral("Ellipse 1"),
                                                           QString::fromUtf8(c.note)),
                  QString::fromUtf8(c.text));
    }
}

}  // namespace
