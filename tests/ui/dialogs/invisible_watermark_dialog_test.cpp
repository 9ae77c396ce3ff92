// The Add Invisible Watermark dialog, answered by object name: what it
// returns for each mode and schema, and what it offers without models.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QApplication>
#include <QKeyEvent>

#include <functional>
#include <optional>

#include "ai/trustmark.h"
#include "support/dialog_child.h"
#include "support/window_harness.h"
#include "ui/dialogs/invisible_watermark_dialog.h"

namespace velmor::ui {
namespace {

using trustmark::Schema;

// Runs the dialog with the answer; the result it returned.
std::optional<InvisibleWatermarkRequest> run_dialog(const InvisibleWatermarkDialogSupport& support,
                                                    const std::function<void(QDialog&)>& answer) {
    // The answer is queued before the request, which returns only after the dialog has closed. The
    // cast to QDialog is unchecked, so the widget with this object name has to be a QDialog.
    test::DialogAnswerer answerer;
    answerer.expect(QStringLiteral("invisibleWatermarkDialog"),
                    [&](QWidget& widget) { answer(static_cast<QDialog&>(widget)); });
    std::optional<InvisibleWatermarkRequest> result = request_invisible_watermark(nullptr, support);
    // Fails when the dialog never opened, a case in which the answer and all the checks inside it
    // would have been skipped silently.
    EXPECT_TRUE(answerer.all_answered());
    return result;
}

// The first callable says whether the models are present, the second downloads them. The second is
// empty here, so these tests depend on the models being reported as present.
const InvisibleWatermarkDialogSupport kWithModels{[] { return true; }, {}};

// Returns a reference, so the button box must exist under this name and hold a standard Ok button.
QPushButton& ok_button(QDialog& dialog) {
    return *test::dialog_child<QDialogButtonBox>(dialog, "invisibleWatermarkButtonBox").button(QDialogButtonBox::Ok);
}

// Characters take 7 bits each: 8 of them need 56 and fit the 61 data bits of this schema. The two
// characters of "hi" give 14 bits, and zeros fill the other 47.
TEST(InvisibleWatermarkDialog, ATextFillsTheStandardCapacityAndIsPaddedToItsDataBits) {
    const auto request = run_dialog(kWithModels, [](QDialog& dialog) {
        auto& edit = test::dialog_child<QLineEdit>(dialog, "invisibleWatermarkTextEdit");
        auto& remaining = test::dialog_child<QLabel>(dialog, "invisibleWatermarkRemainingLabel");
        EXPECT_EQ(test::dialog_child<QComboBox>(dialog, "invisibleWatermarkSchemaCombo").currentText(),
                  QStringLiteral("Standard: 8 characters, survives 5 damaged bits"));
        // With no text there is nothing to embed, so Ok starts disabled.
        EXPECT_FALSE(ok_button(dialog).isEnabled());
        // Nine characters are typed into a field that takes eight, so the final "I" is dropped.
        QTest::keyClicks(&edit, QStringLiteral("ABCDEFGHI"));
        EXPECT_EQ(edit.text(), QStringLiteral("ABCDEFGH"));
        EXPECT_EQ(remaining.text(), QStringLiteral("0 of 8 characters left"));
        // Non-ASCII and control characters are refused; blanks count but are not encoded.
        edit.clear();
        QTest::keyClicks(&edit, QStringLiteral(" h"));
        // The event is built by hand so that it carries the character é as its text. sendEvent
        // delivers it at once, which is why the field can be checked on the next line.
        QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"));
        QApplication::sendEvent(&edit, &accented);
        EXPECT_EQ(edit.text(), QStringLiteral(" h"));
        EXPECT_EQ(remaining.text(), QStringLiteral("6 of 8 characters left"));
        // The field now holds " hi " with a blank at each end. The request must carry "hi", so the
        // blanks are trimmed only when the result is made.
        QTest::keyClicks(&edit, QStringLiteral("i "));
        EXPECT_TRUE(ok_button(dialog).isEnabled());
        // The spin box counts in percent: 150 is returned as a strength of 1.5.
        test::dialog_child<QSpinBox>(dialog, "invisibleWatermarkStrengthSpin").setValue(150);
        ok_button(dialog).click();
    });
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->schema, Schema::BCH_5);
    EXPECT_EQ(request->text, QStringLiteral("hi"));
    std::vector<std::uint8_t> expected = trustmark::text_to_bits("hi");
    ASSERT_EQ(expected.size(), 14U);
    // The padding goes after the text bits, so the order matters as well as the length.
    expected.resize(61, 0);
    EXPECT_EQ(request->bits, expected);
    EXPECT_EQ(request->strength, 1.5F);
}

TEST(InvisibleWatermarkDialog, ARandomIdFollowsTheSchemaItWasMadeFor) {
    // The label's text is copied out while the dialog is open, to be compared with the returned
    // bits after it has closed.
    QString shown;
    const auto request = run_dialog(kWithModels, [&](QDialog& dialog) {
        auto& edit = test::dialog_child<QLineEdit>(dialog, "invisibleWatermarkTextEdit");
        QTest::keyClicks(&edit, QStringLiteral("   "));
        EXPECT_FALSE(ok_button(dialog).isEnabled()) << "blanks only";
        // An id needs no typed text, so choosing it enables Ok even though the field holds only
        // blanks.
        test::dialog_child<QRadioButton>(dialog, "invisibleWatermarkIdRadio").setChecked(true);
        EXPECT_FALSE(edit.isEnabled());
        EXPECT_TRUE(test::dialog_child<QPushButton>(dialog, "invisibleWatermarkNewIdButton").isEnabled());
        EXPECT_TRUE(ok_button(dialog).isEnabled());
        auto& combo = test::dialog_child<QComboBox>(dialog, "invisibleWatermarkSchemaCombo");
        // The schema is changed after id mode is on, so the id has to fit the new size: 75 data
        // bits instead of 61. The text limit follows as well, since 10 characters of 7 bits take
        // 70.
        combo.setCurrentIndex(3);
        EXPECT_EQ(combo.currentText(), QStringLiteral("Most capacity: 10 characters, survives 3 damaged bits"));
        EXPECT_EQ(edit.maxLength(), 10);
        // Read after the schema change, because an id made for 61 bits could not match the 75 bits
        // returned.
        shown = test::dialog_child<QLabel>(dialog, "invisibleWatermarkIdLabel").text();
        ok_button(dialog).click();
    });
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->schema, Schema::BCH_3);
    EXPECT_TRUE(request->text.isEmpty());
    ASSERT_EQ(request->bits.size(), 75U);
    // The user may note down the shown id, so it must be exactly the hex form of the bits that are
    // embedded.
    EXPECT_EQ(QString::fromStdString(trustmark::bits_to_hex(request->bits)), shown);
    EXPECT_EQ(request->strength, 1.0F);
}

TEST(InvisibleWatermarkDialog, WithoutModelsItExplainsAndOffersOnlyAGivenDownload) {
    int downloads = 0;
    bool present = false;
    // Both callables share the present flag by reference. The download sets it, and the dialog has
    // to ask the first callable again to notice the change.
    const InvisibleWatermarkDialogSupport downloadable{[&] { return present; }, [&](QWidget* parent) {
                                                           // The dialog itself is opened without a parent, yet
                                                           // the download must be given a widget to attach its
                                                           // own windows to.
                                                           EXPECT_NE(parent, nullptr);
                                                           ++downloads;
                                                           present = true;
                                                           return true;
                                                       }};
    // With neither callable set, the models count as absent and no download is offered.
    const auto cancelled = run_dialog(InvisibleWatermarkDialogSupport{}, [](QDialog& dialog) {
        EXPECT_TRUE(test::dialog_child<QLabel>(dialog, "invisibleWatermarkModelsNote").isVisible());
        EXPECT_FALSE(test::dialog_child<QPushButton>(dialog, "invisibleWatermarkDownloadButton").isVisible());
        QTest::keyClicks(&test::dialog_child<QLineEdit>(dialog, "invisibleWatermarkTextEdit"), QStringLiteral("me"));
        // Valid text is not enough: Ok also needs the models.
        EXPECT_FALSE(ok_button(dialog).isEnabled());
        dialog.reject();
    });
    EXPECT_FALSE(cancelled.has_value());
    const auto request = run_dialog(downloadable, [](QDialog& dialog) {
        auto& download = test::dialog_child<QPushButton>(dialog, "invisibleWatermarkDownloadButton");
        EXPECT_TRUE(download.isVisible());
        QTest::keyClicks(&test::dialog_child<QLineEdit>(dialog, "invisibleWatermarkTextEdit"), QStringLiteral("me"));
        // click() runs the connected slots before it returns, so the checks below already see the
        // state after the download.
        download.click();
        EXPECT_FALSE(download.isVisible());
        EXPECT_FALSE(test::dialog_child<QLabel>(dialog, "invisibleWatermarkModelsNote").isVisible());
        ok_button(dialog).click();
    });
    EXPECT_EQ(downloads, 1);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->text, QStringLiteral("me"));
}

TEST(RandomWatermarkIdBits, GivesTheCountAs0sAnd1s) {
    // Zero and negative counts give an empty list rather than an error.
    EXPECT_TRUE(random_watermark_id_bits(0).empty());
    EXPECT_TRUE(random_watermark_id_bits(-3).empty());
    // 61 is the data size of the standard schema, 64 and 65 lie on either side of a 64-bit word,
    // and 130 needs more than two words.
    for (const int count : {1, 61, 64, 65, 130}) {
        const std::vector<std::uint8_t> bits = random_watermark_id_bits(count);
        ASSERT_EQ(bits.size(), static_cast<std::size_t>(count));
        EXPECT_TRUE(std::ranges::all_of(bits, [](std::uint8_t bit) { return bit <= 1; }));
    }
    // 130 secure random bits are never all equal in practice.
    const std::vector<std::uint8_t> many = random_watermark_id_bits(130);
    // Together these two checks rule out constant output, which the test for values up to 1 would
    // accept.
    EXPECT_NE(std::ranges::count(many, 1), 0);
    EXPECT_NE(std::ranges::count(many, 0), 0);
}

}  // namespace
}  // namespace velmor::ui
