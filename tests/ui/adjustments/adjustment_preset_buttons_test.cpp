/*
 * Tests how adjustment presets are stored as files in a per-kind folder, and how the Save, Delete,
 * Import and Export buttons work on those files. PresetRoot points the store at a scratch folder
 * through an environment variable, so a test declares it before anything that looks up a preset
 * path. Buttons stands in for the owning dialog: its hooks record what the widget asks for and can
 * be told to throw. Dialogs are answered by a queue in DialogAnswerer, so an answer is queued
 * before the call that opens its dialog, and the results are checked once that call has returned.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

#include "support/file_dialog_answers.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/adjustments/adjustment_preset_buttons.h"
#include "ui/adjustments/user_adjustment_presets.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;

// A presets root of its own for each test.
struct PresetRoot {
    // The folder is declared before the variable because members are built in this order and env
    // reads folder.path(). Destruction runs in reverse, so the variable is dealt with before its
    // folder goes away.
    test::ScratchFolder folder{"velmor-presets"};
    test::ScopedEnv env{"VELMOR_ADJUSTMENT_PRESETS_DIR", folder.path().string().c_str()};
    [[nodiscard]] QString root() const { return QString::fromStdString(folder.path().string()); }
    // The subfolder name belongs to the curves kind; tests compare the paths the store returns
    // with this one.
    [[nodiscard]] QString curves() const { return root() + QStringLiteral("/curves"); }
};

// The ASSERT leaves just this helper when the file cannot be opened; the calling test is marked as
// failed but carries on. Missing parent folders are made first, since QFile does not create them.
void write_bytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so a comparison of contents means something only
// when the expected bytes are not empty.
QByteArray read_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each row pairs a typed name with the file name it must lead to. Spaces and dots are cut from
// both ends and forbidden or control characters become underscores, so "  my: preset. " turns into
// "my_ preset" before the suffix is added. Reserved Windows device names get a leading underscore
// whatever their case, even with an extension as in "Con.old", while "console" merely starts like
// one and is left alone. A name of 130 characters is cut to 120, not counting the suffix.
TEST(UserAdjustmentPresets, NamesBecomeSafeFileNames) {
    PresetRoot root;
    struct Case {
        QString name;
        QString file;  // empty: no path
    };
    for (const Case& c : std::vector<Case>{
             {QStringLiteral("  my: preset. "), QStringLiteral("my_ preset.acv")},
             {QStringLiteral("con"), QStringLiteral("_con.acv")},
             {QStringLiteral("Con.old"), QStringLiteral("_Con.old.acv")},
             {QStringLiteral("console"), QStringLiteral("console.acv")},
             {QStringLiteral("LPT3"), QStringLiteral("_LPT3.acv")},
             {QStringLiteral("a/b\\c|d?e*f<g>h\"i"), QStringLiteral("a_b_c_d_e_f_g_h_i.acv")},
             {QStringLiteral("tab\there") + QChar(127), QStringLiteral("tab_here_.acv")},
             {QString(130, u'x'), QString(120, u'x') + QStringLiteral(".acv")},
             {QStringLiteral(" . .. "), QString()},
             {QString(), QString()},
         }) {
        const QString path = user_adjustment_preset_path(AdjustmentPresetKind::curves, c.name);
        // An empty expected file marks a name with nothing left after trimming; the store then
        // answers with an empty path, which callers can test for.
        if (c.file.isEmpty()) {
            EXPECT_TRUE(path.isEmpty()) << c.name.toStdString();
        } else {
            EXPECT_EQ(path, root.curves() + QLatin1Char('/') + c.file);
        }
    }
    EXPECT_EQ(user_adjustment_presets_directory(AdjustmentPresetKind::levels), root.root() + QStringLiteral("/levels"));
    // The value 9 stands for a kind the functions do not know: it still gets a folder, "other",
    // but no suffix.
    EXPECT_EQ(user_adjustment_presets_directory(static_cast<AdjustmentPresetKind>(9)),
              root.root() + QStringLiteral("/other"));
    EXPECT_TRUE(adjustment_preset_suffix(static_cast<AdjustmentPresetKind>(9)).isEmpty());
    EXPECT_EQ(adjustment_preset_file_filter(AdjustmentPresetKind::black_white),
              QStringLiteral("Photoshop Black & White Preset (*.blw)"));
}

// "A" comes before "a" because the two are equal when case is ignored and the code unit 65 is less
// than 97. "Upper" comes last, whereas a plain code unit sort would put it ahead of "a" and "b".
// Its file also shows that the suffix is matched in either case and cut from the name.
TEST(UserAdjustmentPresets, ListingSortsIgnoringCaseThenByCodeUnits) {
    PresetRoot root;
    // A missing folder counts as an empty list, not as an error, since a user who has saved
    // nothing has no folder.
    EXPECT_TRUE(user_adjustment_presets(AdjustmentPresetKind::curves).empty()) << "no folder yet";
    for (const char* name : {"b.acv", "a.acv", "A.acv", "Upper.ACV", "skip.alv", "notes.txt"}) {
        write_bytes(root.curves() + QLatin1Char('/') + QLatin1String(name), "x");
    }
    // A directory with the right suffix must stay out of the list, so the name alone does not make
    // a preset.
    QDir().mkpath(root.curves() + QStringLiteral("/folder.acv"));
    QStringList names;
    for (const UserAdjustmentPreset& preset : user_adjustment_presets(AdjustmentPresetKind::curves)) {
        names << preset.name;
        EXPECT_TRUE(QFileInfo(preset.path).isAbsolute());
    }
    EXPECT_EQ(names, (QStringList{"A", "a", "b", "Upper"}));
}

// The widget is the last data member on purpose: its initialiser calls hooks(), whose lambdas
// capture this and use the fields above. Those fields are therefore built before the widget and
// destroyed after it. The captured pointer also means that a Buttons object must not be copied or
// moved.
struct Buttons {
    std::vector<QString> written;
    std::vector<QString> read;
    std::vector<QString> changed;
    std::optional<QString> selected;
    bool fail_write = false;
    bool fail_read = false;
    AdjustmentPresetButtons widget{AdjustmentPresetKind::curves, QStringLiteral("curves"),
                                   AdjustmentPresetButtons::Arrangement::row, hooks()};

    AdjustmentPresetButtons::Hooks hooks() {
        AdjustmentPresetButtons::Hooks result;
        // The throw comes before the path is recorded, so written lists just the calls that got
        // past the failure switch. The hook then creates a real file, which lets a later save
        // under the same name meet an existing preset.
        result.write_preset = [this](const QString& path) {
            if (fail_write) {
                throw std::runtime_error("disk full");
            }
            written.push_back(path);
            write_bytes(path, "curves");
        };
        // Records the path it is given without parsing the file, so a test decides through
        // fail_read whether the content counts as valid.
        result.read_preset = [this](const QString& path) {
            if (fail_read) {
                throw std::runtime_error("damaged");
            }
            read.push_back(path);
        };
        // Reads the field at call time, so a test can change the selection after the widget has
        // been built.
        result.selected_user_preset = [this] { return selected; };
        result.user_presets_changed = [this](const QString& name) { changed.push_back(name); };
        return result;
    }
    // Builds the object name from the key: "Save" gives "curvesSavePresetButton". The result of
    // findChild is dereferenced unchecked, so the key must name an existing button.
    QPushButton& button(const char* key) {
        return *widget.findChild<QPushButton*>(QStringLiteral("curves%1PresetButton").arg(QLatin1String(key)));
    }
};

// Makes an answer that types text and accepts the name dialog. The text is copied into the lambda,
// but offered is a bare pointer and must outlive the dialog. The cast is unchecked, so this fits a
// QInputDialog alone.
DialogAnswerer::Answer type_name(const QString& text, QString* offered = nullptr) {
    return [text, offered](QWidget& widget) {
        auto& dialog = static_cast<QInputDialog&>(widget);
        // The proposed name has to be read here, before setTextValue overwrites it.
        if (offered != nullptr) {
            *offered = dialog.textValue();
        }
        dialog.setTextValue(text);
        dialog.accept();
    };
}

// Makes an answer that clicks one button of a message box. The box must contain that button, as
// QMessageBox::button returns null otherwise. Title and text are joined with a bar, so that one
// comparison covers both, and are read before the click closes the box.
DialogAnswerer::Answer press(QMessageBox::StandardButton which, QString* text = nullptr) {
    return [which, text](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        if (text != nullptr) {
            *text = box.windowTitle() + QLatin1Char('|') + box.text();
        }
        box.button(which)->click();
    };
}

// Splits the path, because the shared helper takes a folder and the names of the files in it.
DialogAnswerer::Answer open_file(const QString& path) {
    return test::open_files_answer(QFileInfo(path).absolutePath(), {QFileInfo(path).fileName()});
}

TEST(AdjustmentPresetButtons, ButtonsAndTheirState) {
    PresetRoot root;
    Buttons buttons;
    EXPECT_EQ(buttons.widget.objectName(), QStringLiteral("curvesPresetButtons"));
    EXPECT_EQ(buttons.button("Save").text(), QStringLiteral("Save..."));
    EXPECT_FALSE(buttons.button("Import").autoDefault());
    EXPECT_FALSE(buttons.button("Delete").isEnabled());
    buttons.selected = QStringLiteral("Film");
    // The selection is a plain field here, so the widget gets no notice of the change; refresh()
    // brings the Delete button up to date.
    buttons.widget.refresh();
    EXPECT_TRUE(buttons.button("Delete").isEnabled());
    const QSize row = buttons.widget.row_size();
    int widest = 0;
    for (const char* key : {"Save", "Delete", "Import", "Export"}) {
        widest = std::max(widest, buttons.button(key).sizeHint().width());
    }
    // The row gives four buttons the width of the widest one and adds 12 pixels: a widest hint of
    // 80 makes 4 * 80 + 12 = 332. The hints depend on font and style, so the test measures them
    // instead of fixing a number.
    EXPECT_EQ(row.width(), 4 * widest + 12);
    EXPECT_EQ(buttons.widget.sizeHint(), row);

    for (const auto arrangement : {AdjustmentPresetButtons::Arrangement::column,
                                   AdjustmentPresetButtons::Arrangement::grid}) {
        // Built with default hooks, so no callback is supplied. The widget must still lay out its
        // buttons, and with nobody to report a selection Delete stays disabled.
        AdjustmentPresetButtons other(AdjustmentPresetKind::levels, QStringLiteral("levels"), arrangement, {});
        auto* save = other.findChild<QPushButton*>(QStringLiteral("levelsSavePresetButton"));
        auto* import = other.findChild<QPushButton*>(QStringLiteral("levelsImportPresetButton"));
        EXPECT_EQ(save->minimumWidth(), import->minimumWidth());
        EXPECT_FALSE(other.findChild<QPushButton*>(QStringLiteral("levelsDeletePresetButton"))->isEnabled());
    }
}

TEST(AdjustmentPresetButtons, SaveSanitisesAsksBeforeReplacingAndReportsFailures) {
    PresetRoot root;
    Buttons buttons;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("adjustmentPresetNameDialog"), type_name(QStringLiteral("  my: preset. ")));
    QTest::mouseClick(&buttons.button("Save"), Qt::LeftButton);
    // This is an ASSERT because the later steps rely on the preset being there. The write hook
    // gets the full path, while the change hook gets the cleaned name without folder or suffix.
    ASSERT_EQ(buttons.written, std::vector<QString>{root.curves() + QStringLiteral("/my_ preset.acv")});
    EXPECT_EQ(buttons.changed, std::vector<QString>{QStringLiteral("my_ preset")});

    // The selected preset's name is offered; replacing asks first.
    buttons.selected = QStringLiteral("my_ preset");
    QString offered;
    QString question;
    answers.expect(QStringLiteral("adjustmentPresetNameDialog"), type_name(QStringLiteral("my_ preset"), &offered));
    answers.expect(QStringLiteral("adjustmentPresetReplaceMessageBox"), press(QMessageBox::No, &question));
    buttons.widget.save_preset();
    EXPECT_EQ(offered, QStringLiteral("my_ preset"));
    EXPECT_EQ(question, QStringLiteral("Save Preset|A preset named \"my_ preset\" already exists. Replace it?"));
    // Answering No must end the save before the write hook is called, so the count stays at one;
    // after Yes below it rises to two.
    EXPECT_EQ(buttons.written.size(), 1U);
    answers.expect(QStringLiteral("adjustmentPresetNameDialog"), type_name(QStringLiteral("my_ preset")));
    answers.expect(QStringLiteral("adjustmentPresetReplaceMessageBox"), press(QMessageBox::Yes));
    buttons.widget.save_preset();
    EXPECT_EQ(buttons.written.size(), 2U);

    QString error;
    // Dots and spaces are trimmed to nothing, which leaves no path to save to, so the user is told
    // to enter a name and the write hook is not reached.
    answers.expect(QStringLiteral("adjustmentPresetNameDialog"), type_name(QStringLiteral(" .. . ")));
    answers.expect(QStringLiteral("adjustmentPresetNameErrorMessageBox"), press(QMessageBox::Ok, &error));
    buttons.widget.save_preset();
    EXPECT_EQ(error, QStringLiteral("Save Preset|Enter a name for the preset."));

    // The hook now throws, and the widget has to turn the exception into a message of its own;
    // "disk full" does not appear in it. "con" maps to "_con.acv", which does not exist yet, so no
    // replace question is queued.
    buttons.fail_write = true;
    answers.expect(QStringLiteral("adjustmentPresetNameDialog"), type_name(QStringLiteral("con")));
    answers.expect(QStringLiteral("adjustmentPresetSaveErrorMessageBox"), press(QMessageBox::Ok, &error));
    buttons.widget.save_preset();
    EXPECT_EQ(error, QStringLiteral("Save Preset|The preset could not be saved."));
    EXPECT_FALSE(QFileInfo::exists(root.curves() + QStringLiteral("/_con.acv")));
    EXPECT_TRUE(answers.all_answered());
}

TEST(AdjustmentPresetButtons, DeleteRemovesTheSelectedPresetAfterAsking) {
    PresetRoot root;
    Buttons buttons;
    write_bytes(root.curves() + QStringLiteral("/Film.acv"), "x");
    buttons.selected = QStringLiteral("Film");
    buttons.widget.refresh();
    DialogAnswerer answers;
    QString question;
    // No must leave the file alone. The check of changed further down also covers this step, since
    // it expects one entry in total, the one from the confirmed deletion.
    answers.expect(QStringLiteral("adjustmentPresetDeleteMessageBox"), press(QMessageBox::No, &question));
    QTest::mouseClick(&buttons.button("Delete"), Qt::LeftButton);
    EXPECT_EQ(question, QStringLiteral("Delete Preset|Delete the preset \"Film\"?"));
    EXPECT_TRUE(QFileInfo::exists(root.curves() + QStringLiteral("/Film.acv")));
    answers.expect(QStringLiteral("adjustmentPresetDeleteMessageBox"), press(QMessageBox::Yes));
    buttons.widget.delete_preset();
    EXPECT_FALSE(QFileInfo::exists(root.curves() + QStringLiteral("/Film.acv")));
    // The empty name tells the owner that no preset is to be selected after the deletion.
    EXPECT_EQ(buttons.changed, std::vector<QString>{QString()});

    QString error;
    // The field still says "Film" although its file was deleted above, so the confirmed deletion
    // has nothing to remove and must report a failure.
    answers.expect(QStringLiteral("adjustmentPresetDeleteMessageBox"), press(QMessageBox::Yes));
    answers.expect(QStringLiteral("adjustmentPresetDeleteErrorMessageBox"), press(QMessageBox::Ok, &error));
    buttons.widget.delete_preset();
    EXPECT_EQ(error, QStringLiteral("Delete Preset|The preset could not be deleted."));
    EXPECT_TRUE(answers.all_answered());
}

TEST(AdjustmentPresetButtons, ImportNumbersCopiesAndRefusesLargeOrDamagedFiles) {
    PresetRoot root;
    Buttons buttons;
    test::ScratchFolder outside;
    const QString film = QString::fromStdString((outside.path() / "Film.acv").string());
    // The length is passed explicitly because the data starts with a zero byte, at which a plain C
    // string would end.
    write_bytes(film, QByteArray("\x00\x04\x00\x01", 4));
    DialogAnswerer answers;
    answers.expect(QStringLiteral("curvesPresetImportFileDialog"), open_file(film));
    QTest::mouseClick(&buttons.button("Import"), Qt::LeftButton);
    // The same file is imported again without a replace question: the name "Film" is taken, so the
    // copy becomes "Film 2" and the first one is kept.
    answers.expect(QStringLiteral("curvesPresetImportFileDialog"), open_file(film));
    buttons.widget.import_preset();
    EXPECT_EQ(buttons.changed, (std::vector<QString>{"Film", "Film 2"}));
    EXPECT_EQ(read_bytes(root.curves() + QStringLiteral("/Film 2.acv")), read_bytes(film));
    // The read hook is given the chosen source file, not the copy in the presets folder.
    EXPECT_EQ(buttons.read, (std::vector<QString>{film, film}));

    const QString message =
        QStringLiteral("Import Preset|The preset could not be imported. The file may be damaged or unsupported.");
    const QString large = QString::fromStdString((outside.path() / "Large.acv").string());
    // One byte more than the accepted size: 65537 bytes are refused, and the 65536 bytes of the
    // next case are imported whole.
    write_bytes(large, QByteArray(65537, 'x'));
    QString error;
    answers.expect(QStringLiteral("curvesPresetImportFileDialog"), open_file(large));
    answers.expect(QStringLiteral("adjustmentPresetImportErrorMessageBox"), press(QMessageBox::Ok, &error));
    buttons.widget.import_preset();
    EXPECT_EQ(error, message);
    EXPECT_FALSE(QFileInfo::exists(root.curves() + QStringLiteral("/Large.acv")));

    const QString exact = QString::fromStdString((outside.path() / "Exact.acv").string());
    write_bytes(exact, QByteArray(65536, 'x'));
    answers.expect(QStringLiteral("curvesPresetImportFileDialog"), open_file(exact));
    buttons.widget.import_preset();
    EXPECT_EQ(read_bytes(root.curves() + QStringLiteral("/Exact.acv")).size(), 65536);

    // A file that fails to load must leave no copy behind. "Film" and "Film 2" exist by now, so
    // "Film 3" is the name a stray copy would have had.
    buttons.fail_read = true;
    error.clear();
    answers.expect(QStringLiteral("curvesPresetImportFileDialog"), open_file(film));
    answers.expect(QStringLiteral("adjustmentPresetImportErrorMessageBox"), press(QMessageBox::Ok, &error));
    buttons.widget.import_preset();
    EXPECT_EQ(error, message);
    EXPECT_FALSE(QFileInfo::exists(root.curves() + QStringLiteral("/Film 3.acv")));
    EXPECT_TRUE(answers.all_answered());
}

TEST(AdjustmentPresetButtons, ImportFailsRatherThanReplaceTheLastNumberedPreset) {
    PresetRoot root;
    Buttons buttons;
    write_bytes(root.curves() + QStringLiteral("/Name.acv"), "kept");
    // Numbering starts at 2 because the plain "Name" is the first of the series. Together with it,
    // the loop takes up every name through "Name 999", so the import finds no free one.
    for (int number = 2; number <= 999; ++number) {
        write_bytes(root.curves() + QStringLiteral("/Name %1.acv").arg(number), "kept");
    }
    test::ScratchFolder outside;
    const QString name = QString::fromStdString((outside.path() / "Name.acv").string());
    write_bytes(name, "new");
    DialogAnswerer answers;
    answers.expect(QStringLiteral("curvesPresetImportFileDialog"), open_file(name));
    answers.expect(QStringLiteral("adjustmentPresetImportErrorMessageBox"), press(QMessageBox::Ok));
    buttons.widget.import_preset();
    EXPECT_TRUE(answers.all_answered());
    // The last number is the one to check: a search that simply stopped at its limit would hand
    // out 999 and overwrite this file. The empty changed list shows that the owner was not told of
    // a new preset either.
    EXPECT_EQ(read_bytes(root.curves() + QStringLiteral("/Name 999.acv")), QByteArray("kept"));
    EXPECT_TRUE(buttons.changed.empty());
}

TEST(AdjustmentPresetButtons, ExportAddsTheSuffixOnlyWhenThereIsNone) {
    PresetRoot root;
    Buttons buttons;
    test::ScratchFolder outside;
    const QString folder = QString::fromStdString(outside.path().string());
    DialogAnswerer answers;
    // The typed name already ends in .acv, so the path must reach the write hook unchanged,
    // without a second suffix.
    answers.expect(QStringLiteral("curvesPresetExportFileDialog"), test::save_dialog_answer(folder + "/tone.acv"));
    QTest::mouseClick(&buttons.button("Export"), Qt::LeftButton);
    ASSERT_EQ(buttons.written.size(), 1U);
    EXPECT_EQ(buttons.written.back(), folder + "/tone.acv");

    // The export goes through the same write hook as a save, but its failure is reported in a
    // message box with its own name and text.
    buttons.fail_write = true;
    QString error;
    answers.expect(QStringLiteral("curvesPresetExportFileDialog"), test::save_dialog_answer(folder + "/other.acv"));
    answers.expect(QStringLiteral("adjustmentPresetExportErrorMessageBox"), press(QMessageBox::Ok, &error));
    buttons.widget.export_preset();
    EXPECT_EQ(error, QStringLiteral("Export Preset|The preset could not be exported."));
    EXPECT_TRUE(answers.all_answered());
}

}  // namespace
}  // namespace velmor::ui
