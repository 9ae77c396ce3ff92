/*
 * Builds the dialog that hands an AI assistant a ready-made setup prompt, along with example
 * prompts and a summary of what was found on disk. An AiControlPaths value drives it all: the
 * resolve functions fill it, the dialog keeps it, and both the prompt and the status text are
 * derived from it. Each of them tests for Flatpak first, then AppImage, then a plain installation,
 * so the two descriptions agree. An empty path means not found. The testing folder is shared state
 * that has to be set before the paths are resolved and the dialog is built.
 */
#include "ui/dialogs/ai_setup_dialog.h"

#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <array>
#include <utility>

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/appimage_paths.h"
#include "ui/shell/control_skill_folder.h"
#include "ui/shell/localization.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

// Serves the helpers outside the class. The context string has to equal the one in the
// QT_TRANSLATE_NOOP entries below, or the lookup falls back to the English source text.
QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::AiSetupDialog", text); }

// A function-local static, so the override exists from its first use. Empty means no override;
// resolve_ai_control_paths and ai_setup_blurb_text both read it and then fall back to the
// application's own folder.
QString& test_application_folder() {
    static QString folder;
    return folder;
}

// The native path as one shell word.
QString quoted(const QString& path) { return shell_quoted_path(QDir::toNativeSeparators(path)); }

// Gives the quoted absolute path where a component should have been, without checking the disk.
// For "/opt/velmor/bin" and "velmor-mcp" the result on Linux is '/opt/velmor/bin/velmor-mcp',
// quotes included.
QString expected(const QString& application_folder, const char* name) {
    return quoted(QDir::cleanPath(QDir(application_folder).absoluteFilePath(QLatin1String(name))));
}

// The format has to contain %1, and only one value is filled in. Lines that need two values call
// the two-argument QString::arg directly instead.
QString arg(const char* format, const QString& value) { return QString::fromLatin1(format).arg(value); }

// Both members hold untranslated English literals. The constructor translates them when it fills
// the combo box: the title becomes the visible item, the prompt its item data.
struct ExamplePrompt {
    const char* title;
    const char* prompt;
};

// QT_TRANSLATE_NOOP only marks a literal for the translation tools and leaves it unchanged, which
// is what lets the table be constexpr. The order here is the order in the combo box, and the first
// entry is the one shown when the dialog opens.
constexpr std::array kExamplePrompts{
    ExamplePrompt{QT_TRANSLATE_NOOP("velmor::ui::AiSetupDialog", "Fix the face in my open document"),
                  QT_TRANSLATE_NOOP("velmor::ui::AiSetupDialog",
                                    "Edit the document I have open in Velmor. Make the face cuter on a separate "
                                    "correction layer, keep the other layers, and show me a before-and-after "
                                    "preview.")},
    ExamplePrompt{QT_TRANSLATE_NOOP("velmor::ui::AiSetupDialog", "Create pixel art while I watch"),
                  QT_TRANSLATE_NOOP("velmor::ui::AiSetupDialog",
                                    "Create a cute 64x64 pixel-art animal in a visible Velmor window so I can watch. "
                                    "Use editable layers, inspect the preview and refine it, then save a layered PSD "
                                    "and a 64x64 PNG.")},
    ExamplePrompt{QT_TRANSLATE_NOOP("velmor::ui::AiSetupDialog", "Make icons in the background"),
                  QT_TRANSLATE_NOOP("velmor::ui::AiSetupDialog",
                                    "Use Velmor in the background, without opening a window, to create three matching "
                                    "32x32 app icons: a folder, a paintbrush, and a heart. Give them transparent "
                                    "backgrounds and show me the previews and saved PNG files.")},
    ExamplePrompt{QT_TRANSLATE_NOOP("velmor::ui::AiSetupDialog", "Turn a reference image into artwork"),
                  QT_TRANSLATE_NOOP("velmor::ui::AiSetupDialog",
                                    "Use the image I attach as a reference for a cute 64x64 portrait in Velmor. Keep "
                                    "its recognizable features, compare your preview with the reference as you refine "
                                    "it, and save both an editable PSD and a PNG.")},
    ExamplePrompt{QT_TRANSLATE_NOOP("velmor::ui::AiSetupDialog", "Export sizes from my open document"),
                  QT_TRANSLATE_NOOP("velmor::ui::AiSetupDialog",
                                    "Use my open Velmor document to export transparent PNG copies at 64x64, 128x128, "
                                    "and 256x256. Preserve the proportions, leave the original document unchanged, "
                                    "and show me the exported files.")},
    ExamplePrompt{QT_TRANSLATE_NOOP("velmor::ui::AiSetupDialog", "Make a contact sheet in the background"),
                  QT_TRANSLATE_NOOP("velmor::ui::AiSetupDialog",
                                    "Use Velmor in the background to make a labeled contact sheet from a folder of "
                                    "images. Ask me which folder if I have not provided one, keep the original files "
                                    "unchanged, and show me the finished sheet.")},
    ExamplePrompt{QT_TRANSLATE_NOOP("velmor::ui::AiSetupDialog", "Review my open document"),
                  QT_TRANSLATE_NOOP("velmor::ui::AiSetupDialog",
                                    "Look at the document I have open in Velmor and suggest three specific "
                                    "improvements to its composition and colors. Show me the preview before making "
                                    "any edits.")},
};

// The @ names are theme tokens, not colours Qt can parse, so this text has to go through
// set_themed_style rather than setStyleSheet.
constexpr const char* kPromptStyle =
    "\n    QPlainTextEdit {\n      background: @field_bg_large;\n      color: @text_primary;\n"
    "      border: 1px solid @field_border;\n      selection-background-color: @accent;\n"
    "      selection-color: @text_on_accent;\n    }\n  ";

// "13px /* scaled */", or the point size with two decimals; never through the locale.
QString font_size_text(const QFont& font) {
    // QFont reports a pixel size of -1 when the font was set in points, so this test picks the
    // unit the font really uses. A 10.8 point font gives "10.80pt".
    if (font.pixelSize() >= 1) {
        return QStringLiteral("%1px /* scaled */").arg(font.pixelSize());
    }
    return QStringLiteral("%1pt").arg(QString::number(font.pointSizeF(), 'f', 2));
}

// Shows "Copied" for 1200 ms after each copy; the first timer to fire restores the text.
void copy_text_with_feedback(const QString& text, QPushButton& button, const char* idle_text) {
    // The clipboard receives the text after without_direction_isolates, which may therefore differ
    // from what was passed in.
    QGuiApplication::clipboard()->setText(without_direction_isolates(text));
    button.setText(tr("Copied"));
    // The button is also the timer's context object, so destroying it within the 1200 ms cancels
    // the callback and the captured reference is not used afterwards. idle_text is kept as a bare
    // pointer and translated later, so callers have to pass an untranslated string literal.
    QTimer::singleShot(1200, &button, [&button, idle_text] { button.setText(tr(idle_text)); });
}

void open_with_desktop(const QUrl& url) { (void)QDesktopServices::openUrl(url); }

// The button is created without a parent; Qt gives it one when the row joins a layout that is
// installed on a widget. The stretch after it keeps the button at its natural width at the leading
// edge.
QPushButton* add_button_row(QVBoxLayout& layout, const QString& text, const QString& name) {
    auto* row = new QHBoxLayout;
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    row->addWidget(button);
    row->addStretch(1);
    layout.addLayout(row);
    return button;
}

// Returns rich text with the plain facts first and the warnings after them, whatever order the
// branches add them in. The warning colour is a theme token, so the result has to be shown through
// set_themed_label_text.
QString status_text(const AiControlPaths& paths) {
    QStringList info;
    QStringList warnings;
    const QString connector = tr("Connector: %1");
    const QString skill = tr("Skill folder: %1");
    if (paths.flatpak) {
        info << connector.arg(arg("flatpak run --command=velmor-mcp %1", QString::fromLatin1(kFlatpakAppId)))
             << skill.arg(QString::fromLatin1(kFlatpakSkillDirectory));
        warnings << tr("Velmor is running inside a Flatpak sandbox; the skill folder is only visible from inside it.");
    } else if (!paths.appimage_file.isEmpty()) {
        // Here the connector is a command, the AppImage file plus an argument, so the path is
        // shell-quoted. The plain installation below shows a bare path instead.
        info << connector.arg(quoted(paths.appimage_file) + QLatin1Char(' ') +
                              QString::fromLatin1(kAppImageConnectorArgument));
        if (!paths.skill_directory.isEmpty()) {
            info << skill.arg(QDir::toNativeSeparators(paths.skill_directory));
        }
        warnings << tr("Velmor is running from an AppImage; the skill folder exists only while Velmor is open.");
    } else {
        if (!paths.connector_executable.isEmpty()) {
            info << connector.arg(QDir::toNativeSeparators(paths.connector_executable));
        } else {
            warnings << tr("The velmor-mcp connector was not found next to Velmor. Reinstall Velmor or download a "
                           "full package.");
        }
        if (!paths.skill_directory.isEmpty()) {
            info << skill.arg(QDir::toNativeSeparators(paths.skill_directory));
        } else {
            warnings << tr("The velmor-control skill folder was not found. Reinstall Velmor or download a full "
                           "package.");
        }
    }
    QString html;
    // Each line is escaped only after its path has been inserted, so a folder named "a&b" or "<x>"
    // appears literally instead of being read as markup.
    for (const QString& line : std::as_const(info)) {
        html += line.toHtmlEscaped() + QStringLiteral("<br>");
    }
    for (const QString& line : std::as_const(warnings)) {
        html += QStringLiteral("<span style=\"color:@console_warning_text;\">") + line.toHtmlEscaped() +
                QStringLiteral("</span><br>");
    }
    // Removes the separator after the last line: "A<br>B<br>" becomes "A<br>B". Escaping turns
    // every "<" in the text into an entity, so the match can only be a separator added above.
    if (html.endsWith(QLatin1String("<br>"))) {
        html.chop(4);
    }
    return html;
}

}  // namespace

// Nothing can be escaped inside POSIX single quotes, so each quote in the path closes the string,
// adds an escaped quote and reopens it: it's becomes 'it'\''s'. The replacement has to come before
// the outer quotes are added, or those would be rewritten too.
QString shell_quoted_path(const QString& path) {
    QString text = path;
    text.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// Fills in a path only when it was found, which is why the readers can treat empty as missing. The
// Flatpak and AppImage fields describe the running process and do not depend on
// application_folder, so a testing folder leaves them as they are.
AiControlPaths resolve_ai_control_paths_from(const QString& application_folder) {
    AiControlPaths paths;
    const QString connector = QDir::cleanPath(QDir(application_folder).absoluteFilePath(QStringLiteral("velmor-mcp")));
    if (QFileInfo::exists(connector)) {
        paths.connector_executable = connector;
    }
    paths.skill_directory = ai_control_skill_directory_from(application_folder);
    if (!paths.skill_directory.isEmpty()) {
        // The guide is looked for only inside a skill folder that was found, so a non-empty
        // setup_guide implies a non-empty skill_directory.
        const QString guide = paths.skill_directory + QStringLiteral("/references/setup.md");
        if (QFileInfo::exists(guide)) {
            paths.setup_guide = guide;
        }
    }
    // The variable counts as soon as it exists, even with an empty value.
    paths.flatpak = qEnvironmentVariableIsSet("FLATPAK_ID");
    paths.appimage_file = appimage_file_path();
    return paths;
}

AiControlPaths resolve_ai_control_paths() {
    const QString& folder = test_application_folder();
    return resolve_ai_control_paths_from(folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder);
}

// Passing an empty string goes back to the real application folder. Dialogs already built keep the
// paths and prompt they were given.
void set_ai_control_application_folder_for_testing(const QString& folder) { test_application_folder() = folder; }

// Collects the prompt line by line, with an empty string standing for a blank line. The text skips
// tr on purpose: it is addressed to the assistant and stays English in every interface language.
QString ai_setup_blurb_text(const AiControlPaths& paths) {
    const QString application_folder = QCoreApplication::applicationDirPath();
    const QString& test_folder = test_application_folder();
    // base is used only to name the expected places in the NOT FOUND lines. It comes from the
    // testing or application folder, not from paths, so paths resolved from some other folder are
    // not reflected in it.
    const QString base = test_folder.isEmpty() ? application_folder : test_folder;
    const QString online = arg("  Online: %1", QString::fromLatin1(kAiControlSetupUrl));
    const QString flatpak_id = QString::fromLatin1(kFlatpakAppId);
    const QString connector_argument = QString::fromLatin1(kAppImageConnectorArgument);

    QStringList lines;
    lines << QStringLiteral(
                 "Please set up this AI assistant so it can control Velmor, the image editor installed on this "
                 "computer. Do the setup yourself. Do not change, remove, or reorder any other MCP servers, skills, or "
                 "settings.")
          << QStringLiteral(
                 "Paths below are quoted for a POSIX shell: each is in single quotes, and a single quote inside a "
                 "path is written as '\\''.")
          << QString() << QStringLiteral("Read the setup guide first:");
    // The guide cases depend on their order. A Flatpak lists the online copy first because the
    // local one sits inside the sandbox. An AppImage gets the "only while Velmor is open" note
    // only if a guide was found; without one it falls through to "not installed", like a plain
    // installation.
    if (paths.flatpak) {
        lines << online
              << arg("  (Velmor runs as a Flatpak; the local copy is inside its sandbox at %1/references/setup.md)",
                     QString::fromLatin1(kFlatpakSkillDirectory));
    } else if (!paths.setup_guide.isEmpty() && !paths.appimage_file.isEmpty()) {
        lines << arg("  Local (only while Velmor is open): %1", quoted(paths.setup_guide)) << online;
    } else if (paths.setup_guide.isEmpty()) {
        lines << QStringLiteral("  Local: not installed; use the online copy") << online;
    } else {
        lines << arg("  Local: %1", quoted(paths.setup_guide)) << online;
    }
    lines << QString() << QStringLiteral("Then:")
          << QStringLiteral("1. Register Velmor's local MCP connector as a stdio server named \"velmor\". It needs "
                            "no Python or Node.");
    // Only the plain case looks at connector_executable, so a missing connector is reported there
    // alone. The Flatpak command is built from fixed names, the AppImage command from the path of
    // the image file.
    if (paths.flatpak) {
        lines << arg("   Command: flatpak run --command=velmor-mcp %1", flatpak_id)
              << arg("   (the program is \"flatpak\" with the arguments run --command=velmor-mcp %1)", flatpak_id);
    } else if (!paths.appimage_file.isEmpty()) {
        // Both values go in through a single arg call, which does not rescan inserted text. With
        // two chained calls, a file name containing "%2" would have that part replaced by the
        // connector argument.
        lines << QStringLiteral("   Command: %1 %2").arg(quoted(paths.appimage_file), connector_argument)
              << arg("   (the program is the Velmor AppImage file itself, with the argument %1)", connector_argument);
    } else if (!paths.connector_executable.isEmpty()) {
        lines << arg("   Command: %1", quoted(paths.connector_executable));
    } else {
        lines << arg("   Command: NOT FOUND (expected %1)", expected(base, "velmor-mcp"));
    }
    lines << QStringLiteral("   For a new connection, use no connector arguments. Reuse an existing matching Velmor "
                            "connection without changing its workspace mode.")
          << QStringLiteral("   This is a one-time setup. For later tasks, follow the workflow to use my open "
                            "workspace, work visibly, or work in the background without reinstalling. Use the existing "
                            "connector or the command-line API as appropriate.")
          << QStringLiteral("2. Create a \"velmor-control\" folder in your skills directory and copy only SKILL.md "
                            "from this folder into it. The skill fetches current instructions from Velmor; leave "
                            "references and scripts here:");
    // The Flatpak branch prints the fixed sandbox folder and ignores skill_directory, so no
    // existence check applies to it. In the copy command, %1 is the application ID and %2 the
    // skill folder.
    if (paths.flatpak) {
        lines << arg("   %1 (inside the Flatpak sandbox)", QString::fromLatin1(kFlatpakSkillDirectory))
              << QStringLiteral("   Copy the file out with: flatpak run --command=cp %1 %2/SKILL.md <the destination "
                                "velmor-control folder, visible to the sandbox>")
                     .arg(flatpak_id, QString::fromLatin1(kFlatpakSkillDirectory));
    } else if (!paths.skill_directory.isEmpty()) {
        lines << arg("   %1", quoted(paths.skill_directory));
        // An AppImage skill folder is still a real path, so it is listed like any other, with a
        // further line saying that it lasts only as long as the program runs.
        if (!paths.appimage_file.isEmpty()) {
            lines << QStringLiteral("   (inside the running AppImage: this folder disappears when Velmor closes, so "
                                    "copy SKILL.md now)");
        }
    } else {
        // With base "/opt/velmor" this names '/opt/velmor/ai/velmor-control' on Linux.
        lines << arg("   NOT FOUND (expected %1)", expected(base, "ai/velmor-control"));
    }
    // The closing instruction tells the assistant to stop on the words NOT FOUND, so it has to
    // match the wording of the connector and skill lines above. A missing local guide says "not
    // installed" instead and does not stop the setup, since the online copy will do.
    lines << QStringLiteral("3. Call \"get_info\", read get_help(workflow) and get_help(api), and call get_state. In "
                            "attached mode, use the returned stateToken as expectedState for every editing tool.")
          << QStringLiteral("   For the setup test, create a new 64x64 document without changing any existing "
                            "documents, draw a small smiley face, and show me the get_preview image. Save the drawing "
                            "as a PSD and PNG and tell me where they are.")
          << QStringLiteral("   If the new tools are unavailable in this chat, tell me exactly what is configured and "
                            "how to reconnect or restart. Do not claim the drawing test passed until you have called "
                            "the tools.")
          << QString() << QStringLiteral("If anything above says NOT FOUND, tell me exactly what is missing and stop.");
    return lines.join(QLatin1Char('\n'));
}

// The argument is moved into paths_, so the body reads only the member. The prompt and the status
// text are computed once here; files that appear or vanish while the dialog is open do not change
// them.
AiSetupDialog::AiSetupDialog(AiControlPaths paths, QWidget* parent) : QDialog(parent), paths_(std::move(paths)) {
    setObjectName(QStringLiteral("aiSetupDialog"));
    const QString title = tr("Set up AI Control");
    setWindowTitle(title);
    const QFont body_font = scaled_font(font(), 1.2);
    setFont(body_font);
    // Derived from the already enlarged body font, so the factors multiply: 1.2 times 1.1 makes
    // the prompts 1.32 times the starting size.
    const QFont prompt_font = scaled_font(body_font, 1.1);
    resize(840, 740);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Everything that follows goes into the returned content layout, not into outer. The widgets
    // are created without a parent and become children of the dialog through that layout.
    QVBoxLayout* content = install_dark_dialog_chrome(*this, outer, title, DialogChromeCloseMode::Close);

    auto* intro = new QLabel(tr("First, copy the setup prompt into your AI assistant (Claude Code, Codex, Cursor, or "
                                "another tool that supports MCP). You only need to set up Velmor once. The setup "
                                "prompt is in English because it is written for the assistant."));
    intro->setObjectName(QStringLiteral("aiSetupIntroLabel"));
    intro->setWordWrap(true);
    content->addWidget(intro);

    blurb_ = new QPlainTextEdit;
    blurb_->setObjectName(QStringLiteral("aiSetupBlurbText"));
    blurb_->setPlainText(ai_setup_blurb_text(paths_));
    blurb_->setReadOnly(true);
    blurb_->setFont(prompt_font);
    blurb_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    set_themed_style(*blurb_, QString::fromLatin1(kPromptStyle));
    // Stretch 3 here against 1 for the example text shares the spare height three to one in favour
    // of the setup prompt.
    content->addWidget(blurb_, 3);

    copy_button_ = add_button_row(*content, tr("Copy Setup Prompt"), QStringLiteral("aiSetupCopyButton"));
    // Makes Enter copy the setup prompt unless another auto-default button has the focus.
    copy_button_->setDefault(true);
    connect(copy_button_, &QPushButton::clicked, this, &AiSetupDialog::copy_blurb);

    auto* examples_label = new QLabel(tr("After setup, try an example prompt. Choose one below, then copy it into your "
                                         "assistant. You can change tasks or workspaces without installing again."));
    examples_label->setObjectName(QStringLiteral("aiSetupExamplesLabel"));
    examples_label->setWordWrap(true);
    content->addWidget(examples_label);

    auto* examples = new QComboBox;
    examples->setObjectName(QStringLiteral("aiSetupExamplesComboBox"));
    examples->setAccessibleName(tr("Example prompts"));
    // The translated prompt travels as item data, so show_example needs only the index and does
    // not go back to the table.
    for (const ExamplePrompt& example : kExamplePrompts) {
        examples->addItem(tr(example.title), tr(example.prompt));
    }
    content->addWidget(examples);

    auto* example_text = new QPlainTextEdit;
    example_text->setObjectName(QStringLiteral("aiSetupExampleText"));
    example_text->setAccessibleName(tr("Example prompt"));
    example_text->setReadOnly(true);
    example_text->setFont(prompt_font);
    example_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Reuses the template stored on blurb_, tokens included, so the blurb has to be styled before
    // this line.
    set_themed_style(*example_text, themed_style_template(*blurb_));
    content->addWidget(example_text, 1);

    QPushButton* example_copy =
        add_button_row(*content, tr("Copy Example Prompt"), QStringLiteral("aiSetupExampleCopyButton"));
    // The lambda copies the widget pointers, not the local variables, so it stays valid after the
    // constructor returns. Resetting the caption stops a "Copied" left from the previous example
    // from seeming to describe the new one.
    const auto show_example = [examples, example_text, example_copy](int index) {
        example_text->setPlainText(examples->itemData(index).toString());
        example_copy->setText(tr("Copy Example Prompt"));
    };
    connect(examples, &QComboBox::currentIndexChanged, this, show_example);
    // The combo box selected its first item while it was being filled, before the connection
    // existed, so that change went unseen. This call fills the text box for the initial selection.
    show_example(examples->currentIndex());
    // The literal is the same translation key as in the two places that set the caption; if they
    // differed, the button would come back from "Copied" with another label.
    connect(example_copy, &QPushButton::clicked, this, [example_text, example_copy] {
        copy_text_with_feedback(example_text->toPlainText(), *example_copy, "Copy Example Prompt");
    });

    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("aiSetupStatusLabel"));
    status_->setWordWrap(true);
    // Lets the user select a path or command in the status text and copy it.
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    set_themed_label_text(*status_, status_text(paths_));
    content->addWidget(status_);

    auto* buttons = new QHBoxLayout;
    auto* open_skill = new QPushButton(tr("Open Skill Folder"));
    open_skill->setObjectName(QStringLiteral("aiSetupOpenSkillFolderButton"));
    // A Flatpak skill folder is visible only inside the sandbox, so the desktop's file manager
    // could not show it. An AppImage folder stays available here because the program is running.
    open_skill->setEnabled(!paths_.flatpak && !paths_.skill_directory.isEmpty());
    // The lambda holds its own copy of the folder, so it does not reach back into the dialog.
    connect(open_skill, &QPushButton::clicked, this,
            [folder = paths_.skill_directory] { open_with_desktop(QUrl::fromLocalFile(folder)); });
    auto* open_guide = new QPushButton(tr("Open Online Guide"));
    open_guide->setObjectName(QStringLiteral("aiSetupOpenGuideButton"));
    connect(open_guide, &QPushButton::clicked, this,
            [] { open_with_desktop(QUrl(QString::fromLatin1(kAiControlSetupUrl))); });
    auto* close = new QPushButton(tr("Close"));
    close->setObjectName(QStringLiteral("aiSetupCloseButton"));
    // Push buttons in a dialog are auto-default, so a focused Close button would otherwise answer
    // Enter in place of the copy button.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(open_skill);
    buttons->addWidget(open_guide);
    buttons->addStretch(1);
    buttons->addWidget(close);
    content->addLayout(buttons);

    // A QPlainTextEdit is also a QWidget and matches both rules; they are equally specific, so the
    // later one wins and the prompts keep the larger size. Swapping the rules would bring the
    // prompts down to the body size.
    append_themed_style(*this, QStringLiteral("QWidget { font-size: %1; } QPlainTextEdit { font-size: %2; }")
                                   .arg(font_size_text(body_font), font_size_text(prompt_font)));
}

AiSetupDialog::~AiSetupDialog() = default;

// Copies what the text box holds, then emits the signal, so a listener finds the clipboard already
// set.
void AiSetupDialog::copy_blurb() {
    copy_text_with_feedback(blurb_->toPlainText(), *copy_button_, "Copy Setup Prompt");
    emit blurb_copied();
}

// Reads the text box rather than rebuilding the prompt, so callers get the same text that
// copy_blurb starts from.
QString AiSetupDialog::blurb_text() const { return blurb_->toPlainText(); }

}  // namespace velmor::ui
