// Missing linked files: gathering a document's unreachable smart object
// sources and timeline audio clips, the Missing Linked Files dialog, and the
// window's relinking of one source from it.

#include "ui/window/smart_objects/missing_linked_files.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <span>

#include "core/model/layer.h"
#include "core/model/smart_object_placement.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/open/network_link_servers.h"
#include "ui/open/smart_object_sources.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Read with a default of true, so the dialog appears on open until the user opts out. It is
// written back only when the checkbox leaves a different value.
constexpr auto kShowMissingLinksKey = "imports/showMissingLinksDialog";
constexpr const char* kRelinkFilter =
    "Embeddable Files (*.psd *.psb *.png *.jpg *.jpeg *.tif *.tiff *.bmp *.svg *.svgz);;All Files (*.*)";

// Free functions have no tr() of their own, so the MainWindow context is spelled out. It must
// match that class name exactly or the translation lookup misses. A count of -1 means the text has
// no %n to fill.
QString tr_window(const char* text, int count = -1) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text, nullptr, count);
}

// Same scheme under a context of its own. Here count is really used: a text with %n gets its
// number and plural form from it.
QString tr_dialog(const char* text, int count = -1) {
    return QCoreApplication::translate("velmor::ui::MissingLinksDialog", text, nullptr, count);
}

// The order of the list is the order of preference. The result is empty only when each candidate
// is empty.
QString first_non_empty(std::initializer_list<QString> texts) {
    for (const QString& text : texts) {
        if (!text.isEmpty()) {
            return text;
        }
    }
    return {};
}

// The label starts without a parent and is owned once its layout is installed in a widget. Plain
// text format keeps a file or layer name containing markup characters from being rendered as rich
// text. The dynamic property is what the style rule appended in run_missing_links_dialog matches.
QLabel* secondary_label(const QString& text, const QString& object_name) {
    auto* label = new QLabel(text);
    label->setObjectName(object_name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("missingLinkSecondary", true);
    return label;
}

// The parts of a row whose file lies on a server not yet allowed, kept so that allowing one server
// can update each row that waits for it. Nothing here is owned: entry points into the caller's
// vector and the widgets belong to the dialog.
struct ServerRow {
    const MissingLinkEntry* entry = nullptr;
    QPushButton* relink = nullptr;
    QPushButton* allow = nullptr;
    QLabel* server = nullptr;
    QLabel* path = nullptr;
};

}  // namespace

QString request_relink_file(QWidget* parent, const QString& start) {
    return get_open_file_name(parent, tr_window("Relink to File"), start, tr_window(kRelinkFilter), nullptr,
                              QStringLiteral("relinkSmartObjectFileDialog"));
}

// Tidies the stored paths before handing them to resolve_document_file_link, and reduces the
// answer to found or not. blocked_server may be null when the caller has no use for the server
// name, as in the recheck after a server was allowed.
bool timeline_audio_file_found(const psd::TimelineAudioLink& link, const QString& document_folder,
                               QString* blocked_server) {
    QString relative = QString::fromStdString(link.relative_path);
    QString full = QString::fromStdString(link.full_path);
    // Two equal paths carry one piece of information, so only the full one is kept. This runs
    // before the URL test, so a URL stored in both fields stays in full and the block below is
    // skipped.
    if (relative == full) {
        relative.clear();
    }
    if (relative.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        if (full.isEmpty()) {
            full = relative;
        }
        relative = QUrl(relative, QUrl::TolerantMode).toLocalFile();
    }
    return resolve_document_file_link(QString::fromStdString(link.name), relative,
                                      QString::fromStdString(link.original_path), full, document_folder, blocked_server)
        .has_value();
}

// Works from the raw image resources in the document's metadata and keeps the order in which the
// links are stored there. Clips that resolve are dropped, so an empty result means no clip is
// missing.
std::vector<MissingLinkEntry> missing_timeline_audio_files(const Document& document, const QString& document_folder) {
    std::vector<MissingLinkEntry> entries;
    const std::vector<std::uint8_t>& resources = document.metadata().raw_image_resources;
    for (const psd::TimelineAudioLink& link : psd::timeline_audio_links(std::span(resources))) {
        // A fresh entry for each link, because the lookup writes the blocked server straight into
        // it. A shared one could carry the server of one clip over to the next.
        MissingLinkEntry entry;
        if (timeline_audio_file_found(link, document_folder, &entry.server)) {
            continue;
        }
        entry.name = QString::fromStdString(link.name);
        entry.path =
            first_non_empty({QString::fromStdString(link.original_path), QString::fromStdString(link.relative_path),
                             QString::fromStdString(link.full_path)});
        // The whole link is copied so that a later recheck can resolve it again without going back
        // to the document. Its presence also marks the entry as audio, which the dialog tests to
        // withhold relinking.
        entry.timeline_audio = link;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Appends to out without clearing it, and the pointers stay valid only while the layer vectors are
// unchanged. Walking in reverse puts the topmost match first: a level stored as A, group(B, C), D
// is visited as D, group, C, B, A. relink_missing_smart_object_source relies on this when it takes
// the front element.
void collect_layers_linked_to_source(const std::vector<Layer>& layers, const std::string& source_id,
                                     std::vector<const Layer*>& out) {
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        // A layer that names the source but has another lock reason is passed over. Its children
        // are still searched, since the descent below does not depend on this test.
        if (layer_is_smart_object(*layer) && smart_object_lock_reason(*layer) == "external" &&
            smart_object_source_uuid(*layer) == source_id) {
            out.push_back(&*layer);
        }
        if (!layer->children().empty()) {
            collect_layers_linked_to_source(layer->children(), source_id, out);
        }
    }
}

// Builds one row for each entry, runs the dialog until it closes, and reports what was done in it.
// The handlers refer to entries and the callbacks by reference, so these must stay alive and
// unchanged for the whole call. An empty relink or allow_server disables its buttons, and an empty
// recheck makes a row count as not found.
MissingLinksDialogResult run_missing_links_dialog(QWidget* parent, const std::vector<MissingLinkEntry>& entries,
                                                  bool show_on_open, const MissingLinkRelink& relink,
                                                  const MissingLinkAllowServer& allow_server,
                                                  const MissingLinkRecheck& recheck) {
    MissingLinksDialogResult result;
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("missingLinksDialog"));
    dialog.setWindowTitle(tr_dialog("Missing Linked Files"));
    auto* layout = new QVBoxLayout(&dialog);

    // One audio clip is enough to switch to the general introduction, because the other text
    // promises relinking for everything listed and audio rows offer none.
    const bool any_audio = std::any_of(entries.begin(), entries.end(),
                                       [](const MissingLinkEntry& entry) { return entry.timeline_audio.has_value(); });
    auto* intro = new QLabel(
        any_audio ? tr_dialog("Some linked files are unavailable. You can continue opening the document.")
                  : tr_dialog("These linked smart objects point to files Velmor cannot find. Relink each one to a "
                              "file now, or continue with the stored previews and use Layer > Smart Objects > "
                              "Relink to File... later."));
    intro->setObjectName(QStringLiteral("missingLinksIntroLabel"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("missingLinksScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("missingLinksRows"));
    auto* grid = new QGridLayout(rows);
    // Spare width goes to the texts, so the button column stays as narrow as its buttons.
    grid->setColumnStretch(1, 1);
    std::vector<ServerRow> server_rows;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MissingLinkEntry& entry = entries[i];
        // The row index is appended to the object names, so the widgets of the first row end in 0
        // and can be told apart.
        const QString n = QString::number(i);
        const int row = static_cast<int>(i);
        auto* buttons = new QVBoxLayout;
        buttons->setSpacing(4);
        auto* relink_button = new QPushButton(tr_dialog("Relink..."));
        relink_button->setObjectName(QStringLiteral("missingLinkRelinkButton") + n);
        relink_button->setEnabled(static_cast<bool>(relink));
        relink_button->setVisible(!entry.timeline_audio);
        buttons->addWidget(relink_button);
        QPushButton* allow_button = nullptr;
        const QString server_name = network_link_server_display_name(entry.server);
        if (!entry.server.isEmpty()) {
            allow_button = new QPushButton(tr_dialog("Allow Server"));
            allow_button->setObjectName(QStringLiteral("missingLinkAllowServerButton") + n);
            allow_button->setToolTip(
                tr_dialog("Let Velmor open linked files on %1 from now on, in this and other documents")
                    .arg(server_name));
            allow_button->setEnabled(static_cast<bool>(allow_server));
            buttons->addWidget(allow_button);
        }
        grid->addLayout(buttons, row, 0, Qt::AlignTop);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* name = new QLabel(entry.name);
        name->setObjectName(QStringLiteral("missingLinkName") + n);
        name->setTextFormat(Qt::PlainText);
        name->setFont(offset_font(name->font(), 0, true));
        texts->addWidget(name);
        QString used_by;
        if (entry.timeline_audio) {
            used_by = tr_dialog("Used by timeline audio. To relink this file, use a timeline editor.");
        } else if (entry.layer_names.size() == 1) {
            used_by = tr_dialog("Used by layer \"%1\"").arg(entry.layer_names.front());
        } else {
            // The count fills %n and the joined names fill %1, so layers A and B read "Used by 2
            // layers: A, B".
            used_by = tr_dialog("Used by %n layers: %1", static_cast<int>(entry.layer_names.size()))
                          .arg(entry.layer_names.join(QStringLiteral(", ")));
        }
        QLabel* detail = secondary_label(used_by, QStringLiteral("missingLinkDetail") + n);
        texts->addWidget(detail);
        QLabel* path = secondary_label(entry.path, QStringLiteral("missingLinkPath") + n);
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(path);
        QLabel* server = nullptr;
        if (!entry.server.isEmpty()) {
            server = secondary_label(tr_dialog("On network server %1, which Velmor has not been allowed to connect "
                                               "to. Opening a file there connects to that server.")
                                         .arg(server_name),
                                     QStringLiteral("missingLinkServer") + n);
            texts->addWidget(server);
            // allow_button is not null here, because it was created under the same test of
            // entry.server. The handlers connected after the loop depend on that.
            server_rows.push_back({&entry, relink_button, allow_button, server, path});
        }
        grid->addLayout(texts, row, 1, Qt::AlignTop);

        // The widget pointers and the index are captured by value because they are locals of this
        // pass of the loop. What is captured by reference, such as entries, relink and result,
        // lives until the dialog has closed. server and allow_button are either both set or both
        // null.
        QObject::connect(relink_button, &QPushButton::clicked, &dialog,
                         [&, relink_button, allow_button, detail, path, server, index = i] {
                             const MissingLinkEntry& clicked = entries[index];
                             if (!relink || clicked.timeline_audio) {
                                 return;
                             }
                             // No value means that the file choice was cancelled or the relink
                             // failed. The row is then left as it was, so the user can try again.
                             const std::optional<QString> relinked = relink(clicked);
                             if (!relinked) {
                                 return;
                             }
                             ++result.relinked;
                             // A row can be relinked once, which keeps result.relinked equal to
                             // the number of rows done.
                             relink_button->setEnabled(false);
                             detail->setText(tr_dialog("Relinked to %1").arg(*relinked));
                             path->hide();
                             if (allow_button != nullptr) {
                                 // Besides blocking the click, this takes the row out of the loop
                                 // in the Allow Server handler, which skips rows whose button is
                                 // disabled. Otherwise allowing the same server from another row
                                 // would recheck one already relinked.
                                 allow_button->setEnabled(false);
                                 server->hide();
                             }
                         });
    }
    // An empty row below the last entry takes the spare height, so a short list stays at the top
    // instead of being spread out.
    grid->setRowStretch(static_cast<int>(entries.size()), 1);
    // Connected only after the loop above has filled server_rows, since each handler goes through
    // the whole list. The server name is copied into the handler as value.
    for (const ServerRow& row : server_rows) {
        QObject::connect(row.allow, &QPushButton::clicked, &dialog, [&, value = row.entry->server] {
            if (!allow_server) {
                return;
            }
            // The server has to be allowed before the rows are rechecked, because recheck resolves
            // the path again and would meet the same block.
            allow_server(value);
            if (!result.allowed_servers.contains(value)) {
                result.allowed_servers.append(value);
            }
            const QString shown = network_link_server_display_name(value);
            // The clicked row is handled here along with the others on its server. With rows on
            // servers a, b, a, a click in the first one updates the first and third and leaves the
            // second waiting.
            for (const ServerRow& other : server_rows) {
                if (other.entry->server != value || !other.allow->isEnabled()) {
                    continue;
                }
                other.allow->setEnabled(false);
                // A file found this way needs no relink and does not add to result.relinked. A
                // smart object row that is still missing keeps its Relink button enabled.
                if (recheck && recheck(*other.entry)) {
                    other.relink->setEnabled(false);
                    other.server->setText(tr_dialog("Found on %1").arg(shown));
                    other.path->hide();
                } else if (other.entry->timeline_audio) {
                    other.server->setText(tr_dialog("File not found on %1").arg(shown));
                } else {
                    other.server->setText(tr_dialog("Not found on %1 either; relink it to a file").arg(shown));
                }
            }
        });
    }
    // The rows and their layout are complete before they are handed over, and the scroll area owns
    // them from here on.
    scroll->setWidget(rows);
    layout->addWidget(scroll, 1);

    // Shows about four rows of average height before scrolling, or all of them if there are fewer.
    // Ten rows of 600 pixels in total give 60 * 4 + 4 = 244, while two rows of 120 give 120 + 4 =
    // 124. The lower bound of 1 on count prevents a division by zero for an empty list.
    const int preferred = rows->sizeHint().height();
    const int count = std::max<int>(1, static_cast<int>(entries.size()));
    scroll->setMinimumHeight(std::min(std::max(1, preferred / count) * 4, preferred) + 4);

    auto* dont_show = new QCheckBox(tr_dialog("Don't show when opening documents"));
    dont_show->setObjectName(QStringLiteral("missingLinksDontShowCheck"));
    dont_show->setToolTip(
        tr_dialog("Missing files still show on the status bar. Preferences can turn this dialog "
                  "back on for opened documents."));
    // The checkbox asks the opposite of the stored setting, so it is inverted here and again when
    // the result is read.
    dont_show->setChecked(!show_on_open);
    layout->addWidget(dont_show);
    auto* box = new QDialogButtonBox;
    QPushButton* continue_button = box->addButton(tr_dialog("Continue"), QDialogButtonBox::AcceptRole);
    continue_button->setObjectName(QStringLiteral("missingLinksContinueButton"));
    continue_button->setDefault(true);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(box);

    append_themed_style(dialog, QStringLiteral("QLabel[missingLinkSecondary=\"true\"] { color: @text_secondary; }"));
    const QSize hint = dialog.sizeHint();
    dialog.resize(std::max(hint.width(), 560), hint.height());
    remember_dialog_position(dialog);
    exec_dialog(dialog);
    // Read however the dialog was closed, since its return code is not used. A checkbox changed
    // before pressing Escape therefore counts too, as do relinks and allowed servers.
    result.show_on_open = !dont_show->isChecked();
    return result;
}

// Serves both the automatic check after opening and the explicit request. It gathers the missing
// files into entries, lets the dialog act on them through three callbacks, then stores the setting
// and reports the outcome. Entries hold copies and no pointers into the document, so a relink may
// change the document while the dialog is open.
void MainWindow::show_missing_linked_files_dialog(bool on_open) {
    if (active_canvas_ == nullptr || !has_active_document() || preview_dialog_edit_locked()) {
        return;
    }
    const bool stored = app_settings().value(QLatin1String(kShowMissingLinksKey), true).toBool();
    // Only the automatic check honours the setting and stays quiet in unattended runs. An explicit
    // request goes on regardless.
    if (on_open && (unattended_automation() || !stored)) {
        return;
    }
    const DocumentSession& active = session();
    // A document without a file path has no folder, so the lookups receive an empty one.
    const QString folder = active.file_path.isEmpty() ? QString() : QFileInfo(active.file_path).absolutePath();
    const Document& document = active.document;
    std::vector<MissingLinkEntry> entries;
    for (const SmartObjectLinkBlock& block : document.metadata().smart_object_store.blocks) {
        for (const SmartObjectSource& source : block.sources) {
            if (source.kind != 1) {
                continue;
            }
            MissingLinkEntry entry;
            // Fills entry.server when the path lies on a server that is not allowed, so this has
            // to run on the entry that is later listed.
            if (resolve_smart_object_external_path(source, folder, &entry.server)) {
                continue;
            }
            std::vector<const Layer*> layers;
            collect_layers_linked_to_source(document.layers(), source.uuid, layers);
            // A source that no linked layer uses is not reported. Relinking works through a layer,
            // so there would be nothing to select for it.
            if (layers.empty()) {
                continue;
            }
            entry.source_uuid = source.uuid;
            entry.name = QString::fromStdString(source.name);
            entry.path = first_non_empty({QDir::toNativeSeparators(QString::fromStdString(source.original_path)),
                                          QString::fromStdString(source.relative_path),
                                          QString::fromStdString(source.full_path)});
            for (const Layer* layer : layers) {
                entry.layer_names.append(QString::fromStdString(layer->name()));
            }
            entries.push_back(std::move(entry));
        }
    }
    for (MissingLinkEntry& audio : missing_timeline_audio_files(document, folder)) {
        entries.push_back(std::move(audio));
    }
    // On open, nothing missing is the normal case and passes silently. An explicit request gets an
    // answer.
    if (entries.empty()) {
        if (!on_open) {
            statusBar()->showMessage(tr("This document has no missing linked files"));
        }
        return;
    }
    const auto relink = [this](const MissingLinkEntry& entry) -> std::optional<QString> {
        const QString path = request_relink_file(this, relink_dialog_initial_path());
        if (path.isEmpty()) {
            return std::nullopt;
        }
        return relink_missing_smart_object_source(entry.source_uuid, path);
    };
    const auto allow = [](const QString& server) { allow_network_link_server(server); };
    // Looks the source up by its id on each call instead of keeping a pointer, because an earlier
    // relink may have changed the store. The explicit this-> is needed since the local variable
    // document hides the member function.
    const auto recheck = [this, folder](const MissingLinkEntry& entry) {
        if (entry.timeline_audio) {
            return timeline_audio_file_found(*entry.timeline_audio, folder, nullptr);
        }
        if (!has_active_document()) {
            return false;
        }
        const SmartObjectSource* source = this->document().metadata().smart_object_store.find(entry.source_uuid);
        return source != nullptr && resolve_smart_object_external_path(*source, folder, nullptr).has_value();
    };
    const MissingLinksDialogResult result = run_missing_links_dialog(this, entries, stored, relink, allow, recheck);
    if (result.show_on_open != stored) {
        app_settings().setValue(QLatin1String(kShowMissingLinksKey), result.show_on_open);
    }
    // Relinked files take precedence: if servers were allowed in the same run, only the relink
    // count is shown.
    if (result.relinked >= 1) {
        statusBar()->showMessage(tr("Relinked %n smart object file(s)", nullptr, result.relinked));
    } else if (!result.allowed_servers.isEmpty()) {
        QStringList names;
        for (const QString& server : result.allowed_servers) {
            names.append(network_link_server_display_name(server));
        }
        statusBar()->showMessage(tr("Linked files on %1 are allowed now").arg(names.join(QStringLiteral(", "))));
    }
}

// Relinks by making a layer of the source active and running the command that works on the active
// layer. Returns the new file's name for the dialog row, or no value if the source is unused or
// still in the store afterwards.
std::optional<QString> MainWindow::relink_missing_smart_object_source(const std::string& source_id,
                                                                      const QString& path) {
    if (!has_active_document()) {
        return std::nullopt;
    }
    std::vector<const Layer*> layers;
    collect_layers_linked_to_source(document().layers(), source_id, layers);
    if (layers.empty()) {
        return std::nullopt;
    }
    // The id is copied out before the document is edited, so no layer pointer is used after that.
    // The front element is the topmost layer using the source.
    const std::uint64_t top = layers.front()->id();
    if (document().active_layer_id() != top) {
        session().document.set_active_layer(top);
        refresh_layer_list(false, {});
    }
    relink_smart_object_contents_with_path(path);
    // The relink call reports nothing, so success is read from the store: the old source id must
    // be gone. The document is tested again first because the call may have changed what is open.
    if (!has_active_document() || document().metadata().smart_object_store.find(source_id) != nullptr) {
        return std::nullopt;
    }
    return QFileInfo(path).fileName();
}

}  // namespace velmor::ui
