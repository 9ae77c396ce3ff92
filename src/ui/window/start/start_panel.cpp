/*
 * Lays out a welcome screen with title, buttons and a list of recent files, and reports clicks and
 * keys as signals without opening anything itself. Paths given to set_recent_files are made
 * absolute, then rebuild_recent_rows sorts, filters and lists them using the shared sort key,
 * direction and size map. Changes of size, font or language lead to update_buttons_placement,
 * which moves the buttons and sort controls to suit the width. Both routes end in
 * refresh_minimum_size, which signals when the panel needs different room. Sort and view choices
 * are also written to the preferences.
 */
#include "ui/window/start/start_panel.h"

#include "ui/dialogs/translation_binding.h"
#include "ui/recent/recent_file_list.h"
#include "ui/recent/recent_thumbnail_cache.h"
#include "ui/recent/start_panel_lines.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_backdrop.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/ui_text_size.h"
#include "ui/window/about_splash.h"

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor::ui {

namespace {

// Lookups through tr_panel and the bound texts must use this same context, or a text would change
// its translation source after a language switch.
constexpr const char* kContext = "velmor::ui::StartPanel";
constexpr int kPanelMargin = 24;
constexpr int kGridWidthCap = 1900;

QString tr_panel(const char* text, const char* comment = nullptr) {
    return QCoreApplication::translate(kContext, text, comment);
}

// Gives the recent list and the size map one spelling of a path, so a lookup in one with a path
// from the other succeeds. The file need not exist.
QString absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// The comment is part of the translation lookup, so text and comment have to travel together to
// tr_panel.
struct SortName {
    const char* text;
    const char* comment;
};

// Returns untranslated text; callers pass it through tr_panel at the time of display, so a
// language change takes effect. A key without its own case reads as "Recent".
SortName sort_name(RecentFileSortKey key) {
    switch (key) {
    case RecentFileSortKey::name: return {"Name", "Recent Files sort order: by file name"};
    case RecentFileSortKey::type: return {"Type", "Recent Files sort order: by file extension"};
    case RecentFileSortKey::size: return {"File size", "Recent Files sort order: by size in bytes"};
    default: return {"Recent", "Recent Files sort order: by when the file was last opened"};
    }
}

// Reversed is relative to the key's natural order, which differs: names start at A, sizes at the
// largest, and recent files at the newest. So reversed size reads "Smallest first".
QString direction_text(RecentFileSortKey key, bool reversed) {
    switch (key) {
    case RecentFileSortKey::name:
    case RecentFileSortKey::type: return reversed ? tr_panel("Z to A") : tr_panel("A to Z");
    case RecentFileSortKey::size: return reversed ? tr_panel("Smallest first") : tr_panel("Largest first");
    default: return reversed ? tr_panel("Oldest first") : tr_panel("Newest first");
    }
}

void pointing(QWidget* widget) { widget->setCursor(Qt::PointingHandCursor); }

QToolButton* header_tool_button(QWidget* parent, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setFixedHeight(ui_text_length(24));
    // Reachable by Tab but not focused by a click, so using a header button with the mouse leaves
    // the keyboard focus where it was, for instance in the filter field.
    button->setFocusPolicy(Qt::TabFocus);
    pointing(button);
    return button;
}

// The text is set now and also bound to its source string, from which changeEvent renews it on a
// language change. The object name is what the style sheet selects by.
QPushButton* push_button(QWidget* parent, const char* name, const char* text) {
    auto* button = new QPushButton(tr_panel(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    bind_translated_text(button, text, kContext);
    button->setFocusPolicy(Qt::TabFocus);
    pointing(button);
    return button;
}

// The @ words are colour names that Qt's style sheets do not know, so this text has to go through
// set_themed_style. The selectors match object names set in the constructor; renaming one there
// silently loses its rule. Among rules of equal weight the later wins, so :focus stands after
// :hover. The New button repeats its :focus rule because its selector with two names outweighs the
// general one.
const char* const kStyle = R"(
QWidget#startPanel { background: @window_bg; }
QWidget#startPanelColumn, QWidget#startPanelArtwork, QWidget#startPanelHomeRow, QWidget#startPanelButtons,
QWidget#startPanelRecentSection { background: transparent; }
QLabel#startPanelTitle { background: transparent; color: @start_panel_title_text; font-size: 30px; font-weight: 700; }
QLabel#startPanelTagline { background: transparent; color: @start_panel_tagline_text; font-size: 12px; }
QLabel#startPanelCredit, QLabel#startPanelHome { background: transparent; color: @start_panel_muted_text; font-size: 11px; }
QLabel#startPanelVersion { background: transparent; color: @start_panel_tagline_text; font-size: 14px; font-weight: 600; }
QLabel#startPanelUpdateStatus { background: transparent; color: @start_panel_status_text; font-size: 11px; }
QLabel#startPanelRecentLabel { background: transparent; color: @start_panel_section_text; font-size: 11px; font-weight: 700; padding-left: 2px; }
QWidget#startPanel QPushButton { background: @button_bg; border: 1px solid @field_border; border-radius: 14px; color: @text_bright; min-width: 76px; min-height: 28px; padding: 0 12px; }
QWidget#startPanel QPushButton:hover { background: @neutral_button_hover_bg; border-color: @neutral_button_hover_border; }
QWidget#startPanel QPushButton:disabled { background: @field_bg_disabled; border-color: @field_border_disabled; color: @field_text_disabled; }
QWidget#startPanel QPushButton:focus { border-color: @accent_bright; }
QWidget#startPanel QPushButton#startPanelNewButton { background: @primary_bg; border: 1px solid @primary_bg; font-weight: 700; }
QWidget#startPanel QPushButton#startPanelNewButton:hover { background: @primary_hover_bg; border-color: @primary_hover_bg; }
QWidget#startPanel QPushButton#startPanelNewButton:focus { border-color: @accent_bright; }
QListWidget#startPanelRecentList { background: @list_surface_bg; border: 1px solid @list_surface_border; border-radius: 5px; padding: 3px; }
QLineEdit#startPanelRecentFilterEdit { background: @list_surface_bg; border: 1px solid @list_surface_border; border-radius: 5px; color: @text_primary; font-size: 11px; padding: 0 8px; }
QLineEdit#startPanelRecentFilterEdit:focus { border-color: @accent_bright; }
QToolButton#startPanelRecentClearButton, QToolButton#startPanelRecentSortButton, QToolButton#startPanelRecentSortDirectionButton,
QToolButton#startPanelRecentListViewButton, QToolButton#startPanelRecentGridViewButton { background: @button_bg; border: 1px solid @field_border; border-radius: 5px; color: @start_panel_section_text; font-size: 11px; padding: 0 7px; }
QToolButton#startPanelRecentClearButton:hover, QToolButton#startPanelRecentSortButton:hover, QToolButton#startPanelRecentSortDirectionButton:hover,
QToolButton#startPanelRecentListViewButton:hover, QToolButton#startPanelRecentGridViewButton:hover { background: @neutral_button_hover_bg; border-color: @neutral_button_hover_border; color: @text_primary; }
QToolButton#startPanelRecentListViewButton:checked, QToolButton#startPanelRecentGridViewButton:checked { background: @selection_soft_bg; border-color: @list_selection_border; color: @text_primary; }
QToolButton#startPanelRecentClearButton:focus, QToolButton#startPanelRecentSortButton:focus, QToolButton#startPanelRecentSortDirectionButton:focus,
QToolButton#startPanelRecentListViewButton:focus, QToolButton#startPanelRecentGridViewButton:focus { border-color: @accent_bright; }
QToolButton#startPanelRecentSortButton::menu-indicator { width: 0; }
QToolButton#startPanelRecentSortDirectionButton { min-width: 12px; padding: 0 6px; }
)";

}  // namespace

// Builds the widgets first, then reads the stored choices, fills the translated texts, connects
// the signals, and finally styles and measures. The order matters: the closing calls use the
// finished widgets, the sort and view settings, the cache and the styled size hints.
StartPanel::StartPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("startPanel"));
    // A click on the bare panel takes the focus out of the filter field, yet the panel is no Tab
    // stop.
    setFocusPolicy(Qt::ClickFocus);

    auto* panel_layout = new QVBoxLayout(this);
    panel_layout->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
    // The style's spacing is kept for the gap between the title column and the recent section
    // before the layout's own is set to zero. A style may report a negative spacing, hence the
    // lower bound.
    const int gap = std::max(0, panel_layout->spacing());
    panel_layout->setSpacing(0);

    column_ = new QWidget(this);
    column_->setObjectName(QStringLiteral("startPanelColumn"));
    // An explicit minimum replaces the one the contents would impose, so this column does not
    // dictate the panel's width; required_width computes that instead.
    column_->setMinimumWidth(1);
    column_->setMaximumWidth(ui_text_length(560));
    column_layout_ = new QVBoxLayout(column_);
    column_layout_->setContentsMargins(0, 0, 0, 0);
    column_layout_->setSpacing(14);

    header_row_ = new QHBoxLayout;
    header_row_->setSpacing(18);
    header_row_->addStretch(1);
    auto* artwork = new SplashArtwork(column_, SplashArtwork::Playback::Automatic);
    artwork->setObjectName(QStringLiteral("startPanelArtwork"));
    // This width plus the header spacing of 18 makes the 154 that required_width and
    // buttons_fit_beside_header add to the title's width.
    artwork->setFixedSize(136, 136);
    header_row_->addWidget(artwork);
    title_stack_ = new QVBoxLayout;
    title_stack_->setSpacing(4);
    title_stack_->addStretch(1);
    auto* title = new OneLineFirstLabel(tr_panel("Velmor Image Editor"), column_);
    title->setObjectName(QStringLiteral("startPanelTitle"));
    bind_translated_text(title, "Velmor Image Editor", kContext);
    title->setWordWrap(true);
    title_stack_->addWidget(title);
    auto* version = new OneLineFirstLabel(column_);
    version->setObjectName(QStringLiteral("startPanelVersion"));
    version->setTextFormat(Qt::PlainText);
    version->setWordWrap(true);
    version_label_ = version;
    // Texts with arguments are rebuilt by a stored function instead of a plain binding. It runs at
    // the end of the constructor and again on each language change; until the first run the label
    // is empty.
    retranslators_.push_back([version] {
        version->setText(tr_panel("Version %1 (built %2)").arg(QStringLiteral("1.55"), build_timestamp_text()));
        version->updateGeometry();
    });
    title_stack_->addWidget(version);
    title_stack_->addSpacing(2);
    const char* tagline_text = "Layered painting, photo editing and vector drawing in one editor.";
    auto* tagline = new OneLineFirstLabel(tr_panel(tagline_text), column_);
    tagline->setObjectName(QStringLiteral("startPanelTagline"));
    bind_translated_text(tagline, tagline_text, kContext);
    tagline->setWordWrap(true);
    title_stack_->addWidget(tagline);
    title_stack_->addSpacing(4);
    auto* home_row = new QWidget(column_);
    home_row->setObjectName(QStringLiteral("startPanelHomeRow"));
    auto* credit_line = new CreditLineLayout(home_row);
    credit_line->setContentsMargins(0, 0, 0, 0);
    const auto make_link_label = [this, home_row, credit_line](const char* name, const char* format,
                                                               const QString& argument) {
        auto* label = new LinkLabel(home_row);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                       Qt::LinksAccessibleByKeyboard);
        label->setOpenExternalLinks(true);
        // The format pointer is kept for the panel's lifetime, so callers must pass string
        // literals. The argument is copied into the function; its @link_text is resolved when the
        // label text is set.
        retranslators_.push_back([label, format, argument] {
            set_themed_label_text(*label, tr_panel(format).arg(argument));
            label->updateGeometry();
        });
        credit_line->addWidget(label);
        return label;
    };
    credit_link_ = make_link_label(
        "startPanelCredit", "Created by %1",
        QStringLiteral("the Velmor maintainers (<a href=\"https://velmor.example\" style=\"color:@link_text; "
                       "text-decoration:none;\">velmor.example</a>)"));
    home_link_ = make_link_label(
        "startPanelHome", "Source code on %1",
        QStringLiteral("<a href=\"https://code.velmor.example/velmor\" style=\"color:@link_text; "
                       "text-decoration:none;\">code.velmor.example</a>"));
    title_stack_->addWidget(home_row);
    title_stack_->addStretch(1);
    header_row_->addLayout(title_stack_);
    header_row_->addStretch(1);
    column_layout_->addLayout(header_row_);

    buttons_box_ = new QWidget(column_);
    buttons_box_->setObjectName(QStringLiteral("startPanelButtons"));
    buttons_box_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    buttons_layout_ = new QBoxLayout(QBoxLayout::LeftToRight, buttons_box_);
    buttons_layout_->setSpacing(10);
    buttons_layout_->setContentsMargins(0, 8, 0, 0);
    new_button_ = push_button(buttons_box_, "startPanelNewButton", "New...");
    clipboard_button_ = push_button(buttons_box_, "startPanelClipboardButton", "Clipboard");
    clipboard_button_->setToolTip(tr_panel("New document from the image on the clipboard"));
    bind_translated_tooltip(clipboard_button_, "New document from the image on the clipboard", kContext);
    // Stays disabled until set_clipboard_available says otherwise.
    clipboard_button_->setEnabled(false);
    open_button_ = push_button(buttons_box_, "startPanelOpenButton", "Open...");
    for (QPushButton* button : {new_button_, clipboard_button_, open_button_}) {
        buttons_layout_->addWidget(button);
    }
    // Position 1 is directly below the header row; update_buttons_placement puts the box back at
    // the same index.
    column_layout_->insertWidget(1, buttons_box_, 0, Qt::AlignHCenter);

    // The recent section.
    recent_section_ = new QWidget(this);
    recent_section_->setObjectName(QStringLiteral("startPanelRecentSection"));
    // Vertically the section does not grow past its size hint, so spare height goes to the
    // stretches above and below.
    recent_section_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* section_layout = new QVBoxLayout(recent_section_);
    section_layout->setContentsMargins(0, 28, 0, 0);
    section_layout->setSpacing(14);
    auto* header_box = new QVBoxLayout;
    header_box->setSpacing(6);
    recent_header_ = new QHBoxLayout;
    recent_header_->setSpacing(10);
    recent_label_ = new QLabel(tr_panel("Recent Files"), recent_section_);
    recent_label_->setObjectName(QStringLiteral("startPanelRecentLabel"));
    bind_translated_text(recent_label_, "Recent Files", kContext);
    recent_header_->addWidget(recent_label_);
    clear_button_ = header_tool_button(recent_section_, "startPanelRecentClearButton");
    clear_button_->setText(tr_panel("Clear"));
    bind_translated_text(clear_button_, "Clear", kContext);
    clear_button_->setToolTip(tr_panel("Clear Recent Files"));
    bind_translated_tooltip(clear_button_, "Clear Recent Files", kContext);
    recent_header_->addWidget(clear_button_);
    recent_header_->addStretch(1);
    filter_edit_ = new QLineEdit(recent_section_);
    filter_edit_->setObjectName(QStringLiteral("startPanelRecentFilterEdit"));
    filter_edit_->setClearButtonEnabled(true);
    filter_edit_->setPlaceholderText(tr_panel("Filter recent files..."));
    bind_translated_text(filter_edit_, "Filter recent files...", kContext);
    filter_edit_->setFixedHeight(ui_text_length(24));
    filter_edit_->setMinimumWidth(ui_text_length(140));
    filter_edit_->setMaximumWidth(ui_text_length(230));
    // Lets eventFilter see Escape before the field does.
    filter_edit_->installEventFilter(this);
    recent_header_->addWidget(filter_edit_, 1);

    sort_controls_widget_ = new QWidget(recent_section_);
    sort_controls_widget_->setObjectName(QStringLiteral("startPanelRecentSortControls"));
    auto* sort_controls = new QHBoxLayout(sort_controls_widget_);
    sort_controls->setContentsMargins(0, 0, 0, 0);
    sort_controls->setSpacing(2);
    sort_button_ = header_tool_button(sort_controls_widget_, "startPanelRecentSortButton");
    sort_button_->setPopupMode(QToolButton::InstantPopup);
    sort_menu_ = new QMenu(sort_button_);
    sort_menu_->setObjectName(QStringLiteral("startPanelRecentSortMenu"));
    auto* sort_group = new QActionGroup(sort_menu_);
    sort_group->setExclusive(true);
    const std::pair<const char*, RecentFileSortKey> sort_actions[] = {
        {"startPanelRecentSortRecentAction", RecentFileSortKey::recent},
        {"startPanelRecentSortNameAction", RecentFileSortKey::name},
        {"startPanelRecentSortTypeAction", RecentFileSortKey::type},
        {"startPanelRecentSortSizeAction", RecentFileSortKey::size},
    };
    // The actions start without text. update_recent_sort_controls names them and sets the check
    // mark, finding each one's key in its data.
    for (const auto& [name, key] : sort_actions) {
        QAction* action = sort_menu_->addAction(QString());
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        // Without this, Qt on macOS may move an action into the application menu because of its
        // wording.
        action->setMenuRole(QAction::NoRole);
        action->setData(static_cast<int>(key));
        sort_group->addAction(action);
        // The key is copied into the handler, which outlives the loop variable.
        connect(action, &QAction::triggered, this, [this, key = key] { choose_sort(key); });
    }
    sort_button_->setMenu(sort_menu_);
    sort_controls->addWidget(sort_button_);
    direction_button_ = header_tool_button(sort_controls_widget_, "startPanelRecentSortDirectionButton");
    sort_controls->addWidget(direction_button_);
    recent_header_->addWidget(sort_controls_widget_);

    auto* view_box = new QHBoxLayout;
    view_box->setSpacing(2);
    const auto make_view_toggle_button = [this](const char* name, const char* text, const char* tooltip) {
        QToolButton* button = header_tool_button(recent_section_, name);
        button->setText(tr_panel(text));
        bind_translated_text(button, text, kContext);
        button->setToolTip(tr_panel(tooltip));
        bind_translated_tooltip(button, tooltip, kContext);
        button->setCheckable(true);
        return button;
    };
    list_button_ = make_view_toggle_button("startPanelRecentListViewButton", "List",
                                           "Show the recent files as a list with their folders");
    grid_button_ = make_view_toggle_button("startPanelRecentGridViewButton", "Grid",
                                           "Show the recent files as a grid of thumbnails");
    auto* view_group = new QButtonGroup(this);
    // In an exclusive group, clicking the view already chosen leaves its button checked.
    view_group->setExclusive(true);
    view_group->addButton(list_button_);
    view_group->addButton(grid_button_);
    view_box->addWidget(list_button_);
    view_box->addWidget(grid_button_);
    recent_header_->addLayout(view_box);
    header_box->addLayout(recent_header_);
    // Empty while the sort controls sit in the header; place_recent_sort_controls moves them here
    // when the header is too narrow.
    sort_overflow_row_ = new QHBoxLayout;
    sort_overflow_row_->setContentsMargins(0, 0, 0, 0);
    sort_overflow_row_->addStretch(1);
    header_box->addLayout(sort_overflow_row_);
    section_layout->addLayout(header_box);

    recent_list_ = new RecentFileList(recent_section_, kRecentFileCap);
    recent_list_->setObjectName(QStringLiteral("startPanelRecentList"));
    recent_list_->enable_keyboard_rows();
    recent_list_->installEventFilter(this);
    section_layout->addWidget(recent_list_);

    update_status_box_ = new QVBoxLayout;
    update_status_box_->setContentsMargins(0, 0, 0, 0);
    update_status_box_->setSpacing(0);
    update_status_box_->addStretch(1);
    auto* status_row = new QHBoxLayout;
    status_row->addStretch(1);
    update_status_ = new QLabel(this);
    update_status_->setObjectName(QStringLiteral("startPanelUpdateStatus"));
    update_status_->setTextFormat(Qt::PlainText);
    update_status_->hide();
    status_row->addWidget(update_status_);
    status_row->addStretch(1);
    update_status_box_->addLayout(status_row);

    // Spare height is shared 3 to 4 between this stretch and the status box at the bottom, which
    // puts the content a little above the middle: of 70 spare pixels about 30 go above.
    panel_layout->addStretch(3);
    auto* column_row = new QHBoxLayout;
    column_row->addStretch(1);
    column_row->addWidget(column_);
    column_row->addStretch(1);
    panel_layout->addLayout(column_row);
    panel_layout->addSpacing(gap);
    auto* section_row = new QHBoxLayout;
    section_row->addStretch(1);
    // Against the stretches of 1 on both sides, the factor of 1000 gives the section nearly the
    // whole width until it reaches its maximum; the stretches then share the rest and centre it.
    section_row->addWidget(recent_section_, 1000);
    section_row->addStretch(1);
    panel_layout->addLayout(section_row);
    panel_layout->addLayout(update_status_box_, 4);

    // Construction steps.
    sort_key_ = recent_file_sort_key_from_token(stored_start_panel_recent_sort_key()).value_or(RecentFileSortKey::recent);
    sort_reversed_ = stored_start_panel_recent_sort_reversed();
    thumbnail_cache_ = new RecentThumbnailCache(this);
    thumbnail_cache_->set_network_reads_enabled(stored_start_panel_network_thumbnails());
    grid_view_ = stored_start_panel_recent_grid_view();
    // The handler is installed by a retranslator because its label is translated: a language
    // change installs it again with the new wording.
    retranslators_.push_back([this] {
        recent_list_->set_remove_handler([this](const QString& path) { emit recent_file_remove_requested(path); },
                                         tr_panel("Remove from Recent Files"));
    });
    for (const auto& retranslate : retranslators_) {
        retranslate();
    }

    connect(clear_button_, &QToolButton::clicked, this, &StartPanel::clear_recent_files_requested);
    connect(new_button_, &QPushButton::clicked, this, &StartPanel::new_document_requested);
    connect(clipboard_button_, &QPushButton::clicked, this, &StartPanel::open_clipboard_requested);
    connect(open_button_, &QPushButton::clicked, this, &StartPanel::open_requested);
    connect(direction_button_, &QToolButton::clicked, this, [this] { set_recent_sort(sort_key_, !sort_reversed_); });
    // These listen to clicked, not toggled, so the setChecked calls in apply_recent_view do not
    // come back here.
    connect(list_button_, &QToolButton::clicked, this, [this] { set_recent_grid_view(false); });
    connect(grid_button_, &QToolButton::clicked, this, [this] { set_recent_grid_view(true); });
    connect(thumbnail_cache_, &RecentThumbnailCache::thumbnail_changed, this, [this](const QString& key) {
        // When the list reports no update for this path, the whole visible area is repainted
        // instead.
        if (!recent_list_->update_path(key)) {
            recent_list_->viewport()->update();
        }
    });
    connect(filter_edit_, &QLineEdit::textChanged, this, [this] { rebuild_recent_rows(); });
    connect(filter_edit_, &QLineEdit::returnPressed, this, [this] { open_first_recent_match(); });
    connect(recent_list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // A row can carry no path; clicking it does nothing.
        const QString path = item == nullptr ? QString() : item->data(kRecentPathRole).toString();
        if (!path.isEmpty()) {
            emit recent_file_requested(path);
        }
    });
    connect(recent_list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        QListWidgetItem* item = recent_list_->itemAt(position);
        const QString path = item == nullptr ? QString() : item->data(kRecentPathRole).toString();
        if (!path.isEmpty()) {
            // The list reports the position relative to its visible area, while a menu needs
            // screen coordinates.
            emit recent_file_context_menu_requested(path, recent_list_->viewport()->mapToGlobal(position));
        }
    });

    // Applied before the calls below because padding and font sizes from the style sheet enter the
    // size hints they measure.
    set_themed_style(*this, QString::fromLatin1(kStyle));
    update_recent_sort_controls();
    apply_recent_view();
    rebuild_recent_rows();
    update_buttons_placement();
    // Chains the controls pairwise in reading order, so Tab does not depend on the order in which
    // they were created or on the row they are later moved to.
    QWidget* previous = nullptr;
    for (QWidget* widget : std::initializer_list<QWidget*>{credit_link_, home_link_, new_button_, clipboard_button_,
                                                           open_button_, clear_button_, filter_edit_, sort_button_,
                                                           direction_button_, list_button_, grid_button_,
                                                           recent_list_}) {
        if (widget == nullptr) {
            continue;
        }
        if (previous != nullptr) {
            setTabOrder(previous, widget);
        }
        previous = widget;
    }
}

StartPanel::~StartPanel() = default;

// Takes at most kRecentFileCap paths from the front, so callers put the files that matter most
// first. An unchanged list returns early and leaves rows, scroll position and cache alone.
void StartPanel::set_recent_files(const QList<QString>& paths) {
    QList<QString> given;
    given.reserve(std::min<qsizetype>(paths.size(), kRecentFileCap));
    for (const QString& path : paths) {
        if (given.size() >= kRecentFileCap) {
            break;
        }
        given.append(absolute(path));
    }
    if (given == recent_files_) {
        return;
    }
    recent_files_ = std::move(given);
    thumbnail_cache_->keep_loaded_only(recent_files_);
    rebuild_recent_rows();
}

void StartPanel::retain_thumbnails_of(const QList<QString>& paths) { thumbnail_cache_->retain_only(paths); }

void StartPanel::set_open_files(const QList<QString>& paths) { recent_list_->set_open_paths(paths); }

void StartPanel::show_newest_recent_file() {
    // Clearing comes first because an old filter could leave the newest file out of the rows; when
    // there was text, the change rebuilds them before the search below.
    filter_edit_->clear();
    if (sort_key_ == RecentFileSortKey::recent && !sort_reversed_) {
        recent_list_->scrollToTop();
        return;
    }
    if (recent_files_.isEmpty()) {
        return;
    }
    // In other orders the newest file can be in any row. The first entry of recent_files_ counts
    // as newest: if that is c.png and the list is sorted by name after a.png and b.png, the list
    // scrolls to row 2.
    for (int row = 0; row < recent_list_->count(); ++row) {
        if (recent_list_->item(row)->data(kRecentPathRole).toString() == recent_files_.first()) {
            recent_list_->scrollToItem(recent_list_->item(row), QAbstractItemView::EnsureVisible);
            return;
        }
    }
}

void StartPanel::set_clipboard_available(bool available) { clipboard_button_->setEnabled(available); }

void StartPanel::set_network_thumbnails_enabled(bool enabled) {
    if (enabled == thumbnail_cache_->network_reads_enabled()) {
        return;
    }
    thumbnail_cache_->set_network_reads_enabled(enabled);
    // The switch is set before the refresh, so the pictures are looked up again under the new
    // rule.
    thumbnail_cache_->refresh_all();
    recent_list_->viewport()->update();
}

void StartPanel::set_update_status(const QString& text) {
    update_status_->setText(text);
    update_status_->setVisible(!text.isEmpty());
    // The gap of 10 above the status exists only while there is text, so an empty status claims no
    // height.
    update_status_box_->setContentsMargins(0, text.isEmpty() ? 0 : 10, 0, 0);
}

void StartPanel::choose_sort(RecentFileSortKey key) {
    // Picking the present key keeps its direction, a different key starts unreversed. From
    // "Smallest first", choosing Name gives "A to Z", and going back to File size gives "Largest
    // first".
    set_recent_sort(key, key == sort_key_ ? sort_reversed_ : false);
}

// The single place where the order changes: it stores the choice, refreshes the controls, rebuilds
// the rows and then checks the layout.
void StartPanel::set_recent_sort(RecentFileSortKey key, bool reversed) {
    if (key == sort_key_ && reversed == sort_reversed_) {
        // Even without a change, the check marks and labels are brought back in line with the
        // stored members.
        update_recent_sort_controls();
        return;
    }
    // Kept for the last step, which tells a switch to the size order from a mere change of
    // direction.
    const RecentFileSortKey previous = sort_key_;
    sort_key_ = key;
    sort_reversed_ = reversed;
    set_stored_start_panel_recent_sort_key(recent_file_sort_key_token(key));
    set_stored_start_panel_recent_sort_reversed(reversed);
    update_recent_sort_controls();
    rebuild_recent_rows();
    // With a row chosen by keyboard the rebuild has already dealt with the selection; otherwise
    // the new order is shown from its start.
    if (recent_list_->keyboard_path().isEmpty()) {
        recent_list_->scrollToTop();
    }
    // The button's text changes with the key, "Sort: File size" being longer than "Sort: Name", so
    // the controls may no longer fit in the header.
    update_buttons_placement();
    // The rows are first sorted with the sizes at hand; fresh ones come later through
    // set_recent_file_sizes, which sorts again if the order differs.
    if (key != previous && key == RecentFileSortKey::size) {
        emit recent_file_sizes_wanted();
    }
}

void StartPanel::set_recent_grid_view(bool grid) {
    if (grid == grid_view_) {
        // Sets the two buttons and the list to the current view again, without storing or
        // signalling anything.
        apply_recent_view();
        return;
    }
    // The member changes before apply_recent_view reads it, and the signal goes out last, when the
    // list already shows the new view.
    grid_view_ = grid;
    set_stored_start_panel_recent_grid_view(grid);
    apply_recent_view();
    emit recent_grid_view_changed(grid);
}

void StartPanel::apply_recent_view() {
    list_button_->setChecked(!grid_view_);
    grid_button_->setChecked(grid_view_);
    recent_list_->set_grid_view(grid_view_, thumbnail_cache_, kRecentFileCap);
    // The permitted width depends on the view: a fixed one for the list, one computed from the
    // number of files for the grid.
    update_recent_section_width();
    recent_list_->updateGeometry();
}

// Sizes are kept under any sort order, so a later switch to the size order can use them at once.
// Rows are touched only while that order is active.
void StartPanel::set_recent_file_sizes(const QHash<QString, long long>& sizes) {
    QHash<QString, long long> given;
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
        given.insert(absolute(it.key()), it.value());
    }
    if (given == file_sizes_) {
        return;
    }
    file_sizes_ = std::move(given);
    if (sort_key_ != RecentFileSortKey::size) {
        return;
    }
    // Rows are rebuilt only if the order really changes. With a at 5 MB and b at 3 MB, b growing
    // to 4 MB renews just the badges, while growing to 6 MB rebuilds.
    if (sorted_recent_paths(recent_files_, sort_key_, sort_reversed_, file_sizes_) != ordered_paths_) {
        rebuild_recent_rows();
    } else {
        update_recent_badges();
    }
}

// Refills the list from recent_files_ and the current sort, sizes and filter, carrying the
// keyboard selection across. It then shows or hides the section and adjusts placement and minimum
// size, so callers need only set the members first.
void StartPanel::rebuild_recent_rows() {
    ++rebuilds_;
    // Counts all recent files, not the filtered ones, so typing in the filter does not change this
    // number.
    recent_list_->set_fixed_rows(static_cast<int>(recent_files_.size()));
    // Read before the refill replaces the rows. The row number goes along with the path when the
    // selection is restored.
    const QString keyboard_path = recent_list_->keyboard_path();
    const int keyboard_row = recent_list_->currentRow();
    ordered_paths_ = sorted_recent_paths(recent_files_, sort_key_, sort_reversed_, file_sizes_);
    fill_recent_file_list(*recent_list_, ordered_paths_, filter_edit_->text(), tr_panel("No matching recent files"));
    // Has to follow the refill, since the badges are written onto the new rows.
    update_recent_badges();
    if (!keyboard_path.isEmpty()) {
        recent_list_->select_keyboard_path(keyboard_path, keyboard_row);
    }
    update_recent_section_width();
    const bool any = !recent_files_.isEmpty();
    // When the last file goes, the focus moves to the panel before the section is hidden.
    // Otherwise Qt would pass it on from the vanishing widget to some other one in the chain.
    if (!any && isVisible()) {
        QWidget* focus = QApplication::focusWidget();
        if (focus != nullptr && recent_section_->isAncestorOf(focus)) {
            setFocus(Qt::OtherFocusReason);
        }
    }
    // The controls are hidden one by one, not just through their section: isHidden() reports a
    // widget's own state, and the width calculations ask sort_button_ for it.
    for (QWidget* widget : std::initializer_list<QWidget*>{recent_section_, recent_label_, filter_edit_, clear_button_,
                                                           sort_button_, direction_button_, list_button_,
                                                           grid_button_, recent_list_}) {
        widget->setVisible(any);
    }
    // Must come after the visibility changes, because a hidden sort button counts as needing no
    // room.
    place_recent_sort_controls();
    recent_list_->updateGeometry();
    refresh_minimum_size();
}

void StartPanel::update_recent_badges() {
    for (int row = 0; row < recent_list_->count(); ++row) {
        QListWidgetItem* item = recent_list_->item(row);
        const QString path = item->data(kRecentPathRole).toString();
        if (path.isEmpty()) {
            continue;
        }
        // A size of -1 marks a file that is missing from the size map.
        const QString badge = recent_file_badge_text(sort_key_, path, file_sizes_.value(path, -1));
        // Writing just the changed badges spares the other rows a change notice and a repaint.
        if (item->data(kRecentBadgeRole).toString() != badge) {
            item->setData(kRecentBadgeRole, badge);
        }
    }
}

// Renews the menu texts, the check mark and both buttons from the sort members. It runs after a
// sort change and after a language change, as these texts are composed here instead of being
// bound.
void StartPanel::update_recent_sort_controls() {
    for (QAction* action : sort_menu_->actions()) {
        const auto key = static_cast<RecentFileSortKey>(action->data().toInt());
        const SortName name = sort_name(key);
        action->setText(tr_panel(name.text, name.comment));
        action->setToolTip(action->text());
        // Setting the mark by code does not emit triggered, so choose_sort is not called from
        // here.
        action->setChecked(key == sort_key_);
    }
    const SortName current = sort_name(sort_key_);
    const QString sort_text = tr_panel("Sort: %1").arg(tr_panel(current.text, current.comment));
    sort_button_->setText(sort_text);
    sort_button_->setToolTip(tr_panel("Sort the recent files"));
    sort_button_->setAccessibleName(sort_text);
    const QString description = direction_text(sort_key_, sort_reversed_);
    // The arrow points up when reversed and down otherwise, whatever the key; the tooltip and the
    // accessible name say what that means for the present one.
    direction_button_->setText(sort_reversed_ ? QString(QChar(0x2191)) : QString(QChar(0x2193)));
    direction_button_->setToolTip(tr_panel("%1. Click to reverse the order.").arg(description));
    direction_button_->setAccessibleName(tr_panel("Sort direction: %1").arg(description));
}

// Follows the rows as displayed, so Return in the filter field opens the top match in the current
// order. If no row has a path, nothing happens.
void StartPanel::open_first_recent_match() {
    for (int row = 0; row < recent_list_->count(); ++row) {
        const QString path = recent_list_->item(row)->data(kRecentPathRole).toString();
        if (!path.isEmpty()) {
            emit recent_file_requested(path);
            return;
        }
    }
}

// Watches the filter field for Escape and the list for Return or Enter. Other keys and events go
// on to their widget untouched.
bool StartPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The focus test comes first because the event filter sees the key before the field itself
        // has handled it.
        if (watched == filter_edit_ && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
            filter_edit_->hasFocus()) {
            // The field keeps its text; the key still reaches it.
            setFocus(Qt::OtherFocusReason);
        } else if (watched == recent_list_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                   (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !key->isAutoRepeat()) {
            // The keypad's Enter carries a keypad modifier, which the test above masks out, and
            // auto-repeat is refused so that a held key opens one file once. Without a keyboard
            // row the key goes on to the list.
            const QString path = recent_list_->keyboard_path();
            if (!path.isEmpty()) {
                emit recent_file_requested(path);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Keeps Tab and Shift+Tab inside the panel while it is visible, wrapping from the last control to
// the first. The base class takes over when the panel is hidden or offers no other stop.
bool StartPanel::focusNextPrevChild(bool next) {
    if (!isVisible()) {
        return QWidget::focusNextPrevChild(next);
    }
    QWidget* focus = QApplication::focusWidget();
    // If the focus is outside the panel, the walk starts at the panel itself, so Tab enters it.
    QWidget* start = focus != nullptr && (focus == this || isAncestorOf(focus)) ? focus : this;
    QWidget* walk = start;
    // The focus chain is a ring through the whole window, so the walk normally ends on returning
    // to its start; the step count bounds it in any case.
    for (int step = 0; step < 4096; ++step) {
        walk = next ? walk->nextInFocusChain() : walk->previousInFocusChain();
        if (walk == nullptr || walk == start) {
            break;
        }
        // Skips widgets outside the panel, hidden or disabled ones, those not reached by Tab, and
        // those that pass their focus on to another widget.
        if (isAncestorOf(walk) && walk->isVisible() && walk->isEnabled() &&
            (walk->focusPolicy() & Qt::TabFocus) && walk->focusProxy() == nullptr) {
            walk->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

// Each showing starts fresh: no filter text, the newest file in view, no current row, and
// thumbnails looked up again, as files may have changed while the panel was hidden.
void StartPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    show_newest_recent_file();
    recent_list_->setCurrentRow(-1);
    thumbnail_cache_->refresh_all();
    // With files listed, typing filters them at once. Without any, the panel takes the focus
    // itself, unless one of its controls already has it.
    if (!recent_files_.isEmpty()) {
        filter_edit_->setFocus(Qt::OtherFocusReason);
    } else if (QWidget* focus = QApplication::focusWidget(); focus == nullptr || !isAncestorOf(focus)) {
        setFocus(Qt::OtherFocusReason);
    }
}

void StartPanel::paintEvent(QPaintEvent* event) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A plain QWidget subclass does not paint its style sheet background by itself; this call
    // does, and the backdrop is then painted over it.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    (void)paint_theme_backdrop(painter, event != nullptr ? event->rect() : rect(), this, theme().canvas_backdrop);
}

void StartPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update_buttons_placement();
}

void StartPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::LanguageChange:
        // Plain bound texts are renewed first, then those with arguments, then the sort labels and
        // the rows. Placement comes last because it measures the new texts.
        apply_bound_translation(this);
        for (QObject* child : findChildren<QObject*>()) {
            apply_bound_translation(child);
        }
        for (const auto& retranslate : retranslators_) {
            retranslate();
        }
        update_recent_sort_controls();
        rebuild_recent_rows();
        update_buttons_placement();
        break;
    case QEvent::FontChange:
    // Both changes alter the size hints on which the placement rests, though no text has changed.
    case QEvent::StyleChange: update_buttons_placement(); break;
    default: break;
    }
}

QList<QPushButton*> StartPanel::visible_push_buttons() const {
    QList<QPushButton*> buttons;
    for (QPushButton* button : buttons_box_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        // isHidden() is false for a button whose panel has not been shown yet, so the measurements
        // already work in the constructor.
        if (!button->isHidden()) {
            buttons.append(button);
        }
    }
    return buttons;
}

int StartPanel::buttons_column_width() const {
    int widest = 0;
    for (QPushButton* button : visible_push_buttons()) {
        // Makes sure the style sheet is applied first, as its minimum width and padding belong to
        // the hint.
        button->ensurePolished();
        widest = std::max(widest, button->sizeHint().width());
    }
    return widest;
}

// Gives the header's minimum as if the sort controls were elsewhere, wherever they are now. With
// them inside, a minimum of 520, a spacing of 10 and controls of 110 leave 400. Were the result to
// depend on their place, they could jump back and forth.
int StartPanel::recent_header_minimum_without_sort() const {
    int width = recent_header_->minimumSize().width();
    if (sort_in_header_ && !sort_button_->isHidden()) {
        width -= recent_header_->spacing() + sort_controls_widget_->minimumSizeHint().width();
    }
    return width;
}

// The narrowest workable width, taken from the widest of four rows, with the buttons counted side
// by side. Buttons of 90, 100 and 90 need 300 with two gaps; against a title of 250 + 154 = 404, a
// header of 380 and sort controls of 110, the title wins, and the margins make it 452.
int StartPanel::required_width() const {
    int row = 0;
    const QList<QPushButton*> buttons = visible_push_buttons();
    for (QPushButton* button : buttons) {
        row += button->sizeHint().width();
    }
    if (!buttons.isEmpty()) {
        // The gap of 10 is the spacing the buttons have when side by side, and must change
        // together with it.
        row += 10 * static_cast<int>(buttons.size() - 1);
    }
    const int title = title_stack_->minimumSize().width() + 154;
    const int sort = sort_button_->isHidden() ? 0 : sort_controls_widget_->minimumSizeHint().width();
    return 2 * kPanelMargin + std::max({row, title, recent_header_minimum_without_sort(), sort});
}

// The height is the one needed at exactly that width, because wrapped labels grow taller as they
// get narrower.
QSize StartPanel::minimumSizeHint() const {
    const int width = required_width();
    int height = 0;
    if (QLayout* panel_layout = layout()) {
        height = panel_layout->hasHeightForWidth() ? panel_layout->minimumHeightForWidth(width)
                                                   : panel_layout->minimumSize().height();
    }
    return {width, height};
}

void StartPanel::refresh_minimum_size() {
    const QSize size = minimumSizeHint();
    // Signals on a real change alone. The owner answers by setting a minimum size, which can
    // resize the panel and lead back here; an equal size ends that circle.
    if (size != reported_minimum_size_) {
        reported_minimum_size_ = size;
        emit minimum_size_changed();
    }
}

// The title part counts at most as the scaled 560. With a title hint of 300 the header needs 454,
// and buttons 100 wide with the 28 bring it to 582, so the panel must be at least 630 wide
// including margins. The 28 equals the header spacing of 18 plus the left margin of 10 given to
// stacked buttons.
bool StartPanel::buttons_fit_beside_header() const {
    const int header = std::min(ui_text_length(560), title_stack_->sizeHint().width() + 154);
    return width() - 2 * kPanelMargin >= header + buttons_column_width() + 28;
}

// Makes each button's size hint its minimum, so a tight header cannot squeeze its text. The test
// for inequality lets the minimum shrink again after a change to a shorter text or smaller font.
void StartPanel::pin_recent_header_buttons() {
    for (QToolButton* button : {clear_button_, sort_button_, direction_button_, list_button_, grid_button_}) {
        button->ensurePolished();
        const int hint = button->sizeHint().width();
        if (button->minimumWidth() != hint) {
            button->setMinimumWidth(hint);
        }
    }
}

// Decides between buttons stacked beside the title and buttons in a row below it, then updates
// what depends on that. The button minimums are pinned first, since the header's minimum is
// measured from them.
void StartPanel::update_buttons_placement() {
    pin_recent_header_buttons();
    buttons_beside_header_ = buttons_fit_beside_header();
    // Asks the layout itself where the box is, so the widgets move only when the wanted place
    // differs from the real one.
    const bool in_header = header_row_->indexOf(buttons_box_) >= 0;
    if (in_header != buttons_beside_header_) {
        // Taken out of both layouts without asking which one holds it; removing a widget from a
        // layout that lacks it does nothing.
        header_row_->removeWidget(buttons_box_);
        column_layout_->removeWidget(buttons_box_);
        if (buttons_beside_header_) {
            buttons_layout_->setDirection(QBoxLayout::TopToBottom);
            buttons_layout_->setSpacing(8);
            buttons_layout_->setContentsMargins(10, 0, 0, 0);
            // Inserted before the closing stretch, so the buttons stand next to the title and the
            // group stays centred.
            header_row_->insertWidget(header_row_->count() - 1, buttons_box_, 0, Qt::AlignVCenter);
        } else {
            buttons_layout_->setDirection(QBoxLayout::LeftToRight);
            buttons_layout_->setSpacing(10);
            buttons_layout_->setContentsMargins(0, 8, 0, 0);
            column_layout_->insertWidget(1, buttons_box_, 0, Qt::AlignHCenter);
        }
    }
    // Beside the title, the buttons get extra width on top of the normal limit, so they do not
    // take it from the title.
    const int column_max = ui_text_length(560) + (buttons_beside_header_ ? buttons_column_width() + 28 : 0);
    if (column_->maximumWidth() != column_max) {
        column_->setMaximumWidth(column_max);
    }
    // The order counts: the section's width uses the column limit just set, the sort controls use
    // the section's width, and the minimum size follows from both.
    update_recent_section_width();
    place_recent_sort_controls();
    refresh_minimum_size();
}

// In the grid view the section is as wide as one row of all files would be, but no narrower than
// the column above and at most 1900. With a base of 560, a grid of 450 gives 560, one of 1200
// stays 1200, and one of 2400 gives 1900.
void StartPanel::update_recent_section_width() {
    int width = ui_text_length(900);
    if (grid_view_) {
        recent_list_->ensurePolished();
        // An empty list still counts as one column.
        const int columns = std::max<int>(1, static_cast<int>(recent_files_.size()));
        const int base = buttons_beside_header_ ? column_->maximumWidth() : ui_text_length(560);
        const int grid = recent_list_->width_for_grid_columns(columns);
        width = std::min(grid >= std::min(base, kGridWidthCap) ? grid : base, kGridWidthCap);
    }
    if (recent_section_->maximumWidth() != width) {
        recent_section_->setMaximumWidth(width);
    }
}

// Moves the sort controls between the header and the row below it, according to the room there is.
void StartPanel::place_recent_sort_controls() {
    // Drops the header's cached sizes, which may date from before a change of text or visibility.
    recent_header_->invalidate();
    // The section may be limited more tightly than the panel, so the smaller of the two widths
    // counts.
    const int room = std::min(width() - 2 * kPanelMargin, recent_section_->maximumWidth());
    // With 400 for the rest, a spacing of 10 and controls of 110, the header needs 520: a room of
    // 520 keeps them in, 519 sends them below.
    const int need =
        recent_header_minimum_without_sort() + recent_header_->spacing() + sort_controls_widget_->minimumSizeHint().width();
    const bool belongs_in_header = room >= need || sort_button_->isHidden();
    if (belongs_in_header == sort_in_header_) {
        return;
    }
    recent_header_->removeWidget(sort_controls_widget_);
    sort_overflow_row_->removeWidget(sort_controls_widget_);
    if (belongs_in_header) {
        // Placed relative to the filter field, not at a fixed index, so the controls return
        // between it and the view buttons.
        recent_header_->insertWidget(recent_header_->indexOf(filter_edit_) + 1, sort_controls_widget_);
    } else {
        sort_overflow_row_->addWidget(sort_controls_widget_);
    }
    // recent_header_minimum_without_sort reads this flag to know whether to subtract the controls,
    // so it must change together with their place.
    sort_in_header_ = belongs_in_header;
}

}  // namespace velmor::ui
