// The gradient preset popup under a button, and the order it and the
// Gradient Manager show the library in.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/presets/gradient_library.h"
#include "ui/presets/gradient_preset_popup.h"

namespace velmor::ui {
namespace {

// Fills a library in a temporary folder and checks how its gradients are ordered, shown in the
// popup and chosen from it. The fixture stores the same black-to-red gradient under different
// names and folders, since order and grouping are what matter. show_gradient_preset_popup returns
// while the popup is still open, so the popup tests find it and its parts as children by object
// name, click in them and read what the two callbacks recorded. Those object names begin with the
// button's own.
GradientDefinition two_stops() {
    GradientDefinition definition;
    definition.color_stops = {GradientColorStop{0.0f, RgbColor{0, 0, 0}, 0.5f, GradientColorStopKind::color, 0.0f},
                              GradientColorStop{1.0f, RgbColor{255, 0, 0}, 0.5f, GradientColorStopKind::color, 0.0f}};
    definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    return definition;
}

struct GradientPresetPopupTest : ::testing::Test {
    QTemporaryDir dir;
    // Declared after dir, because it is built from that path and has to be destroyed before the
    // folder is removed.
    GradientLibrary library{dir.path()};
    QString add(const char* name, const char* folder) {
        const QString id = library.add_gradient(QLatin1String(name), two_stops(), QLatin1String(folder));
        EXPECT_FALSE(id.isEmpty());
        return id;
    }
};

TEST_F(GradientPresetPopupTest, SubfoldersJoinTheirParentInTheOrder) {
    EXPECT_TRUE(gradient_preset_popup_order(library).isEmpty());
    const QString a = add("A", "");
    const QString b = add("B", "Warm");
    const QString c = add("C", "Warm-x");
    const QString d = add("D", "Warm/Dark");
    // By characters alone "Warm-x" would come before "Warm/Dark", as '-' is 0x2D and '/' is 0x2F.
    // Grouping by folder pulls D up to its parent, Warm, and leaves C last.
    EXPECT_EQ(gradient_preset_popup_order(library), (QStringList{a, b, d, c}));
    // Doubled and trailing slashes group with the same folder (which it now
    // reaches first in library order).
    const QString e = add("E", "Warm//Dark/");
    EXPECT_EQ(gradient_preset_popup_order(library), (QStringList{a, b, e, d, c}));
}

TEST_F(GradientPresetPopupTest, FoldersToggleAndAGradientIsChosenOnce) {
    add("A", "");
    const QString b = add("B", "Warm");
    add("D", "Warm/Dark");
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* button = new QPushButton("Gradient", &host);
    button->setObjectName("gradientButton");
    button->setFixedWidth(120);
    layout->addWidget(button);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QStringList chosen;
    int manages = 0;
    show_gradient_preset_popup(button, library, [&](const GradientLibraryEntry& entry) { chosen.append(entry.id); },
                               [&] { ++manages; });
    auto* popup = host.findChild<QWidget*>("gradientButtonPopup");
    ASSERT_NE(popup, nullptr);
    // The button is 120 wide, so the popup takes its minimum of 380; the button of 500 in the next
    // test gives a popup of 500.
    EXPECT_EQ(popup->width(), 380);
    EXPECT_GE(popup->height(), 440);
    auto* tree = popup->findChild<QTreeWidget*>("gradientButtonTree");
    ASSERT_NE(tree, nullptr);
    // These are the gradient "A" and the folder "Warm". "Warm/Dark" sits inside Warm, labelled
    // with its last part.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_TRUE(tree->selectedItems().isEmpty());
    QTreeWidgetItem* warm = tree->topLevelItem(1);
    EXPECT_TRUE(warm->isExpanded());
    ASSERT_EQ(warm->childCount(), 2);
    EXPECT_EQ(warm->child(0)->data(0, Qt::UserRole).toString(), b);
    EXPECT_EQ(warm->child(1)->text(0), "Dark");
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(warm).center());
    EXPECT_FALSE(warm->isExpanded());
    EXPECT_TRUE(popup->isVisible());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(warm).center());
    EXPECT_TRUE(warm->isExpanded());
    // The rectangle is taken after Warm is open again, because a row in a closed folder has none.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(warm->child(0)).center());
    EXPECT_EQ(chosen, QStringList{b});
    EXPECT_EQ(manages, 0);
    // The popup is removed later, through the event loop, so the check is repeated until the child
    // is gone.
    QTRY_VERIFY(host.findChild<QWidget*>("gradientButtonPopup") == nullptr);
}

TEST_F(GradientPresetPopupTest, ManageClosesThePopupAndHandsOver) {
    QPushButton button("Gradient");
    button.resize(500, 30);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    int manages = 0;
    // Clicking Manage must not report a choice, so the first callback fails the test if it runs.
    show_gradient_preset_popup(&button, library, [](const GradientLibraryEntry&) { FAIL(); }, [&] { ++manages; });
    // This button has no object name, so the parts have their bare names.
    auto* popup = button.findChild<QWidget*>("Popup");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->width(), 500);
    auto* tree = popup->findChild<QTreeWidget*>("Tree");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    auto* manage = popup->findChild<QPushButton*>("ManageButton");
    ASSERT_NE(manage, nullptr);
    EXPECT_EQ(manage->text(), "Manage Gradients...");
    QTest::mouseClick(manage, Qt::LeftButton);
    EXPECT_EQ(manages, 1);
    QTRY_VERIFY(button.findChild<QWidget*>("Popup") == nullptr);
}

}  // namespace
}  // namespace velmor::ui
