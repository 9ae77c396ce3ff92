// The Preferences dialog frame: nine pages in a list and a stack, the two
// costly pages built when first shown, the remembered size and page, and the
// one apply sequence that OK runs.

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "ui/dialogs/dialog_utils.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/shell/themed_style.h"
#include "ui/window/hotkey_editor_panel.h"
#include "ui/window/preferences_pages_p.h"
#include "ui/window/stress/stress_test_entry.h"
#include "ui/window/script_folders.h"

namespace velmor::ui {

namespace {

// Runs one showing of the modal Preferences dialog. show_preferences() makes a
// PreferencesDialogRun on the stack, and run() builds the frame and pages, styles and measures
// them, picks the first page, waits for the user and then stores or applies the outcome. The page
// list and the stack are filled in step, so a list row doubles as a stack index. The hotkey editor
// and the theme list wait for their page, held back by a shared flag until the first page is
// chosen. Since the editor arrives late, the width fitting is kept as a callable and run again
// once it exists.
constexpr int kItemIdRole = Qt::UserRole;

// "&&" shows one "&"; a lone "&" before a character is a mnemonic; a final "&" stays.
[[nodiscard]] QString list_text(const QString& title) {
    // "Colors && Fonts" becomes "Colors & Fonts" and "&Tools" becomes "Tools": the first "&" of a
    // pair is skipped and the character after it is copied unexamined.
    QString text;
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title[i] == QLatin1Char('&') && i + 1 < title.size()) {
            ++i;
        }
        text.append(title[i]);
    }
    return text;
}

// Runs the work once, right after the note has been painted (or after 250 ms).
class LoadingNoteWatch : public QObject {
public:
    LoadingNoteWatch(QLabel* note, std::function<void()> work) : QObject(note), note_(note), work_(std::move(work)) {
        // The fallback for a note that gets no paint event, for instance because its page was left
        // at once. If the paint came first, done_ makes this call return without effect.
        QTimer::singleShot(250, this, [this] { run(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter sees the paint event before the note has drawn itself. The zero timer moves
        // the work past that event, so that the text is on screen while the work blocks the event
        // loop.
        if (watched == note_ && event->type() == QEvent::Paint && !scheduled_) {
            scheduled_ = true;
            QTimer::singleShot(0, this, [this] { run(); });
        }
        // False lets the event go on to the note; true would swallow the paint and leave the note
        // blank.
        return false;
    }

private:
    void run() {
        if (done_) {
            return;
        }
        // Set before the work starts, so that the other timer cannot start it a second time if the
        // work itself processes events.
        done_ = true;
        work_();
        note_->hide();
        // Deleting the note also deletes this watch, its child, whose method is still running, so
        // the deletion is left to the event loop.
        note_->deleteLater();
    }

    QLabel* note_;
    std::function<void()> work_;
    bool scheduled_ = false;
    bool done_ = false;
};

void build_after_loading_note(QVBoxLayout* layout, std::function<void()> work) {
    auto* note = new QLabel(PreferencesDialogRun::tr("Loading..."));
    note->setObjectName(QStringLiteral("preferencesLoadingNote"));
    // Position 0 puts the note above whatever the page already holds, including the stretch of the
    // Hotkeys page.
    layout->insertWidget(0, note);
    auto* watch = new LoadingNoteWatch(note, std::move(work));
    note->installEventFilter(watch);
}

// Every selector below the dialog; "@" names are theme roles.
struct StyleRule {
    const char* selector;
    const char* declarations;
};

// Within a declaration, "border: 0" has to come before "border-left", because the shorthand resets
// all four sides. Unselected items carry a transparent left border of the same 3px as the accent
// bar, so the text does not shift when an item is selected.
constexpr StyleRule kStyleRules[] = {
    {"QStackedWidget#preferencesPageStack", "border: 1px solid @dialog_tab_border; background: @dialog_tab_bg;"},
    {"QListWidget#preferencesPageList",
     "background: @dialog_tab_bg; border: 1px solid @dialog_tab_border; color: @dialog_tab_text; outline: 0;"},
    {"QListWidget#preferencesPageList::item",
     "min-height: 0; padding: 6px 16px 6px 10px; border: 0; border-left: 3px solid transparent; color: "
     "@dialog_tab_text;"},
    {"QListWidget#preferencesPageList::item:hover:!selected", "background: @dialog_tab_hover_bg;"},
    {"QListWidget#preferencesPageList::item:selected",
     "background: @dialog_tab_selected_bg; color: @text_on_raised; border: 0; border-left: 3px solid @accent;"},
    {"QFrame[preferencesPanel=\"true\"]",
     "background: @panel_card_bg; border: 1px solid @panel_card_border; border-radius: 4px;"},
    {"QPushButton#preferencesGridColorButton",
     "background: @button_bg; border: 1px solid @color_button_border; border-radius: 3px; color: @text_bright; "
     "min-height: 30px; min-width: 158px; padding: 3px 9px; text-align: left;"},
    {"QPushButton#preferencesGuideColorButton",
     "background: @button_bg; border: 1px solid @color_button_border; border-radius: 3px; color: @text_bright; "
     "min-height: 30px; min-width: 158px; padding: 3px 9px; text-align: left;"},
    {"QPushButton#preferencesGridColorButton:hover",
     "border-color: @color_button_hover_border; background: @color_button_hover_bg;"},
    {"QPushButton#preferencesGuideColorButton:hover",
     "border-color: @color_button_hover_border; background: @color_button_hover_bg;"},
    {"QLabel#preferencesGridOverlayPreview",
     "background: @grid_preview_bg; border: 1px solid @grid_preview_border; padding: 0;"},
    {"QWidget#preferencesTabHost", "background: transparent;"},
    {"QScrollArea#preferencesTabScroll", "background: transparent;"},
    {"QWidget#preferencesTabPage", "background: transparent;"},
    {"QWidget#preferencesSavedMetadataModesRow QRadioButton", "background: transparent; spacing: 7px;"},
    {"QWidget#preferencesSavedMetadataModesRow QRadioButton::indicator",
     "width: 11px; height: 11px; border-radius: 6px; background: @dlg_grid_bg; border: 1px solid @dlg_grid_border;"},
    {"QWidget#preferencesSavedMetadataModesRow QRadioButton::indicator:checked",
     "background: @accent_pressed_bg; border-color: @dlg_focus_border;"},
    {"QSpinBox#preferencesGuiScaleSpin", "padding-right: 30px;"},
    {"QSpinBox#preferencesUiTextSizeSpin", "padding-right: 30px;"},
};

// Plain containers that would otherwise show the global widget background as a band.
constexpr const char* kTransparentRows[] = {
    "preferencesInterfaceScaleRow",
    "preferencesUiTextSizeRow",
    "preferencesCustomizeToolPaletteRow",
    "preferencesUpdateCheckRow",
    "preferencesRecoveryRow",
    "preferencesVisibilityRow",
    "preferencesSnapTargetsRow",
    "preferencesWatermarkTextRow",
    "preferencesSavedMetadataModesRow",
    "preferencesThemeButtons",
    "preferencesPluginFoldersField",
    "preferencesPluginFolderButtons",
    "preferencesSavedMetadataCopyrightRow",
};

// Puts the dialog's object name before each selector, so the rules reach nothing outside this
// dialog. The theme roles are still unresolved in the returned text, which is why run() hands it
// to append_themed_style().
[[nodiscard]] QString preferences_style_sheet() {
    QString style;
    // The prefix is added once per entry, so an entry has to hold a single selector: in a
    // comma-separated list the parts after the first would lose the dialog scope.
    for (const StyleRule& rule : kStyleRules) {
        style += QStringLiteral("QDialog#velmorPreferencesDialog %1 { %2 }\n")
                     .arg(QLatin1String(rule.selector), QLatin1String(rule.declarations));
    }
    for (const char* name : kTransparentRows) {
        style += QStringLiteral("QDialog#velmorPreferencesDialog QWidget#%1 { background: transparent; }\n")
                     .arg(QLatin1String(name));
    }
    return style + dialog_spinbox_button_style() + spin_presets_button_style();
}

// Combo boxes, text-width buttons, spin boxes, line edits and wrapping forms
// of the pages get the widths the pages are laid out for.
void run_width_pass(QWidget& root) {
    for (QComboBox* combo : root.findChildren<QComboBox*>()) {
        // Style sheet padding and fonts take effect at polishing; a hint read earlier would be for
        // the unstyled box.
        combo->ensurePolished();
        const bool eliding = combo->sizeAdjustPolicy() == QComboBox::AdjustToMinimumContentsLengthWithIcon;
        // A box whose hint is exactly kPreferencesFieldMaxWidth keeps its policy; one pixel more
        // and it switches to eliding, with room for about 16 characters as its minimum.
        if (!eliding && combo->sizeHint().width() >= kPreferencesFieldMaxWidth + 1) {
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            combo->setMinimumContentsLength(16);
        }
        // Read again because the block above may just have changed the policy.
        const bool elides = combo->sizeAdjustPolicy() == QComboBox::AdjustToMinimumContentsLengthWithIcon;
        // The style's own hint can fall a pixel short of the widest entry's text room.
        if (!elides && !combo->property(kEntryFitBoxProperty).toBool()) {
            fit_combo_to_entries(*combo);
        }
        // The floor is 90 pixels: a box with a minimum hint of 70 and no minimum of its own gets
        // 90, while one with a set minimum of 120 keeps 120.
        const int minimum = std::max({combo->minimumSizeHint().width(), combo->minimumWidth(), 90});
        combo->setMinimumWidth(minimum);
        // The outer max keeps the maximum from dropping below the minimum. A short box with a hint
        // of 80 and a minimum of 90 ends up fixed at 90.
        combo->setMaximumWidth(std::max(minimum, elides ? kPreferencesFieldMaxWidth : combo->sizeHint().width()));
        fit_combo_popup_to_entries(*combo);
    }
    for (QPushButton* button : root.findChildren<QPushButton*>()) {
        // Buttons opt in through this property; the others may still grow with their layout.
        if (button->property("preferencesTextWidthButton").toBool()) {
            button->ensurePolished();
            button->setMaximumWidth(button->sizeHint().width());
        }
    }
    for (QAbstractSpinBox* spin : root.findChildren<QAbstractSpinBox*>()) {
        spin->ensurePolished();
        // A spin box may grow to 160 even if its hint is 120, and to its full hint if that is 190,
        // so styled padding does not cut off the number.
        spin->setMaximumWidth(std::max(spin->sizeHint().width(), 160));
    }
    for (QLineEdit* edit : root.findChildren<QLineEdit*>()) {
        QWidget* owner = edit->parentWidget();
        // Combo boxes and spin boxes hold a line edit of their own, which has to follow the size
        // of its owner and not this cap.
        if (qobject_cast<QComboBox*>(owner) == nullptr && qobject_cast<QAbstractSpinBox*>(owner) == nullptr) {
            // The min respects a tighter limit set by a page: 200 stays 200, while an unlimited
            // edit comes down to 360.
            edit->setMaximumWidth(std::min(edit->maximumWidth(), 360));
        }
    }
    for (QFormLayout* form : root.findChildren<QFormLayout*>()) {
        const int spacing = form->horizontalSpacing();
        // A form that has been through this step has a spacing of 0 and is skipped, so its label
        // margins cannot grow twice.
        if (form->rowWrapPolicy() != QFormLayout::WrapLongRows || spacing <= 0) {
            continue;
        }
        // Moves the gap between label and field into the label's right margin. For a form from
        // make_form(), the spacing goes from 14 to 0 and a label margin of 0 becomes 14, so the
        // visible gap stays the same when both share a line.
        form->setHorizontalSpacing(0);
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            // Spanning rows, and rows with no label widget or no field, have no gap to carry over
            // and keep their margins.
            if (label != nullptr && label->widget() != nullptr && field != nullptr) {
                QMargins margins = label->widget()->contentsMargins();
                margins.setRight(margins.right() + spacing);
                label->widget()->setContentsMargins(margins);
            }
        }
    }
}

}  // namespace

WrappingCheckBox* preferences_check_box(const QString& text, const char* name, bool checked, QWidget* parent) {
    auto* box = new WrappingCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    return box;
}

// Builds no widgets; run() does that. The search text is used just when the dialog was opened on
// the Hotkeys page.
PreferencesDialogRun::PreferencesDialogRun(MainWindow& owner, MainWindow::PreferencesPage opened, QString search)
    : window(owner), page(opened), search_text(std::move(search)), settings(app_settings()) {}

QFrame* PreferencesDialogRun::make_panel(QWidget* parent, const char* object_name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(object_name));
    // Matches the QFrame[preferencesPanel="true"] rule. It is set before the frame is polished,
    // since a property changed afterwards does not restyle a widget by itself.
    panel->setProperty("preferencesPanel", true);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return panel;
}

QFormLayout* PreferencesDialogRun::make_form(QFrame* panel) {
    auto* form = new QFormLayout(panel);
    form->setContentsMargins(12, 12, 12, 12);
    form->setHorizontalSpacing(14);
    form->setVerticalSpacing(10);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // WrapLongRows and the positive spacing are also what makes run_width_pass() rework the form.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    return form;
}

// Adds the host to the stack and its entry to the list together. Adding to one without the other
// would break the row-to-index link that run() sets up. The id is what is stored as the last page,
// so it must stay the same across languages and releases, while the title is translated.
int PreferencesDialogRun::add_page_host(QWidget* host, const char* title, const char* id) {
    const int index = stack->addWidget(host);
    auto* item = new QListWidgetItem(list_text(tr(title)), list);
    item->setData(kItemIdRole, QString::fromLatin1(id));
    return index;
}

// Nests content in a scroll area in a host and returns the layout of the content, to which the
// page adds its panels. The index pointer may be null for pages that nobody needs to find again.
QVBoxLayout* PreferencesDialogRun::add_page(const char* title, const char* id, int* index) {
    auto* host = new QWidget(stack);
    host->setObjectName(QStringLiteral("preferencesTabHost"));
    auto* host_layout = new QVBoxLayout(host);
    host_layout->setContentsMargins(0, 6, 0, 6);
    host_layout->setSpacing(0);
    auto* scroll = new QScrollArea(host);
    scroll->setObjectName(QStringLiteral("preferencesTabScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no horizontal bar, content wider than the page would be cut off, so fit_step makes the
    // stack wide enough for each of these pages.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("preferencesTabPage"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    // The content must have its layout before it is handed to the scroll area, as QScrollArea
    // requires.
    scroll->setWidget(content);
    host_layout->addWidget(scroll);
    const int added = add_page_host(host, title, id);
    if (index != nullptr) {
        *index = added;
    }
    return layout;
}

// The window fills the page and hands back callbacks: populate reads the list, commit and revert
// settle the theme once the dialog closes. The lambda gives the window's frames the same look as
// make_panel().
void PreferencesDialogRun::build_themes_page() {
    themes_layout = add_page("Colors and Themes", "themes", &themes_index);
    themes_page = window.build_preferences_themes_page(dialog, themes_layout, [](QFrame* frame) {
        frame->setProperty("preferencesPanel", true);
        frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    });
    // The list is read when the page is first shown, not when the dialog opens.
    QObject::connect(stack, &QStackedWidget::currentChanged, dialog, [this](int index) {
        // Fires on each switch to this page, so populate can be called more than once during a
        // showing. While building is held back it does nothing, and run() handles a dialog that
        // opens here.
        if (index == themes_index && !lazy_building_held_back && themes_page.populate) {
            themes_page.populate();
        }
    });
}

// Uses add_page_host() directly and not add_page(), so the page has no outer scroll area around
// the editor, whose list scrolls by itself.
void PreferencesDialogRun::build_hotkeys_page() {
    auto* host = new QWidget(stack);
    host->setObjectName(QStringLiteral("preferencesTabHost"));
    hotkeys_layout = new QVBoxLayout(host);
    hotkeys_layout->setContentsMargins(12, 18, 0, 6);
    hotkeys_layout->setSpacing(10);
    // Keeps the loading note at the top while the page is otherwise empty. build_hotkey_editor()
    // later takes the stretch away from this last item.
    hotkeys_layout->addStretch();
    hotkeys_index = add_page_host(host, "Hotkeys", "hotkeys");
    QObject::connect(stack, &QStackedWidget::currentChanged, dialog, [this](int index) {
        if (index == hotkeys_index && !lazy_building_held_back) {
            build_hotkey_editor();
        }
    });
}

void PreferencesDialogRun::build_hotkey_editor() {
    // Both the page switch and the loading note can get here. If the user leaves the page and
    // returns before the note's timer has fired, the switch builds the editor and the timer finds
    // it done.
    if (editor != nullptr) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Scripts added or removed since the last scan are listed as they are now.
    (void)window.rescan_scripts();
    QWidget* host = hotkeys_layout->parentWidget();
    editor = new HotkeyEditorPanel(window.hotkeys(), window.menuBar(), host);
    hotkeys_layout->insertWidget(0, editor, 1);
    // The trailing stretch item gives up its share, so the editor, added with a stretch of 1,
    // takes the free height.
    hotkeys_layout->setStretch(hotkeys_layout->count() - 1, 0);
    // Layouts pass over hidden widgets, and a child added to a visible parent is otherwise shown
    // later from the event loop. Showing it now lets the fitting below measure it.
    editor->show();
    if (page == MainWindow::PreferencesPage::Hotkeys) {
        editor->set_search_text(search_text);
    }
    // Empty until run() has set it. From then on the new editor may need more width than the
    // dialog had at opening.
    if (fit_step) {
        fit_step();
    }
    QApplication::restoreOverrideCursor();
}

void PreferencesDialogRun::build_presets_page() {
    struct Entry {
        const char* title;
        const char* description;
        const char* button;
        const char* command;
        bool starts_group;
    };
    // Rows are numbered as the loop goes: the intro is row 0, Styles 1 and Contour 2. Brush Tips
    // starts a group, so row 3 becomes a gap and its button lands in row 4. The last button,
    // Stroke Presets, is in row 11.
    static constexpr Entry kEntries[] = {
        {"Styles Manager...", "Rename, sort, import and export layer style presets.", "preferencesPresetsStylesButton",
         "edit.presets_styles", false},
        {"Contour Manager...", "Rename, edit, load and save the contours that layer styles use.",
         "preferencesPresetsContoursButton", "edit.presets_contours", false},
        {"Brush Tips...", "Import .abr brushes, define tips and set their spacing.",
         "preferencesPresetsBrushTipsButton", "edit.presets_brush_tips", true},
        {"Saved Brushes...", "Use, update or delete brushes saved with their settings.",
         "preferencesPresetsSavedBrushesButton", "edit.presets_saved_brushes", false},
        {"Gradient Manager...", "Edit, sort and import gradient presets.", "preferencesPresetsGradientsButton",
         "edit.presets_gradients", true},
        {"Pattern Manager...", "Import .pat patterns or images and sort them into folders.",
         "preferencesPresetsPatternsButton", "edit.presets_patterns", false},
        {"Shapes Manager...", "Import .csh or SVG shapes for the Custom Shape tool.",
         "preferencesPresetsCustomShapesButton", "edit.presets_custom_shapes", true},
        {"Stroke Presets...", "Rename, sort and delete the stroke presets saved in Shape Appearance.",
         "preferencesPresetsStrokePresetsButton", "edit.presets_stroke_presets", false},
    };
    QVBoxLayout* layout = add_page("Presets", "presets");
    QFrame* panel = make_panel(layout->parentWidget(), "preferencesPresetsGroup");
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    auto* intro = new QLabel(tr("Each button opens a preset manager, the same dialogs as Edit > Presets. Changes to a "
                                "library apply at once."),
                             panel);
    intro->setObjectName(QStringLiteral("preferencesPresetsIntro"));
    intro->setWordWrap(true);
    grid->addWidget(intro, 0, 0, 1, 2);
    int row = 1;
    for (const Entry& entry : kEntries) {
        if (entry.starts_group) {
            grid->setRowMinimumHeight(row, 4);
            ++row;
        }
        auto* button = new QPushButton(tr(entry.title), panel);
        button->setObjectName(QLatin1String(entry.button));
        // Push buttons in a dialog are auto-default, so Enter on a focused one would open a
        // manager and not press OK.
        button->setAutoDefault(false);
        auto* description = new QLabel(tr(entry.description), panel);
        description->setWordWrap(true);
        grid->addWidget(button, row, 0);
        grid->addWidget(description, row, 1, Qt::AlignVCenter);
        // The Edit > Presets entry itself, so that the page opens what the menu opens.
        const char* command = entry.command;
        // Captures the pointer itself, which refers to a string literal and stays valid after the
        // loop has ended.
        QObject::connect(button, &QPushButton::clicked, dialog, [this, command] {
            run_menu_command(window, command, false, window.registered_action(QLatin1String(command)));
        });
        ++row;
    }
    layout->addWidget(panel);
    layout->addStretch();
}

// The order matters: pages before the style sheet, the style sheet before any measuring, the first
// page before lazy building is let loose, and fitting before the remembered size is compared with
// the minimum.
void PreferencesDialogRun::run() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    wait_cursor_shown = true;
    // The dialog is a child of the window and could be destroyed while its event loop runs. The
    // QPointer turns null in that case, and the code after exec_dialog() tests it before touching
    // the dialog.
    QPointer<QDialog> owned = new QDialog(&window);
    dialog = owned;
    dialog->setObjectName(QStringLiteral("velmorPreferencesDialog"));
    auto* outer = new QVBoxLayout(dialog);
    QVBoxLayout* content = install_dark_dialog_chrome(*dialog, outer, tr("Preferences"), DialogChromeCloseMode::Close);
    QWidget* content_widget = content->parentWidget();
    dialog->setMinimumSize(650, 430);
    // The size for a first opening; a remembered size replaces it further down.
    dialog->resize(840, 560);

    list = new QListWidget(content_widget);
    list->setObjectName(QStringLiteral("preferencesPageList"));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideNone);
    list->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    stack = new QStackedWidget(content_widget);
    stack->setObjectName(QStringLiteral("preferencesPageStack"));
    auto* pages_row = new QHBoxLayout;
    pages_row->setContentsMargins(0, 0, 0, 0);
    pages_row->setSpacing(8);
    pages_row->addWidget(list, 0);
    pages_row->addWidget(stack, 1);
    content->addLayout(pages_row, 1);
    // Works because row and stack index are equal. Row -1 means that no item is current and leaves
    // the page as it is.
    QObject::connect(list, &QListWidget::currentRowChanged, stack, [this](int row) {
        if (row >= 0) {
            stack->setCurrentIndex(row);
        }
    });

    // The call order is the order in the list, and the first page is also the fallback when there
    // is no usable last page.
    build_application_page();
    build_themes_page();
    build_tools_page();
    build_metadata_page();
    build_pen_page();
    build_units_page();
    build_snapping_page();
    build_hotkeys_page();
    build_presets_page();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, content_widget);
    buttons->setObjectName(QStringLiteral("preferencesButtonBox"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* grip = new VisibleSizeGrip(content_widget);
    grip->setObjectName(QStringLiteral("preferencesSizeGrip"));
    auto* button_row = new QHBoxLayout;
    button_row->setContentsMargins(0, 0, 0, 0);
    button_row->addWidget(buttons, 1);
    button_row->addWidget(grip, 0, Qt::AlignBottom);
    content->addLayout(button_row, 0);

    append_themed_style(*dialog, preferences_style_sheet());
    run_width_pass(*stack);
    // Measured after styling, since the item padding and left border add to the hint. A hint of
    // 150 with a 1-pixel frame gives 154.
    list->setFixedWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 2);

    int first_row = 0;
    if (page == MainWindow::PreferencesPage::Hotkeys) {
        first_row = hotkeys_index;
    } else if (page == MainWindow::PreferencesPage::LastUsed) {
        const QString last = stored_preferences_last_page();
        for (int row = 0; row < list->count(); ++row) {
            // An id that matches no page leaves row 0 selected. With nine pages, "presets", added
            // last, is found at row 8.
            if (!last.isEmpty() && list->item(row)->data(kItemIdRole).toString() == last) {
                first_row = row;
            }
        }
    }
    // Done while building is still held back: the page change must not start the slow work before
    // the dialog is visible. The page that opens first goes through the loading note below; later
    // switches build directly.
    list->setCurrentRow(first_row);
    lazy_building_held_back = false;
    if (first_row == hotkeys_index) {
        build_after_loading_note(hotkeys_layout, [this] { build_hotkey_editor(); });
    }
    if (first_row == themes_index && themes_page.populate) {
        build_after_loading_note(themes_layout, [this] { themes_page.populate(); });
    }
    list->setFocus();

    // Finds the narrowest width at which no page is cut off and makes the dialog at least that
    // wide. Called here once and again after the hotkey editor is built.
    fit_step = [this] {
        stack->ensurePolished();
        // Size hints are cached by widgets and layouts, so both are marked stale before anything
        // is measured.
        for (QWidget* child : stack->findChildren<QWidget*>()) {
            child->updateGeometry();
        }
        for (QLayout* layout : stack->findChildren<QLayout*>()) {
            layout->invalidate();
        }
        int needed = 0;
        for (QScrollArea* area : stack->findChildren<QScrollArea*>(QStringLiteral("preferencesTabScroll"))) {
            if (area->widget() != nullptr) {
                // The vertical bar is counted even when hidden, so a page still fits once the
                // dialog is made low enough for the bar to appear.
                needed = std::max(
                    needed, area->widget()->minimumSizeHint().width() + area->verticalScrollBar()->sizeHint().width());
            }
        }
        // The hotkey list exists only after the editor is built, so on the first call this is
        // normally null and the block is skipped.
        if (auto* rows = stack->findChild<QScrollArea*>(QStringLiteral("hotkeyListScroll"));
            rows != nullptr && rows->widget() != nullptr) {
            const int bar = rows->verticalScrollBar()->sizeHint().width();
            needed = std::max(needed, rows->widget()->minimumSizeHint().width() + bar + 12);
            if (auto* header = stack->findChild<QWidget*>(QStringLiteral("hotkeyEditorHeader"));
                header != nullptr && header->layout() != nullptr) {
                // The header's own right margin is replaced by the bar width plus 24. With a hint
                // of 640, a margin of 20 and a bar of 14, the header asks for 658.
                needed = std::max(
                    needed, header->minimumSizeHint().width() - header->layout()->contentsMargins().right() + bar + 24);
            }
        }
        stack->setMinimumWidth(needed + 2 * stack->frameWidth());
        if (QLayout* top = dialog->layout()) {
            // The layout has to take in the new stack minimum before its total is read.
            top->activate();
            const int minimum = top->totalMinimumSize().width();
            // The minimum width is raised but not lowered, and a dialog that is already wider
            // keeps its size.
            if (minimum > dialog->minimumWidth()) {
                dialog->setMinimumWidth(minimum);
            }
            if (dialog->width() < minimum) {
                dialog->resize(minimum, dialog->height());
            }
        }
    };
    fit_step();

    QSize remembered = stored_preferences_dialog_size();
    // An invalid QSize is -1 by -1, which is how a missing size fails this test.
    if (remembered.width() >= 0 && remembered.height() >= 0) {
        if (QScreen* screen = window.screen()) {
            remembered = remembered.boundedTo(screen->availableGeometry().size());
        }
        // The screen limits the size first and the dialog's minimum has the last word. On a free
        // area of 1920 x 1040, a remembered 3000 x 1200 opens at 1920 x 1040; a remembered 500 x
        // 300 comes up to the minimum.
        dialog->resize(remembered.expandedTo(dialog->minimumSize()));
    }
    // Taken after all the sizing above, so that opening and closing the dialog untouched does not
    // write a size.
    const QSize opened_size = dialog->size();
    install_wheel_scroll_guard(*dialog);
    // Fires once the dialog's event loop is running, which keeps the wait cursor up during the
    // build. If the dialog dies first, the timer is dropped and the check near the end restores
    // the cursor; the flag prevents a double restore.
    QTimer::singleShot(0, dialog, [this] {
        if (wait_cursor_shown) {
            QApplication::restoreOverrideCursor();
            wait_cursor_shown = false;
        }
    });

    const int result = exec_dialog(*dialog);
    if (owned != nullptr) {
        // Size and page are remembered after Cancel too; the settings themselves need OK.
        if (dialog->size() != opened_size) {
            set_stored_preferences_dialog_size(dialog->size());
        }
        if (QListWidgetItem* current = list->currentItem()) {
            set_stored_preferences_last_page(current->data(kItemIdRole).toString());
        }
        if (result == QDialog::Accepted) {
            // Has to run while the dialog still exists, since the pages' widgets go with it.
            apply();
            if (themes_page.commit) {
                themes_page.commit();
            }
        }
    }
    // Any way out but OK returns to the theme from before the dialog.
    if (themes_page.revert) {
        themes_page.revert();
    }
    delete owned.data();
    dialog = nullptr;
    if (wait_cursor_shown) {
        QApplication::restoreOverrideCursor();
        wait_cursor_shown = false;
    }
    // The request is acted on last, with the dialog deleted and the cursor restored, so the stress
    // test does not run under a modal dialog.
    if (stress_request) {
        run_stress_test_interactive(window, static_cast<StressPreset>(*stress_request));
    }
}

void PreferencesDialogRun::apply() {
    apply_language();
    // No editor means that the Hotkeys page was not built in this showing, so there are no hotkey
    // edits to commit.
    if (editor != nullptr) {
        editor->commit();
    }
    // Read once, before apply_ruler_unit() runs, and given to both the view fields and the
    // document grid so that the two use the same spacing.
    const int spacing_32 = grid_spacing_32();
    apply_updates_and_recovery();
    apply_cmyk_working_space();
    apply_metadata();
    apply_opening_choices();
    apply_sizes();
    apply_tool_palette();
    apply_ruler_unit();
    apply_input_members();
    apply_thumbnails_and_vector_preview();
    apply_view_fields(spacing_32);
    apply_document_grid(spacing_32);
    window.sync_view_action_checks();
    // Canvases that are already open are given the new values here, before the window saves its
    // pen and view settings.
    for (CanvasWidget* canvas : window.open_canvases()) {
        window.apply_canvas_aid_settings(canvas);
        window.apply_pen_input_settings(canvas);
    }
    window.save_pen_input_settings();
    window.save_view_settings();
}

// Blocks until the dialog is closed. The run object holds the state of this one showing and ends
// with the call.
void MainWindow::show_preferences(PreferencesPage page, const QString& search_text) {
    PreferencesDialogRun run(*this, page, search_text);
    run.run();
}

}  // namespace velmor::ui
