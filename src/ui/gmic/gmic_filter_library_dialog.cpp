/*
 * Lets the user pick a filter from a searchable folder tree, set its parameters and input layers,
 * and follow the effect in a preview. The constructor builds and connects the widgets and fills
 * the tree; after that, a new current tree item leads to show_filter(), which loads the panel.
 * Changes that affect the result end in request_preview(), which packs choice() and the preview
 * switch and passes them through preview_emitter to the caller's callback. The search hides tree
 * items and changes the filter only when Enter is pressed. The dialog keeps a pointer to the
 * catalog, so the catalog must outlive it.
 */
#include "ui/gmic/gmic_filter_library_dialog.h"

#include "ui/dialogs/dialog_utils.h"
#include "ui/gmic/gmic_display_text.h"
#include "ui/gmic/gmic_parameter_panel.h"
#include "ui/shell/themed_style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <map>
#include <utility>

namespace velmor::ui {

namespace {

// Set on filter items and not on folders; is_filter_item() tells the two apart by whether this
// role holds a value.
constexpr int kIdRole = Qt::UserRole + 1;
// The untranslated name, kept on folders and filters alike, so that the search finds it whatever
// language is shown.
constexpr int kNameRole = Qt::UserRole + 2;
constexpr char kWebSite[] = "https://gmic.eu";
constexpr char kWebSiteHost[] = "gmic.eu";
constexpr char kSecondaryTextStyle[] = "color: @text_secondary;";

bool is_filter_item(const QTreeWidgetItem* item) {
    return item != nullptr && item->data(0, kIdRole).isValid();
}

// Hides the folder unless a filter below it stays shown; true when it stays.
bool hide_empty_folders(QTreeWidgetItem* folder) {
    bool keeps = false;
    // Goes on after a child is kept, because the call on a subfolder also sets that subfolder's
    // own hidden state.
    for (int i = 0; i < folder->childCount(); ++i) {
        QTreeWidgetItem* child = folder->child(i);
        if (is_filter_item(child)) {
            keeps = keeps || !child->isHidden();
        } else if (hide_empty_folders(child)) {
            keeps = true;
        }
    }
    folder->setHidden(!keeps);
    return keeps;
}

}  // namespace

// Stores the address of catalog_in and makes no copy, so the catalog has to stay in place while
// the dialog lives. The order near the end matters: preview_emitter must exist before
// show_filter(), which sends a first request.
GmicFilterLibraryDialog::GmicFilterLibraryDialog(const gmic::Catalog& catalog_in, QString version, QWidget* parent)
    : QDialog(parent), catalog(&catalog_in), gmic_version(std::move(version)) {
    setObjectName(QStringLiteral("gmicFilterLibraryDialog"));
    setWindowTitle(tr("G'MIC Filter Library"));
    resize(880, 580);
    auto* layout = new QVBoxLayout(this);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    auto* left = new QWidget(splitter);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    search_edit = new QLineEdit(left);
    search_edit->setObjectName(QStringLiteral("gmicFilterSearchEdit"));
    search_edit->setPlaceholderText(tr("Search filters..."));
    search_edit->setClearButtonEnabled(true);
    left_layout->addWidget(search_edit);
    tree = new QTreeWidget(left);
    tree->setObjectName(QStringLiteral("gmicFilterTree"));
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    tree->setUniformRowHeights(true);
    left_layout->addWidget(tree, 1);

    auto* right = new QWidget(splitter);
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(8, 0, 0, 0);
    title_label = new QLabel(right);
    title_label->setObjectName(QStringLiteral("gmicFilterTitle"));
    title_label->setFont(offset_font(title_label->font(), 3, true));
    right_layout->addWidget(title_label);
    folder_label = new QLabel(right);
    folder_label->setObjectName(QStringLiteral("gmicFilterFolder"));
    set_themed_style(*folder_label, QString::fromLatin1(kSecondaryTextStyle));
    right_layout->addWidget(folder_label);
    preview_message_label = new QLabel(right);
    preview_message_label->setObjectName(QStringLiteral("gmicPreviewMessage"));
    preview_message_label->setWordWrap(true);
    set_themed_style(*preview_message_label, QString::fromLatin1(kSecondaryTextStyle));
    preview_message_label->hide();
    right_layout->addWidget(preview_message_label);
    result_notes_label = new QLabel(right);
    result_notes_label->setObjectName(QStringLiteral("gmicResultNotes"));
    result_notes_label->setWordWrap(true);
    set_themed_style(*result_notes_label,
                     QStringLiteral("QLabel#gmicResultNotes { background: @info_banner_bg; border: 1px solid "
                                    "@info_banner_border; border-radius: 3px; color: @info_banner_text; padding: 6px "
                                    "8px; }"));
    result_notes_label->hide();
    right_layout->addWidget(result_notes_label);

    auto* input_row = new QHBoxLayout();
    auto* input_label = new QLabel(tr("Input layers:"), right);
    input_layers_combo = new QComboBox(right);
    input_layers_combo->setObjectName(QStringLiteral("gmicInputLayersCombo"));
    // The characters are the codes used by the filter's input_mode and by GmicFilterChoice. They
    // are stored as QChar, and the findData() calls must pass the same type to find them. The
    // first entry doubles as the fallback for a code that is not in the list.
    const std::pair<QString, char> modes[] = {
        {tr("Active layer"), '.'},       {tr("Active layer and the one below"), '+'},
        {tr("Active layer and the one above"), '-'}, {tr("All layers"), '*'},
        {tr("All visible layers"), 'v'}, {tr("All hidden layers"), 'i'},
    };
    for (const auto& mode : modes) {
        input_layers_combo->addItem(mode.first, QVariant::fromValue(QChar::fromLatin1(mode.second)));
    }
    input_layers_combo->setToolTip(
        tr("The layers the filter works on. A filter made for one image is applied to each chosen layer in turn; a "
           "filter made for several layers, such as the Blend filters, combines them. Locked, text, shape and Smart "
           "Object layers are read but never changed."));
    fit_combo_to_entries(*input_layers_combo);
    input_label->setBuddy(input_layers_combo);
    input_row->addWidget(input_label);
    input_row->addWidget(input_layers_combo);
    input_row->addStretch();
    right_layout->addLayout(input_row);

    auto* scroll = new QScrollArea(right);
    scroll->setObjectName(QStringLiteral("gmicParameterScroll"));
    // The content takes the width of the viewport, so the panel scrolls up and down only.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(0, 6, 8, 0);
    panel = new GmicParameterPanel(content);
    panel->setObjectName(QStringLiteral("gmicParameterPanel"));
    content_layout->addWidget(panel);
    // Takes up the spare height, so a panel with few parameters stays at the top.
    content_layout->addStretch();
    scroll->setWidget(content);
    right_layout->addWidget(scroll, 1);

    splitter->addWidget(left);
    splitter->addWidget(right);
    // Extra width goes to the right side. The sizes 280 and 600 add up to the dialog's first width
    // of 880; the splitter scales them to the room it really has.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({280, 600});
    layout->addWidget(splitter, 1);

    auto* bottom = new QHBoxLayout();
    reset_button = new QPushButton(tr("Reset"), this);
    reset_button->setObjectName(QStringLiteral("gmicFilterResetButton"));
    preview_check = new QCheckBox(tr("Preview"), this);
    preview_check->setObjectName(QStringLiteral("gmicPreviewCheck"));
    preview_check->setChecked(true);
    auto* about_button = new QPushButton(tr("About G'MIC..."), this);
    about_button->setObjectName(QStringLiteral("gmicAboutButton"));
    // Push buttons in a dialog are auto-default, so without this the button could become the
    // default one and Enter would open the About box.
    about_button->setAutoDefault(false);
    // The version parameter was moved from in the initializer list, so the member is read here.
    auto* credit = new QLabel(tr("Filters from G'MIC %1").arg(gmic_version) +
                                  QStringLiteral(" (%1)").arg(QString::fromLatin1(kWebSiteHost)),
                              this);
    credit->setObjectName(QStringLiteral("gmicCreditLabel"));
    set_themed_style(*credit, QString::fromLatin1(kSecondaryTextStyle));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_button = buttons->button(QDialogButtonBox::Ok);
    bottom->addWidget(reset_button);
    bottom->addWidget(preview_check);
    bottom->addWidget(about_button);
    bottom->addWidget(credit);
    bottom->addStretch();
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    // The callback is tested at delivery, so it may be set at a later time; the constructor itself
    // already makes a request before the caller can set one.
    preview_emitter = std::make_unique<CoalescedPreviewEmitter<GmicPreviewRequest>>(
        *this, [this](const GmicPreviewRequest& request) {
            if (preview_callback) {
                preview_callback(request);
            }
        });

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(reset_button, &QPushButton::clicked, this, [this] {
        panel->reset_to_defaults();
        request_preview(true);
    });
    connect(about_button, &QPushButton::clicked, this, [this] { show_about_gmic(); });
    // Switching off sends a request as well, so that the receiver learns it from preview_enabled.
    connect(preview_check, &QCheckBox::toggled, this, [this](bool) { request_preview(true); });
    // The notes describe a result made with the former layer choice, so they are cleared. Code
    // that sets the combo itself blocks this signal and sends its own request.
    connect(input_layers_combo, &QComboBox::currentIndexChanged, this, [this](int) {
        set_result_notes({});
        request_preview(true);
        report_points();
    });
    panel->set_points_changed_callback([this] { report_points(); });
    // Edits in the panel can follow each other quickly, so they are scheduled, while single
    // actions such as Reset are flushed at once.
    panel->set_changed_callback([this](bool updates_preview) {
        if (updates_preview) {
            request_preview(false);
        }
    });
    connect(search_edit, &QLineEdit::textChanged, this, [this](const QString&) { apply_search(); });
    connect(search_edit, &QLineEdit::returnPressed, this, [this] { select_first_visible_filter(); });
    // A folder, or no item at all, leaves the shown filter as it is. A filter is shown with no
    // values of its own here; select_filter() puts the given ones in afterwards.
    connect(tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        if (!is_filter_item(item)) {
            return;
        }
        const QByteArray id = item->data(0, kIdRole).toByteArray();
        if (const gmic::Filter* filter = catalog->find(std::string_view(id.constData(), id.size()))) {
            show_filter(filter, {});
        }
    });
    // The first click of the pair has already made the item current and shown its filter, so the
    // filter accepted is the one clicked. On a folder the tree just does its usual expanding.
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (is_filter_item(item) && current_filter != nullptr) {
            accept();
        }
    });

    rebuild_tree();
    // Starts without a filter, which leaves OK, Reset and the layer choice disabled until one is
    // picked.
    show_filter(nullptr, {});
    append_themed_style(*this, dialog_spinbox_button_style());
}

GmicFilterLibraryDialog::~GmicFilterLibraryDialog() {
    // The emitter's function captures this and uses preview_callback, so the emitter goes first,
    // while the other members still exist.
    preview_emitter.reset();
}

void GmicFilterLibraryDialog::set_preview_callback(std::function<void(const GmicPreviewRequest&)> callback) {
    preview_callback = std::move(callback);
}

void GmicFilterLibraryDialog::set_points_callback(std::function<void(const std::vector<QPointF>&)> callback) {
    points_callback = std::move(callback);
    // Reports at once, so a new callback gets the current points without waiting for a change.
    report_points();
}

void GmicFilterLibraryDialog::rebuild_tree() {
    tree->clear();
    // Keyed by the full path and not by the name, so folders of the same name under different
    // parents stay apart. For the folders "A" and "B" the keys are {"A"} and {"A", "B"}; a second
    // filter in the same place finds both and adds just its own item.
    std::map<std::vector<std::string>, QTreeWidgetItem*> folders;
    for (const gmic::Filter& filter : catalog->filters) {
        // Stays null for a filter without folders, which then becomes a top-level item.
        QTreeWidgetItem* parent = nullptr;
        std::vector<std::string> path;
        for (const std::string& name : filter.folders) {
            path.push_back(name);
            const auto found = folders.find(path);
            if (found != folders.end()) {
                parent = found->second;
                continue;
            }
            auto* folder = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
            folder->setText(0, gmic_display_folder(name));
            folder->setData(0, kNameRole, QString::fromStdString(name));
            // Enabled but not selectable: a folder can be opened, yet it does not take the
            // selection as a filter does.
            folder->setFlags(Qt::ItemIsEnabled);
            folders.emplace(path, folder);
            parent = folder;
        }
        auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, gmic_display_text(filter.id, filter.name));
        item->setData(0, kNameRole, QString::fromStdString(filter.name));
        item->setData(0, kIdRole, QByteArray::fromStdString(filter.id));
    }
}

// Makes the filter current, null meaning none, and resets what depends on it. current_filter is
// set first because choice() and report_points() read it, and the calls below can lead to them.
void GmicFilterLibraryDialog::show_filter(const gmic::Filter* filter, const std::vector<std::string>& values) {
    current_filter = filter;
    ok_button->setEnabled(filter != nullptr);
    reset_button->setEnabled(filter != nullptr);
    input_layers_combo->setEnabled(filter != nullptr);
    {
        // Without the blocker the combo would send a request at this point, with the new filter's
        // id but with the panel still holding the old filter's values.
        const QSignalBlocker blocker(input_layers_combo);
        const int index =
            input_layers_combo->findData(QVariant::fromValue(QChar::fromLatin1(filter != nullptr ? filter->input_mode : '.')));
        // A mode that the list lacks falls back to the first entry, the active layer.
        input_layers_combo->setCurrentIndex(index >= 0 ? index : 0);
    }
    if (filter != nullptr) {
        title_label->setText(gmic_display_text(filter->id, filter->name));
        QStringList folder_names;
        for (const std::string& name : filter->folders) {
            folder_names.push_back(gmic_display_folder(name));
        }
        folder_label->setText(folder_names.join(QStringLiteral(" / ")));
        panel->set_filter(*filter, values);
    } else {
        title_label->setText(tr("Select a filter"));
        folder_label->clear();
        panel->set_filter(gmic::Filter{}, {});
    }
    // Message and notes are cleared before the request, so that a message set in answer to it is
    // not wiped.
    set_preview_message(QString());
    set_result_notes({});
    request_preview(true);
}

// Empty while no filter is shown. Otherwise the values come from the panel and the mode from the
// combo, so the result holds the user's edits and not the filter's defaults.
std::optional<GmicFilterChoice> GmicFilterLibraryDialog::choice() const {
    if (current_filter == nullptr) {
        return std::nullopt;
    }
    GmicFilterChoice result;
    result.filter_id = current_filter->id;
    result.values = panel->values();
    result.input_mode = input_layers_combo->currentData().value<QChar>().toLatin1();
    return result;
}

// A request goes out even without a filter or with the preview switched off. Its choice is then
// empty or its preview_enabled false, and the receiver has to handle both.
void GmicFilterLibraryDialog::request_preview(bool immediate) {
    GmicPreviewRequest request;
    request.choice = choice();
    request.preview_enabled = preview_check->isChecked();
    if (immediate) {
        preview_emitter->flush(std::move(request));
    } else {
        preview_emitter->schedule(std::move(request));
    }
}

bool GmicFilterLibraryDialog::preview_enabled() const {
    return preview_check->isChecked();
}

void GmicFilterLibraryDialog::move_point(int index, const QPointF& position) {
    panel->set_point(index, position);
}

// A status may arrive after the user has moved on to another filter. It is then dropped, since it
// refers to the parameters of the filter that gave it.
void GmicFilterLibraryDialog::apply_status(const std::string& filter_id, const std::string& status) {
    if (current_filter != nullptr && current_filter->id == filter_id) {
        panel->apply_status(status);
    }
}

void GmicFilterLibraryDialog::release_buttons() {
    panel->release_buttons();
}

void GmicFilterLibraryDialog::set_preview_message(const QString& message) {
    preview_message_label->setText(message);
    preview_message_label->setVisible(!message.isEmpty());
}

void GmicFilterLibraryDialog::set_result_notes(const QList<QString>& notes) {
    result_notes_label->setText(QStringList(notes).join(QLatin1Char('\n')));
    result_notes_label->setVisible(!notes.isEmpty());
}

// Splits the label's text again, as no separate list is kept. A note that itself holds a line
// break comes back as two entries, and empty notes are left out.
QList<QString> GmicFilterLibraryDialog::result_notes() const {
    return result_notes_label->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void GmicFilterLibraryDialog::set_search_text(const QString& text) {
    search_edit->setText(text);
}

// Counts the filters the search leaves shown, including those inside collapsed folders, since
// collapsing does not set an item's hidden flag.
int GmicFilterLibraryDialog::visible_filter_count() const {
    int count = 0;
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        if (is_filter_item(*it) && !(*it)->isHidden()) {
            ++count;
        }
    }
    return count;
}

void GmicFilterLibraryDialog::report_points() {
    if (!points_callback) {
        return;
    }
    // With no filter, and for the two filters named here, the callback gets an empty list,
    // whatever points the panel may hold.
    if (current_filter == nullptr || current_filter->id == "fx_blur_dof" || current_filter->id == "fx_blur_motion") {
        points_callback({});
        return;
    }
    points_callback(panel->points());
}

// A filter stays shown when each word occurs, in any case, in its own name or a folder's name,
// shown or untranslated. The words may match in different places: a filter "Blur" in the folder
// "Artistic" is found by "art blur" but not by "art sharpen". An empty search shows all filters.
void GmicFilterLibraryDialog::apply_search() {
    const QStringList words = search_edit->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        QTreeWidgetItem* item = *it;
        if (!is_filter_item(item)) {
            continue;
        }
        QString text;
        for (const QTreeWidgetItem* at = item; at != nullptr; at = at->parent()) {
            // The spaces keep the names apart, so a word can't match across the end of one name
            // and the start of the next.
            text += QLatin1Char(' ') + at->text(0) + QLatin1Char(' ') + at->data(0, kNameRole).toString();
        }
        bool hidden = false;
        for (const QString& word : words) {
            if (!text.contains(word, Qt::CaseInsensitive)) {
                hidden = true;
                break;
            }
        }
        item->setHidden(hidden);
    }
    // Runs after the loop over the filters, because a folder's state is worked out from the
    // filters below it.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        if (!is_filter_item(top)) {
            hide_empty_folders(top);
        }
    }
    if (!words.isEmpty()) {
        tree->expandAll();
    } else {
        tree->collapseAll();
        // Collapsing has closed the folders around the current filter; scrollToItem() opens those
        // above it again.
        if (QTreeWidgetItem* current = tree->currentItem()) {
            tree->scrollToItem(current);
        }
    }
}

// Walks the tree from top to bottom, through collapsed folders too. Setting the current item shows
// the filter by way of the tree's signal; when the search leaves no filter, nothing changes.
void GmicFilterLibraryDialog::select_first_visible_filter() {
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        if (is_filter_item(*it) && !(*it)->isHidden()) {
            tree->setCurrentItem(*it);
            return;
        }
    }
}

// Shows a filter by its id with the given values and layer mode. Empty values leave the panel as
// it is and mode 0 leaves the combo. An id that is not in the tree gives false and changes
// nothing.
bool GmicFilterLibraryDialog::select_filter(const std::string& filter_id, const std::vector<std::string>& values,
                                            char input_mode) {
    const QByteArray wanted = QByteArray::fromStdString(filter_id);
    QTreeWidgetItem* found = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        if (is_filter_item(*it) && (*it)->data(0, kIdRole).toByteArray() == wanted) {
            found = *it;
            break;
        }
    }
    if (found == nullptr) {
        return false;
    }
    // Leads to show_filter() through currentItemChanged, which loads the panel without values and
    // sets the filter's own mode, so the given values and mode must come after it. If the item is
    // already current no signal comes, and the panel just takes the new values.
    tree->setCurrentItem(found);
    tree->scrollToItem(found);
    if (!values.empty()) {
        panel->set_values(values);
    }
    const int mode_index =
        input_mode == 0 ? -1 : input_layers_combo->findData(QVariant::fromValue(QChar::fromLatin1(input_mode)));
    // An index of -1 stands for mode 0 or an unknown code and keeps the combo's entry. With no
    // values and no new mode nothing has changed since the last request, so no further one is
    // sent.
    if (mode_index < 0 || mode_index == input_layers_combo->currentIndex()) {
        if (!values.empty()) {
            request_preview(true);
        }
    } else {
        {
            const QSignalBlocker blocker(input_layers_combo);
            input_layers_combo->setCurrentIndex(mode_index);
        }
        request_preview(true);
    }
    // Tests the outcome, since the tree's handler shows nothing when the catalog does not find the
    // id.
    return current_filter != nullptr && current_filter->id == filter_id;
}

void GmicFilterLibraryDialog::keyPressEvent(QKeyEvent* event) {
    // QLineEdit emits returnPressed and then lets the key travel on to the dialog, where QDialog
    // would press the default button. Stopping it here lets Enter in the search field pick a
    // filter without closing the dialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && search_edit->hasFocus()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void GmicFilterLibraryDialog::show_about_gmic() {
    auto* about = new QDialog(this);
    about->setObjectName(QStringLiteral("gmicAboutDialog"));
    about->setWindowTitle(tr("About G'MIC"));
    auto* layout = new QVBoxLayout(about);
    auto* heading = new QLabel(tr("G'MIC %1").arg(gmic_version), about);
    heading->setObjectName(QStringLiteral("gmicAboutHeading"));
    heading->setFont(offset_font(heading->font(), 3, true));
    layout->addWidget(heading);
    // In the first text tr() replaces %n with the number passed last, the size of the catalog, so
    // the count follows the filters really present.
    const QString paragraphs[] = {
        tr("G'MIC (GREYC's Magic for Image Computing) is a free, open-source framework for image processing. Velmor "
           "includes its interpreter and %n of the filters from its standard library, and runs them in this Velmor "
           "dialog.",
           nullptr, static_cast<int>(catalog->filters.size())),
        tr("G'MIC is made by David Tschumperl\u00e9 and the IMAGE team of the GREYC laboratory in Caen, France. Many "
           "contributors wrote its filters; most filters name their authors at the end of their settings."),
        tr("How to say it: its author pronounces it like the English word \"gimmick\", a nod to the magic in its name, "
           "and says any pronunciation is fine."),
        tr("G'MIC is distributed under the CeCILL-C license, and its license text is included with Velmor. Questions "
           "about how Velmor runs a filter belong with Velmor, not the G'MIC team."),
    };
    QString html;
    for (const QString& paragraph : paragraphs) {
        // Escaped because the label reads its text as HTML, where a plain "&" or "<" in a
        // translation would be taken for markup.
        html += QStringLiteral("<p>%1</p>").arg(paragraph.toHtmlEscaped());
    }
    auto* text = new QLabel(about);
    text->setObjectName(QStringLiteral("gmicAboutText"));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setMinimumWidth(420);
    text->setText(html);
    layout->addWidget(text);
    auto* link = new QLabel(about);
    link->setObjectName(QStringLiteral("gmicAboutLink"));
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                  Qt::LinksAccessibleByKeyboard);
    // Lets Qt open the address itself; without it the label would only emit linkActivated.
    link->setOpenExternalLinks(true);
    set_themed_label_text(*link, QStringLiteral("<a style=\"color:@accent\" href=\"%1\">%2</a>")
                                     .arg(QString::fromLatin1(kWebSite),
                                          (tr("Visit the G'MIC website") +
                                           QStringLiteral(" (%1)").arg(QString::fromLatin1(kWebSiteHost)))
                                              .toHtmlEscaped()));
    layout->addWidget(link);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, about);
    connect(buttons, &QDialogButtonBox::accepted, about, &QDialog::accept);
    layout->addWidget(buttons);
    exec_dialog(*about);
    // The box is a child of this dialog, so without the delete one more would remain after each
    // press of the button until the dialog itself goes.
    delete about;
}

}  // namespace velmor::ui
