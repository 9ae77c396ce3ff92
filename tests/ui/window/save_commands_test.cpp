// Save, Save As and the save road at the window: the file dialog, each loss
// question in its order, the session checks after dialogs, the messages at
// the end and the failure reports, attended and unattended.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <string>
#include <vector>

#include "core/model/document_channel.h"
#include "core/model/document_path.h"
#include "support/file_dialog_answers.h"
#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/window_harness.h"
#include "ui/export/image_save_options.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window_test_access.h"

namespace velmor::ui {
namespace {

// Drives a MainWindow from a test harness through its save calls and checks the return value, the
// bytes on disk, the session state and the status bar text. Dialogs appear in the middle of those
// calls, so a test registers its answers by dialog object name beforehand; the answerer then
// records which boxes it answered, and tests compare that record with the questions they expect.
// Temporary folders are declared ahead of the harness, so they outlive the window that writes into
// them. Tests that loop over cases build a new window for each one, so no session carries over.
[[nodiscard]] Document two_layer_document() {
    Document document(8, 8, PixelFormat::rgba8());
    document.add_pixel_layer("bottom", PixelBuffer(8, 8, PixelFormat::rgba8()));
    document.add_pixel_layer("top", PixelBuffer(8, 8, PixelFormat::rgba8()));
    return document;
}

// A file that can't be opened gives an empty array, so a missing file fails the signature
// comparison instead of needing its own check.
[[nodiscard]] QByteArray head_of(const QString& path, int size) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(size) : QByteArray();
}

// Clicks the message box's standard button.
test::DialogAnswerer::Answer click(QMessageBox::StandardButton button) {
    // The button is captured by value because the answer runs later, when the dialog opens, long
    // after click() has returned.
    return [button](QWidget& widget) {
        // The cast is unchecked, so this answer may only be registered under the name of a
        // QMessageBox.
        QAbstractButton* chosen = static_cast<QMessageBox&>(widget).button(button);
        // Stops the lambda before a null pointer is used when the box lacks that button. ASSERT
        // leaves only this lambda, not the test that registered it.
        ASSERT_NE(chosen, nullptr);
        chosen->click();
    };
}

using test::save_dialog_answer;

// With an empty title and no file path there is no name to derive from, so the dialog falls back
// to "Untitled.psd". Choosing a .png for two layers then raises the flatten question, and
// answering Save writes a copy without turning the session into that file.
TEST(SaveAs, ANewDocumentOffersUntitledPsdInTheRememberedFolderAndAsksTheFlattenQuestion) {
    QTemporaryDir folder;
    test::WindowHarness harness(
        [&folder](QSettings& settings) { settings.setValue(QStringLiteral("lastSaveDirectory"), folder.path()); });
    MainWindow& window = harness.window();
    // The session is marked modified first so that the later check can tell a flattened copy,
    // which must leave the mark alone, from a real save, which clears it.
    window.mark_session_modified(harness.add_document(two_layer_document(), QString()));
    const QString target = folder.filePath(QStringLiteral("flat.png"));

    QString offered;
    test::DialogAnswerer answerer;
    answerer.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(target, &offered));
    answerer.expect(QStringLiteral("flattenLayersMessageBox"), click(QMessageBox::Save));
    EXPECT_TRUE(window.save_document_as());

    EXPECT_EQ(offered, folder.filePath(QStringLiteral("Untitled.psd")));
    // Compares the order as well as the names: the flatten question can only follow the file
    // dialog, because it depends on the chosen extension.
    EXPECT_EQ(answerer.answered(), (std::vector<QString>{QStringLiteral("saveAsFileDialog"),
                                                         QStringLiteral("flattenLayersMessageBox")}));
    EXPECT_EQ(head_of(target, 8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    // A flattened copy: the document keeps its layers, name and changes.
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Saved flattened copy %1").arg(QDir::toNativeSeparators(target)));
    EXPECT_TRUE(window.session().file_path.isEmpty());
    EXPECT_TRUE(window.session_is_modified(window.session()));
    EXPECT_EQ(window.document().layers().size(), 2U);
}

// The counterpart of the flattened copy: a PSD holds the layers, so no flatten question comes up,
// and the session takes over the new title and path and loses its modified mark.
TEST(SaveAs, AFileWhoseLayersAPngWouldFlattenIsOfferedAsPsdAndSavedInPlace) {
    QTemporaryDir folder;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const QString source = folder.filePath(QStringLiteral("photo.png"));
    // Only the path is given to the session; photo.png itself is never created, and the offered
    // name is worked out from the path and the layers.
    harness.add_document(two_layer_document(), QStringLiteral("photo.png"), source);

    QString offered;
    test::DialogAnswerer answerer;
    // Serves both as the user's choice and as the expected offer: same folder and base name as the
    // source, with .png replaced by .psd.
    const QString target = folder.filePath(QStringLiteral("photo.psd"));
    answerer.expect(QStringLiteral("saveAsFileDialog"), save_dialog_answer(target, &offered));
    EXPECT_TRUE(window.save_document_as());
    EXPECT_EQ(offered, target);
    EXPECT_EQ(answerer.answered().size(), 1U);
    EXPECT_EQ(head_of(target, 4), QByteArray("8BPS"));
    EXPECT_EQ(window.session().title, QStringLiteral("photo.psd"));
    EXPECT_EQ(window.session().file_path, target);
    EXPECT_FALSE(window.session_is_modified(window.session()));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(target)));

    // Save then writes it back in place without asking.
    window.mark_session_modified(window.session());
    EXPECT_TRUE(window.save_document());
    EXPECT_FALSE(window.session_is_modified(window.session()));
    // The count still stands at the one file dialog from before, so the second save opened nothing
    // that was answered.
    EXPECT_EQ(answerer.answered().size(), 1U);
}

// The file dialog lets other events run while it is open, so the document can vanish before a path
// comes back. The save must look at the session again after the dialog instead of relying on what
// it saw before.
TEST(SaveAs, ClosingTheDocumentUnderTheFileDialogEndsWithoutWriting) {
    QTemporaryDir folder;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(two_layer_document(), QStringLiteral("doc"));
    const QString target = folder.filePath(QStringLiteral("doc.psd"));
    test::DialogAnswerer answerer;
    answerer.expect(QStringLiteral("saveAsFileDialog"), [&](QWidget& widget) {
        // The close comes before the dialog is accepted, so Save As receives a perfectly valid
        // path and only the check on the session can stop the write.
        window.close_document_session(window.session(), MainWindow::CloseConfirmation::confirmed);
        save_dialog_answer(target)(widget);
    });
    EXPECT_FALSE(window.save_document_as());
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(window.has_active_document());
}

TEST(SaveCommands, WithoutADocumentBothReportNoDocument) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    EXPECT_FALSE(window.save_document());
    EXPECT_FALSE(window.save_document_as());
    // A usable target is not enough: the path variant must also refuse when there is no document
    // to write.
    EXPECT_FALSE(window.save_document_to_path(QStringLiteral("/tmp/x.psd"), std::nullopt, {}));
}

TEST(SaveToPath, EachLossQuestionComesInOrderAndAnyCancelWritesNothing) {
    // The flatten question, then the saved-channels warning; the table says
    // which one is cancelled (none: the file is written).
    struct Case {
        int cancel_at;  // 0: flatten, 1: channels, 2: none
        // The boxes expected in order; a cancelled question must be the last one in the list.
        std::vector<QString> asked;
    };
    const QString flatten = QStringLiteral("flattenLayersMessageBox");
    const QString channels = QStringLiteral("discardSavedChannelsMessageBox");
    const Case cases[] = {{0, {flatten}}, {1, {flatten, channels}}, {2, {flatten, channels}}};
    for (const Case& each : cases) {
        QTemporaryDir folder;
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        Document document = two_layer_document();
        // The two layers cause the flatten question and this extra alpha channel causes the
        // channels warning, so a PNG save meets both.
        document.add_channel(
            DocumentChannel(1, "Alpha 1", DocumentChannelKind::alpha, PixelBuffer(8, 8, PixelFormat::gray8())));
        harness.add_document(std::move(document), QStringLiteral("doc"));
        test::DialogAnswerer answerer;
        // Both answers are registered in each case, even where the second box should not open, so
        // an unwanted question is answered and shows up in the record. For cancel_at 1 the clicks
        // are Save then Cancel: both boxes are recorded, the call returns false and no file
        // exists.
        answerer.expect(flatten, click(each.cancel_at == 0 ? QMessageBox::Cancel : QMessageBox::Save));
        answerer.expect(channels, click(each.cancel_at == 1 ? QMessageBox::Cancel : QMessageBox::Save));
        const QString target = folder.filePath(QStringLiteral("doc.png"));
        EXPECT_EQ(window.save_document_to_path(target, std::nullopt, {}), each.cancel_at == 2) << each.cancel_at;
        EXPECT_EQ(QFile::exists(target), each.cancel_at == 2) << each.cancel_at;
        EXPECT_EQ(answerer.answered(), each.asked) << each.cancel_at;
    }
}

TEST(SaveToPath, AnOpenRasterSaveNamesSixLossesAndCountsTheRest) {
    // Guides, paths and six layers under a mode only Krita names: eight losses.
    Document lossy(8, 8, PixelFormat::rgba8());
    lossy.guides().push_back(DocumentGuide{});
    lossy.paths().emplace_back(1, "Path", DocumentPathKind::saved, VectorPath{});
    for (int i = 1; i <= 6; ++i) {
        const std::string name = "L" + std::to_string(i);
        lossy.add_pixel_layer(name, PixelBuffer(8, 8, PixelFormat::rgba8()));
        // The new layer is found as the last in the list, which works because layers are appended
        // there.
        lossy.find_layer(lossy.layers().back().id())->set_blend_mode(BlendMode::exclusion);
    }
    const QString box = QStringLiteral("oraLostContentMessageBox");
    struct Case {
        bool lossy;
        QMessageBox::StandardButton answer;
        bool no_prompts;
        bool saved;
        std::vector<QString> asked;
    };
    // The third case would cancel if the box were shown, so a question that slipped past
    // no_prompts would also fail the save. The fourth has two plain layers that lose nothing, so
    // nothing is asked although prompts are allowed.
    const Case cases[] = {
        {true, QMessageBox::Cancel, false, false, {box}},
        {true, QMessageBox::Save, false, true, {box}},
        {true, QMessageBox::Cancel, true, true, {}},  // scripts are never asked
        {false, QMessageBox::Cancel, false, true, {}},
    };
    for (const Case& each : cases) {
        QTemporaryDir folder;
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        // The conditional yields a copy of the shared lossy document, so the original stays intact
        // for the later cases.
        harness.add_document(each.lossy ? lossy : two_layer_document(), QStringLiteral("doc"));
        QString text;
        test::DialogAnswerer answerer;
        answerer.expect(box, [&](QWidget& widget) {
            // The text is read before the click, since the click ends the box.
            text = static_cast<QMessageBox&>(widget).text();
            click(each.answer)(widget);
        });
        const QString target = folder.filePath(QStringLiteral("doc.ora"));
        MainWindow::SaveToPathPolicy policy;
        policy.no_prompts = each.no_prompts;
        EXPECT_EQ(window.save_document_to_path(target, std::nullopt, policy), each.saved);
        EXPECT_EQ(QFile::exists(target), each.saved);
        EXPECT_EQ(answerer.answered(), each.asked);
        if (each.saved) {
            // OpenRaster files are ZIP archives, and these four bytes open a ZIP local file
            // header.
            EXPECT_EQ(head_of(target, 4), QByteArray("PK\x03\x04"));
        }
        // The text stays empty when no box opened, so it is compared only for cases that expect
        // the question. Of the eight losses, guides, paths and L1 to L4 make the six named ones;
        // L5 and L6 are the "2 more".
        if (!each.asked.empty()) {
            EXPECT_EQ(text,
                      QStringLiteral("OpenRaster keeps layers, groups, opacity and blend modes, but some of this "
                                     "document's content cannot be stored as it is. Continue saving with it baked "
                                     "into layer pixels or left out? To keep everything editable, also save a "
                                     "Photoshop document (.psd).\n\nChanged: guides, paths, the blend mode of \"L1\" "
                                     "(only Krita reads it), the blend mode of \"L2\" (only Krita reads it), the "
                                     "blend mode of \"L3\" (only Krita reads it), the blend mode of \"L4\" (only "
                                     "Krita reads it) and 2 more."));
        }
    }
}

TEST(SaveToPath, NoPromptsAsksNothingAndACopyKeepsTheSession) {
    QTemporaryDir folder;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    window.mark_session_modified(harness.add_document(two_layer_document(), QStringLiteral("doc")));
    test::DialogAnswerer answerer;
    // Registered with Cancel so that a box shown despite the policy would both appear in the
    // record and make the save fail.
    answerer.expect(QStringLiteral("flattenLayersMessageBox"), click(QMessageBox::Cancel));
    const QString flat = folder.filePath(QStringLiteral("flat.png"));
    // The policy is filled by position: the second value is no_prompts, and the third, set for the
    // next save, asks for a copy.
    EXPECT_TRUE(window.save_document_to_path(flat, std::nullopt, {false, true, false, {}}));
    EXPECT_TRUE(answerer.answered().empty());
    EXPECT_EQ(head_of(flat, 8), QByteArray("\x89PNG\r\n\x1a\n", 8));

    const QString copy = folder.filePath(QStringLiteral("copy.psd"));
    // A PSD could hold the whole document, so it is the copy flag that must keep the session
    // without a path and still modified here.
    EXPECT_TRUE(window.save_document_to_path(copy, std::nullopt, {false, true, true, {}}));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Saved copy %1").arg(QDir::toNativeSeparators(copy)));
    EXPECT_EQ(head_of(copy, 4), QByteArray("8BPS"));
    EXPECT_TRUE(window.session().file_path.isEmpty());
    EXPECT_TRUE(window.session_is_modified(window.session()));
    // Checked after both saves: neither a save without prompts nor a copy may change the folder
    // that Save As will offer next.
    EXPECT_FALSE(harness.setting(QStringLiteral("lastSaveDirectory")).isValid());
}

// Runs resolve_pdf_layer_choice without writing a PDF: a stored "editable" or "flatten" decides at
// once, otherwise the user is asked if that is allowed, and the layers are flattened if it is not.
TEST(SaveToPath, TheStoredPdfLayerChoiceOrTheQuestion) {
    struct Case {
        const char* stored;  // null: nothing stored
        bool may_ask;
        const char* clicked;  // the button pressed, null when nothing may be shown
        bool remember;
        // True keeps the layers editable, false flattens them, and no value means the user
        // cancelled, which differs from choosing to flatten.
        std::optional<bool> answer;
        const char* stored_after;
    };
    // A stored "ask" behaves like no setting, so the fourth case still shows the box and then
    // replaces "ask" with "editable". In the last case the remember box is ticked but Cancel is
    // pressed: there is no answer, and nothing is stored either.
    const Case cases[] = {
        {"editable", true, nullptr, false, true, "editable"},
        {"flatten", true, nullptr, false, false, "flatten"},
        {nullptr, false, nullptr, false, false, nullptr},
        {"ask", true, "Keep Layers Editable", true, true, "editable"},
        {nullptr, true, "Flatten to One Image", false, false, nullptr},
        {nullptr, true, "Cancel", true, std::nullopt, nullptr},
    };
    for (const Case& each : cases) {
        test::WindowHarness harness([&each](QSettings& settings) {
            if (each.stored != nullptr) {
                settings.setValue(QStringLiteral("saveOptions/pdfLayerPolicy"), QString::fromLatin1(each.stored));
            }
        });
        MainWindow& window = harness.window();
        test::DialogAnswerer answerer;
        QString title;
        // The answer is registered only where the box must appear, so all_answered() below proves
        // that it really did.
        if (each.clicked != nullptr) {
            answerer.expect(QStringLiteral("pdfLayersMessageBox"), [&each, &title](QWidget& widget) {
                auto& box = static_cast<QMessageBox&>(widget);
                title = box.windowTitle();
                auto* remember = box.findChild<QCheckBox*>(QStringLiteral("pdfLayersRememberCheck"));
                ASSERT_NE(remember, nullptr);
                remember->setChecked(each.remember);
                for (QAbstractButton* button : box.buttons()) {
                    // Button texts can carry an ampersand that marks the keyboard shortcut. It is
                    // removed from a temporary copy, so the button's own text stays unchanged.
                    if (button->text().remove(QLatin1Char('&')) == QLatin1String(each.clicked)) {
                        button->click();
                        return;
                    }
                }
                ADD_FAILURE() << "no button " << each.clicked;
            });
        }
        EXPECT_EQ(window.resolve_pdf_layer_choice(false, each.may_ask), each.answer) << each.clicked;
        EXPECT_TRUE(answerer.all_answered());
        if (each.clicked != nullptr) {
            EXPECT_EQ(title, QStringLiteral("Save PDF Layers"));
        }
        const QVariant stored = harness.setting(QStringLiteral("saveOptions/pdfLayerPolicy"));
        if (each.stored_after == nullptr) {
            // A missing setting and "ask" both mean that no choice is remembered, so either one
            // passes.
            EXPECT_FALSE(stored.isValid() && stored.toString() != QLatin1String("ask")) << each.clicked;
        } else {
            EXPECT_EQ(stored.toString(), QString::fromLatin1(each.stored_after));
        }
    }
}

TEST(SaveToPath, AFailedWriteShowsTheBoxAttendedAndOneLineOnStandardErrorUnattended) {
    QTemporaryDir folder;
    // The parent folders are never created, so opening the target fails without needing special
    // permissions or a full disk.
    const QString target = folder.filePath(QStringLiteral("no/such/folder/doc.psd"));
    {
        // The attended run has its own scope, so its window is gone before the next harness is
        // built.
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        harness.add_document(two_layer_document(), QStringLiteral("doc"));
        test::DialogAnswerer answerer;
        QString title;
        answerer.expect(QStringLiteral("saveFailedMessageBox"), [&title](QWidget& widget) {
            title = widget.windowTitle();
            click(QMessageBox::Ok)(widget);
        });
        EXPECT_FALSE(window.save_document_to_path(target, std::nullopt, {}));
        EXPECT_EQ(answerer.answered().size(), 1U);
        EXPECT_EQ(title, QStringLiteral("Save failed"));
        // A failed save must not leave the session pointing at a file that was never written.
        EXPECT_TRUE(window.session().file_path.isEmpty());
    }
    // Each pass has exactly one reason to stay silent: first the window is unattended and prompts
    // are allowed, then the window is attended and the policy forbids them. Either reason alone
    // must send the report to standard error.
    for (const bool unattended : {true, false}) {
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        MainWindowTestAccess::set_unattended(window, unattended);
        harness.add_document(two_layer_document(), QStringLiteral("doc"));
        // Kept for comparison, because a failure reported on standard error must leave the status
        // bar message as it was.
        const QString before = window.statusBar()->currentMessage();
        testing::internal::CaptureStderr();
        // Unattended, or a caller that asks for no prompts.
        const bool saved = window.save_document_to_path(target, std::nullopt, {false, !unattended, false, {}});
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(saved);
        std::size_t lines = 0;
        // Counts the occurrences, moving one character past each match, so a failure reported
        // twice gives 2 and fails the test. Finding the text once would not show that.
        for (std::size_t at = errors.find("Save failed: "); at != std::string::npos;
             at = errors.find("Save failed: ", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, 1U) << errors;
        // The closing bracket and line break are part of the search, so the path has to end the
        // line.
        EXPECT_NE(errors.find("(" + target.toStdString() + ")\n"), std::string::npos) << errors;
        EXPECT_EQ(window.statusBar()->currentMessage(), before);
    }
}

// Saves twice to the same impossible path. The first failure supplies the source sentence, so the
// test need not repeat the writer's wording; a translator for just that sentence must then change
// the second report.
TEST(SaveToPath, AFailedWritesReasonFollowsTheLanguage) {
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("no/such/folder/doc.psd"));
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(two_layer_document(), QStringLiteral("doc"));
    MainWindow::SaveToPathReport english;
    // A failed save without prompts writes to standard error, so the output is captured across
    // both attempts to keep it out of the test log.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(window.save_document_to_path(target, std::nullopt, {false, true, false, {}}, &english));
    ASSERT_FALSE(english.reason.isEmpty());
    // The writer's own sentence, before any detail the replacement adds.
    const QByteArray sentence = english.reason.section(QStringLiteral(" ("), 0, 0).toUtf8();
    struct ReasonTranslator : QTranslator {
        QByteArray sentence;
        // A QTranslator with no file loaded counts as empty, and installTranslator may then report
        // failure. This override makes it count as filled.
        [[nodiscard]] bool isEmpty() const override { return false; }
        [[nodiscard]] QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                                        int /*n*/) const override {
            // Only the captured sentence in the QObject context is replaced. A null string means
            // "no translation here", so other texts keep their source wording.
            return QByteArray(context) == "QObject" && QByteArray(source) == sentence ? QStringLiteral("Übersetzt")
                                                                                      : QString();
        }
    } translator;
    // A local class can't use the function's local variables, so the sentence is copied into the
    // member of the same name.
    translator.sentence = sentence;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    MainWindow::SaveToPathReport translated;
    EXPECT_FALSE(window.save_document_to_path(target, std::nullopt, {false, true, false, {}}, &translated));
    // The translator is a local object and is taken out of the application before the results are
    // checked.
    QCoreApplication::removeTranslator(&translator);
    testing::internal::GetCapturedStderr();
    // Only the beginning is compared, because details in brackets may follow the translated
    // sentence.
    EXPECT_TRUE(translated.reason.startsWith(QStringLiteral("Übersetzt"))) << translated.reason.toStdString();
}

TEST(SaveToPath, InCmykProofAPngSaveAsksTheRgbQuestionOncePerSession) {
    QTemporaryDir folder;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // The proof flag is set directly on the session that the harness returns, before the first
    // save.
    harness.add_blank_document(8, 8, QStringLiteral("doc")).cmyk_proof = true;
    test::DialogAnswerer answerer;
    QString text;
    answerer.expect(QStringLiteral("cmykProofRgbSaveMessageBox"), [&text](QWidget& widget) {
        text = static_cast<QMessageBox&>(widget).text();
        click(QMessageBox::Save)(widget);
    });
    EXPECT_TRUE(window.save_document_to_path(folder.filePath(QStringLiteral("a.png")), std::nullopt, {}));
    EXPECT_EQ(text, QStringLiteral("This document is in CMYK Proof mode, but PNG files are saved in RGB. Only JPEG, "
                                   "TIFF and flattened PDF files can be saved in CMYK. Save it in RGB?"));
    // A different file name but the same session: the question must not return. The count of one
    // below covers both saves.
    EXPECT_TRUE(window.save_document_to_path(folder.filePath(QStringLiteral("b.png")), std::nullopt, {}));
    EXPECT_EQ(answerer.answered().size(), 1U);
}

// Grain Merge on ten layers raises one question with three ways out: two custom buttons that go on
// with the save and Cancel, which writes nothing. The message gives the mode with its count, the
// informative text names eight layers, and the details list them without a cut.
TEST(SaveToPath, BlendModesAPhotoshopFileCannotStoreAreAskedAboutWithEightLayersNamed) {
    struct Case {
        const char* button;  // null: Cancel
        bool saved;
    };
    for (const Case& each : {Case{"unsupportedBlendModesKeepButton", true},
                             Case{"unsupportedBlendModesNormalButton", true}, Case{nullptr, false}}) {
        QTemporaryDir folder;
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        Document document(8, 8, PixelFormat::rgba8());
        // Ten is two more than the eight names shown, which gives "and 2 more".
        for (int index = 0; index < 10; ++index) {
            Layer* layer = document.add_pixel_layer("L" + std::to_string(index), PixelBuffer(8, 8, PixelFormat::rgba8()));
            layer->set_blend_mode(BlendMode::grain_merge);
        }
        harness.add_document(std::move(document), QStringLiteral("doc"));
        QString text;
        QString informative;
        QString detailed;
        test::DialogAnswerer answerer;
        answerer.expect(QStringLiteral("unsupportedBlendModesMessageBox"), [&](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            text = box.text();
            informative = box.informativeText();
            detailed = box.detailedText();
            // The two custom buttons are found by object name, while Cancel is a standard button
            // and is found by its role.
            if (each.button == nullptr) {
                box.button(QMessageBox::Cancel)->click();
            } else {
                box.findChild<QPushButton*>(QString::fromLatin1(each.button))->click();
            }
        });
        const QString target = folder.filePath(QStringLiteral("doc.psd"));
        EXPECT_EQ(window.save_document_to_path(target, std::nullopt, {}), each.saved);
        EXPECT_EQ(QFile::exists(target), each.saved);
        EXPECT_EQ(text, QStringLiteral("PSD files can't store these blend modes: Grain Merge (10 layer(s))."));
        // Either layer order is accepted, from L9 down or from L0 up; what matters is eight names
        // followed by the remainder.
        EXPECT_TRUE(informative.startsWith(QStringLiteral(
            "Layers: \"L9\", \"L8\", \"L7\", \"L6\", \"L5\", \"L4\", \"L3\", \"L2\" and 2 more.\n\n")) ||
                    informative.startsWith(QStringLiteral(
            "Layers: \"L0\", \"L1\", \"L2\", \"L3\", \"L4\", \"L5\", \"L6\", \"L7\" and 2 more.\n\n")))
            << informative.toStdString();
        // Nine line breaks separate ten lines, one per layer, with no break after the last.
        EXPECT_EQ(detailed.count(QLatin1Char('\n')), 9) << detailed.toStdString();
    }
}

TEST(SaveCommands, DuplicateTitlesKeepTheExtensionAndTakeTheNextFreeNumber) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const DocumentSession& poster = harness.add_blank_document(8, 8, QStringLiteral("Poster.psd"));
    EXPECT_EQ(window.duplicate_document_title(poster), QStringLiteral("Poster copy.psd"));
    // Takes the first free name, so the next suggestion must move on to number 2. The added
    // document also becomes the active session that the third check duplicates.
    harness.add_blank_document(8, 8, QStringLiteral("Poster copy.psd"));
    EXPECT_EQ(window.duplicate_document_title(*window.session_with_id(poster.id)), QStringLiteral("Poster copy 2.psd"));
    // A copy of a copy counts from the same stem.
    EXPECT_EQ(window.duplicate_document_title(window.session()), QStringLiteral("Poster copy 2.psd"));
    // A leading dot does not start an extension, so " copy" goes at the end and not in front of
    // ".profile".
    const DocumentSession& hidden = harness.add_blank_document(8, 8, QStringLiteral(".profile"));
    EXPECT_EQ(window.duplicate_document_title(hidden), QStringLiteral(".profile copy"));
    // The ".2" belongs to a version number, so it must not be split off as an extension; the
    // result is not "Report v1 copy.2".
    const DocumentSession& report = harness.add_blank_document(8, 8, QStringLiteral("Report v1.2"));
    EXPECT_EQ(window.duplicate_document_title(report), QStringLiteral("Report v1.2 copy"));
}

}  // namespace
}  // namespace velmor::ui
