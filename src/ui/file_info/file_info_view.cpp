// The read-only pages of File Info, rebuilt from the working copy on every
// refresh: camera, colour, history, AI generation, thumbnails, file, the
// tree of every entry and the raw XMP.

#include "formats/metadata/file_info_summaries.h"
#include "formats/metadata/icc_summary.h"
#include "formats/metadata/image_resource_block.h"
#include "formats/metadata/metadata_display_text.h"
#include "formats/metadata/metadata_removal.h"
#include "formats/metadata/xmp_display_rows.h"
#include "ui/file_info/file_info_dialog_p.h"
#include "ui/shell/theme_palette.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QLocale>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

namespace velmor::ui {

namespace {

QString text_of(const std::string& text) {
    return QString::fromStdString(text);
}

// Six decimals resolve about 0.1 m on the ground at the equator. The separator follows the user's
// locale, so 48.85837 reads "48.858370" in English and "48,858370" in German.
QString degrees(double value) {
    return QLocale().toString(value, 'f', 6);
}

}  // namespace

// IEC units count in steps of 1024: 1536 bytes read "1.50 KiB".
QString data_size_text(std::uint64_t bytes) {
    return QLocale().formattedDataSize(static_cast<qint64>(bytes), 2, QLocale::DataSizeIecFormat);
}

// Installing the layout on parent makes parent its owner, and the widgets added later become
// children of parent as well. The pages pass a fresh QWidget that has no parent of its own, so
// each build method has to end in replace_page, which hands that widget to a scroll area.
RowsBuilder::RowsBuilder(QWidget* parent) : layout_(new QVBoxLayout(parent)), parent_(parent) {}

// The heading is only remembered here and gets drawn by the first row, note or widget that
// follows. A section whose rows all turn out empty therefore leaves no stray title, because the
// next heading simply overwrites the pending one.
void RowsBuilder::heading(const QString& text) {
    pending_ = text;
    form_ = nullptr;
}

// Draws the pending heading at most once. With nothing pending it returns before touching form_,
// which lets consecutive rows share one form and keep their labels aligned.
void RowsBuilder::flush_heading() {
    if (pending_.isEmpty()) {
        return;
    }
    auto* label = new QLabel(pending_, parent_);
    label->setObjectName(QStringLiteral("fileInfoSectionHeading"));
    layout_->addWidget(label);
    pending_.clear();
    form_ = nullptr;
}

// An empty value is dropped before the heading is flushed, so callers can pass every field without
// testing it first. rows_ counts only the rows really added; notes and widgets leave it alone,
// which build_history_page has to allow for.
void RowsBuilder::row(const QString& label, const QString& value) {
    if (value.isEmpty()) {
        return;
    }
    flush_heading();
    // form_ is null after a heading, note or widget. Opening a new form at the end of the vertical
    // layout keeps the page in call order; reusing the old one would put this row above whatever
    // came in between.
    if (form_ == nullptr) {
        form_ = new QFormLayout;
        form_->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
        form_->setHorizontalSpacing(14);
        form_->setVerticalSpacing(6);
        layout_->addLayout(form_);
    }
    auto* text = new QLabel(value, parent_);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form_->addRow(label, text);
    ++rows_;
}

void RowsBuilder::row(const QString& label, const std::string& value) {
    row(label, QString::fromStdString(value));
}

void RowsBuilder::note(const QString& text) {
    flush_heading();
    auto* label = new QLabel(text, parent_);
    label->setObjectName(QStringLiteral("fileInfoNote"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout_->addWidget(label);
    // Closes the form so that later rows appear below this note.
    form_ = nullptr;
}

// Takes a widget made without a parent and reparents it to the page, which then deletes it.
// Buttons keep their natural width at the left, while trees, grids and text views fill the width.
void RowsBuilder::widget(QWidget* widget) {
    flush_heading();
    widget->setParent(parent_);
    if (qobject_cast<QPushButton*>(widget) != nullptr) {
        layout_->addWidget(widget, 0, Qt::AlignLeft);
    } else {
        layout_->addWidget(widget);
    }
    form_ = nullptr;
}

// Returns before calling heading() when there is no text, so an absent block neither shows a title
// nor replaces a heading that is still pending. Long text scrolls inside the view, which is capped
// at 160 pixels, instead of stretching the page.
void RowsBuilder::text_block(const QString& heading_text, const std::string& text, const char* object_name) {
    if (text.empty()) {
        return;
    }
    heading(heading_text);
    auto* view = new QPlainTextEdit(QString::fromStdString(text));
    view->setObjectName(QLatin1String(object_name));
    view->setReadOnly(true);
    view->setMaximumHeight(160);
    widget(view);
}

// Swaps freshly built content into a page. The stretch takes up spare height so that the rows stay
// at the top, and the cast relies on the QVBoxLayout that the RowsBuilder constructor installed.
void replace_page(QScrollArea* page, RowsBuilder& rows) {
    static_cast<QVBoxLayout*>(rows.content()->layout())->addStretch(1);
    // The old content may hold the button whose click led to this refresh. setWidget would delete
    // it at once, while its signal is still being delivered, so it is taken out first and left to
    // deleteLater, which waits for the event loop. Hiding it keeps it out of sight until then.
    if (QWidget* old = page->takeWidget(); old != nullptr) {
        old->hide();
        old->deleteLater();
    }
    page->setWidget(rows.content());
}

// Brings the whole dialog in line with working. entries has to be complete before the pages are
// built, since the color page and the tree read it. The button handlers call commit() before they
// change working and come here, because this reloads the editors from working.
void FileInfoRun::refresh() {
    // The assignment inside the call gives the editors and current the same fields from a single
    // read.
    editors.load(current = metadata::read_fields(working), working);
    entries = metadata::describe_file_info(working, profile);
    // Taken before the pixel scan adds its entries, so these totals cover only what
    // describe_file_info reported. Scan results travel separately, through watermark_names.
    const std::map<MetadataPrivacy, std::uint64_t> classes = metadata::privacy_summary(entries);
    QStringList names;
    if (report) {
        for (const InvisibleWatermarkMatch& match : report->invisible.matches) {
            names.append(QString::fromUtf8(match.name.data(), static_cast<qsizetype>(match.name.size())));
            // The text gives matching bits, not errors: 48 bits with 2 differing read "46 of 48
            // bits match". These entries are appended anew on each refresh because entries was
            // just replaced, so they do not pile up.
            entries.push_back({"Pixel scan", "Invisible watermark",
                               std::string(match.name) + " (" + std::to_string(match.bits - match.differing_bits) +
                                   " of " +
                                   std::to_string(match.bits) + " bits match" +
                                   (match.red_blue_swapped ? ", red and blue exchanged)" : ")"),
                               "pixels", MetadataPrivacy::watermark});
        }
        // Several marks give one entry each, but the name joins the list only once.
        if (report->trustmark && !report->trustmark->marks.empty()) {
            names.append(QStringLiteral("TrustMark"));
            for (const ai::TrustMarkMark& mark : report->trustmark->marks) {
                std::string value = "variant " + std::string(ai::trustmark_variant_name(mark.variant)) + ", " +
                                    std::string(trustmark::schema_name(mark.schema));
                if (!mark.text.empty()) {
                    value += ", text \"" + mark.text + "\"";
                }
                value += ", " + mark.id;
                entries.push_back({"Pixel scan", "TrustMark watermark", value, "pixels", MetadataPrivacy::watermark});
            }
        }
    }
    // Set before update_banner and the pages run, and empty when there is no report or the scan
    // found nothing.
    watermark_names = names.join(QStringLiteral(", "));
    update_banner(classes);
    build_camera_page();
    build_color_page();
    build_history_page();
    build_ai_page();
    build_watermarks_page();
    build_thumbnails_page();
    build_file_page();
    fill_tree();
    // A missing packet and an empty one are treated alike. The null test must come first because
    // the second test dereferences the pointer.
    xmp_view->setPlainText(working.xmp != nullptr && !working.xmp->empty()
                               ? QString::fromStdString(metadata::xmp_display_text(*working.xmp))
                               : file_info_tr("No XMP metadata."));
    // The tree has just been refilled with every entry, so text typed for the previous contents is
    // dropped.
    filter->clear();
}

// Fields the file lacks come back empty and vanish in row(), which is why only the maker note and
// the location need tests here.
void FileInfoRun::build_camera_page() {
    const metadata::CameraSummary c = metadata::summarize_camera(working);
    RowsBuilder rows(new QWidget);
    rows.heading(file_info_tr("Camera"));
    rows.row(file_info_tr("Make:"), c.make);
    rows.row(file_info_tr("Model:"), c.model);
    rows.row(file_info_tr("Lens:"), c.lens);
    rows.row(file_info_tr("Body serial number:"), c.body_serial_number);
    rows.row(file_info_tr("Lens serial number:"), c.lens_serial_number);
    rows.row(file_info_tr("Camera owner:"), c.owner_name);
    rows.heading(file_info_tr("Exposure"));
    rows.row(file_info_tr("Exposure time:"), c.exposure_time);
    rows.row(file_info_tr("F-number:"), c.f_number);
    rows.row(file_info_tr("ISO:"), c.iso);
    rows.row(file_info_tr("Focal length:"), c.focal_length);
    rows.row(file_info_tr("35 mm equivalent:"), c.focal_length_35mm);
    rows.row(file_info_tr("Exposure bias:"), c.exposure_bias);
    rows.row(file_info_tr("Exposure program:"), c.exposure_program);
    rows.row(file_info_tr("Metering:"), c.metering_mode);
    rows.row(file_info_tr("Flash:"), c.flash);
    rows.row(file_info_tr("White balance:"), c.white_balance);
    rows.heading(file_info_tr("Dates"));
    rows.row(file_info_tr("Taken:"), c.date_taken);
    rows.row(file_info_tr("Digitized:"), c.date_digitized);
    rows.row(file_info_tr("Time zone offset:"), c.time_zone_offset);
    rows.row(file_info_tr("Orientation:"), c.orientation);
    rows.row(file_info_tr("Software:"), c.software);
    if (c.has_maker_note) {
        rows.note(file_info_tr("The file also carries a maker note: the camera maker's private data, which often "
                               "includes serial numbers."));
    }
    rows.heading(file_info_tr("Location"));
    // Both coordinates must be present before either is dereferenced. The altitude, direction and
    // GPS time are shown only alongside a full position, and the same flag enables the remove
    // button.
    const bool located = c.latitude && c.longitude;
    if (located) {
        rows.row(file_info_tr("Latitude:"), degrees(*c.latitude));
        rows.row(file_info_tr("Longitude:"), degrees(*c.longitude));
        if (c.altitude) {
            rows.row(file_info_tr("Altitude:"), file_info_tr("%1 m").arg(QLocale().toString(*c.altitude, 'f', 1)));
        }
        rows.row(file_info_tr("Direction:"), c.gps_direction);
        rows.row(file_info_tr("GPS time:"), c.gps_time);
    } else {
        rows.note(file_info_tr("No GPS location."));
    }
    auto* remove = new QPushButton(file_info_tr("Remove Location"));
    remove->setObjectName(QStringLiteral("fileInfoRemoveLocationButton"));
    remove->setEnabled(located);
    // The dialog is the context object, so the connection ends with it at the latest. changed is
    // set only if something was really removed, and it is never reset here; refresh() runs either
    // way because commit() may have altered working.
    QObject::connect(remove, &QPushButton::clicked, dialog, [this] {
        commit();
        if (metadata::remove_location(working)) {
            changed = true;
        }
        refresh();
    });
    rows.widget(remove);
    replace_page(camera_page, rows);
}

void FileInfoRun::build_color_page() {
    RowsBuilder rows(new QWidget);
    rows.heading(file_info_tr("Image"));
    rows.row(file_info_tr("Source format:"), working.format);
    rows.row(file_info_tr("Dimensions:"), file_info_tr("%1 x %2 px").arg(document.width()).arg(document.height()));
    const BitDepth depth = document.color_state().depth;
    // Any depth other than f32 or u16 is shown as 8 bits.
    rows.row(file_info_tr("Bit depth:"), depth == BitDepth::f32   ? file_info_tr("32 bits per channel")
                                         : depth == BitDepth::u16 ? file_info_tr("16 bits per channel")
                                                                  : file_info_tr("8 bits per channel"));
    rows.row(file_info_tr("Resolution:"),
             file_info_tr("%1 pixels/inch").arg(QLocale().toString(document.print_settings().horizontal_resolution,
                                                                   'f', 2)));
    // Two profiles can be shown. A non-empty profile counts as embedded and wins; otherwise the
    // one held in working, if any, is summarized under the plainer heading "Color profile". shown
    // is only a view of either buffer, so nothing is copied.
    const bool embedded = !profile.empty();
    rows.heading(embedded ? file_info_tr("Embedded color profile") : file_info_tr("Color profile"));
    std::span<const std::uint8_t> shown = profile;
    if (!embedded && working.icc_profile != nullptr) {
        shown = *working.icc_profile;
    }
    // With no profile at all, or one that cannot be summarized, the else branch prints the sRGB
    // note under the heading set above.
    if (const std::optional<metadata::IccSummary> icc = metadata::summarize_icc(shown)) {
        rows.row(file_info_tr("Description:"), icc->description);
        rows.row(file_info_tr("Copyright:"), icc->copyright);
        rows.row(file_info_tr("Device class:"), icc->device_class);
        rows.row(file_info_tr("Color space:"), icc->color_space);
        rows.row(file_info_tr("Connection space:"), icc->connection_space);
        rows.row(file_info_tr("Version:"), icc->version);
        rows.row(file_info_tr("Created:"), icc->created);
        rows.row(file_info_tr("Size:"), data_size_text(icc->size));
        // The note applies only to the fallback profile. It is stored as source text and looked up
        // in the "QObject" translation context when shown, so it follows the language of the
        // interface.
        if (!embedded && !working.icc_note.empty()) {
            rows.note(QCoreApplication::translate("QObject", working.icc_note.c_str()));
        }
    } else {
        rows.note(file_info_tr("No embedded color profile. Applications assume sRGB."));
    }
    // The heading is set at the first matching entry only. Setting it for every entry would repeat
    // the title and start a new form for each chunk.
    bool first = true;
    for (const metadata::MetadataEntry& entry : entries) {
        if (entry.group != "PNG color") {
            continue;
        }
        if (first) {
            rows.heading(file_info_tr("PNG color chunks"));
            first = false;
        }
        rows.row(text_of(entry.name) + QLatin1Char(':'), entry.value);
    }
    replace_page(color_page, rows);
}

// Combines the edit history, text layers and provenance records on one page. Some parts are label
// rows and others are trees, which matters for the emptiness test near the end.
void FileInfoRun::build_history_page() {
    const metadata::EditHistorySummary h = metadata::summarize_edit_history(working);
    const metadata::AiGenerationSummary ai = metadata::summarize_ai_generation(working);
    RowsBuilder rows(new QWidget);
    rows.heading(file_info_tr("Document identity"));
    rows.row(file_info_tr("Document ID:"), h.document_id);
    rows.row(file_info_tr("Instance ID:"), h.instance_id);
    rows.row(file_info_tr("Original document ID:"), h.original_document_id);
    rows.row(file_info_tr("Derived from:"), h.derived_from);
    // AI source types are left to the AI page, which shows the value unconditionally; here only
    // the other kinds appear.
    if (!metadata::is_ai_digital_source_type(ai.digital_source_type)) {
        rows.row(file_info_tr("Digital source type:"), ai.digital_source_type);
    }
    if (!h.events.empty()) {
        rows.heading(file_info_tr("History"));
        // The tree is made without a parent because rows.widget() adopts it. Each item built with
        // the tree as its parent adds itself and belongs to the tree, so the bare new expressions
        // need no delete.
        QTreeWidget* tree = make_tree(nullptr,
                                      {file_info_tr("Action"), file_info_tr("When"), file_info_tr("Software"),
                                       file_info_tr("Changed")},
                                      "fileInfoHistoryTree");
        for (const metadata::HistoryEvent& event : h.events) {
            new QTreeWidgetItem(tree, {text_of(event.action), text_of(event.when), text_of(event.software_agent),
                                       text_of(event.changed)});
        }
        tree->setMinimumHeight(140);
        rows.widget(tree);
    }
    if (h.ancestor_count != 0) {
        rows.row(file_info_tr("Document ancestors:"),
                 file_info_tr("%1 (%2)").arg(h.ancestor_count).arg(data_size_text(h.ancestor_text_bytes)));
        rows.note(file_info_tr("Photoshop records every document pasted or placed into this one. The list only "
                               "grows and links this file to others."));
    }
    if (!h.text_layers.empty()) {
        rows.heading(file_info_tr("Cached text layer contents"));
        QTreeWidget* tree =
            make_tree(nullptr, {file_info_tr("Layer"), file_info_tr("Text")}, "fileInfoTextLayersTree");
        for (const auto& [layer, text] : h.text_layers) {
            new QTreeWidgetItem(tree, {text_of(layer), text_of(text)});
        }
        tree->setMinimumHeight(100);
        rows.widget(tree);
        rows.note(file_info_tr("This copy of the text can include layers that were later hidden or deleted."));
    }
    if (h.has_camera_raw_settings) {
        rows.row(file_info_tr("Camera Raw:"), file_info_tr("Development settings are stored."));
    }
    // observed mixes several kinds of findings. Only provenance items belong here; the Watermarks
    // page picks out the watermark items from the same list.
    for (const FileInfoObserved& item : working.observed) {
        if (item.privacy != MetadataPrivacy::provenance) {
            continue;
        }
        rows.heading(file_info_tr("Content Credentials (C2PA)"));
        rows.row(file_info_tr("Manifest:"), item.value);
        rows.note(file_info_tr("Content Credentials are not written when Velmor saves: edits invalidate their "
                               "signature."));
    }
    // rows() does not count trees, so a file whose only history is a list of events still reports
    // 0 rows. Checking events and text_layers as well keeps the "no history" note from appearing
    // under a filled tree.
    if (rows.rows() == 0 && h.events.empty() && h.text_layers.empty()) {
        rows.note(file_info_tr("No edit history or provenance records."));
    }
    auto* remove = new QPushButton(file_info_tr("Remove Edit History"));
    remove->setObjectName(QStringLiteral("fileInfoRemoveHistoryButton"));
    // Enabled only by the records listed here. A digital source type or a C2PA manifest can fill
    // rows on this page and still leave the button disabled.
    remove->setEnabled(!h.document_id.empty() || !h.instance_id.empty() || !h.original_document_id.empty() ||
                       !h.derived_from.empty() || !h.events.empty() || !h.text_layers.empty() ||
                       h.ancestor_count != 0 || h.has_camera_raw_settings);
    QObject::connect(remove, &QPushButton::clicked, dialog, [this] {
        commit();
        if (metadata::remove_edit_history(working)) {
            changed = true;
        }
        refresh();
    });
    rows.widget(remove);
    replace_page(history_page, rows);
}

// Builds the page even when there is nothing to show, so content from before a change does not
// linger, and then hides its entry unless the summary reports AI data.
void FileInfoRun::build_ai_page() {
    const metadata::AiGenerationSummary ai = metadata::summarize_ai_generation(working);
    RowsBuilder rows(new QWidget);
    rows.row(file_info_tr("Generator:"), ai.generator);
    rows.row(file_info_tr("Digital source type:"), ai.digital_source_type);
    rows.text_block(file_info_tr("Prompt"), ai.prompt, "fileInfoAiPromptView");
    rows.text_block(file_info_tr("Negative prompt"), ai.negative_prompt, "fileInfoAiNegativePromptView");
    rows.text_block(file_info_tr("Settings"), ai.settings, "fileInfoAiSettingsView");
    if (!ai.workflow.empty()) {
        // A workflow that parses as JSON is indented for reading. Anything else is shown exactly
        // as stored, so a damaged or non-JSON workflow stays visible.
        QJsonParseError error{};
        const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(ai.workflow), &error);
        const std::string shown = error.error == QJsonParseError::NoError && !json.isNull()
                                      ? json.toJson(QJsonDocument::Indented).toStdString()
                                      : ai.workflow;
        rows.text_block(file_info_tr("Workflow"), shown, "fileInfoAiWorkflowView");
    }
    ai_item->setHidden(!ai.present());
    replace_page(ai_page, rows);
}

void FileInfoRun::build_thumbnails_page() {
    const std::vector<metadata::EmbeddedThumbnail> thumbnails = metadata::embedded_thumbnails(working);
    RowsBuilder rows(new QWidget);
    rows.note(file_info_tr("Thumbnails are written by the camera or editor that saved the file. They are not "
                           "updated by every edit, so they can show content that was cropped out or painted over."));
    auto* grid_holder = new QWidget;
    auto* grid = new QGridLayout(grid_holder);
    for (std::size_t i = 0; i < thumbnails.size(); ++i) {
        const metadata::EmbeddedThumbnail& thumbnail = thumbnails[i];
        // Thumbnails sit two across, and each pair takes two grid rows, pictures above captions.
        // Index 3 gives row 3 / 2 * 2 = 2 and column 1, so its picture lands in row 2 and its
        // caption in row 3. The integer division has to come before the multiplication.
        const int row = static_cast<int>(i / 2) * 2;
        const int column = static_cast<int>(i % 2);
        // Qt detects the image format from the bytes. Data it cannot decode gives a null image,
        // and the caption then states the size in bytes because there are no dimensions to report.
        const QImage image = QImage::fromData(thumbnail.bytes.data(), static_cast<int>(thumbnail.bytes.size()));
        auto* picture = new QLabel(grid_holder);
        picture->setObjectName(QStringLiteral("fileInfoThumbnailImage"));
        QString caption = text_of(thumbnail.label) + QLatin1Char('\n');
        if (image.isNull()) {
            picture->setText(file_info_tr("(cannot display)"));
            caption += data_size_text(thumbnail.bytes.size());
        } else {
            // Scaling fits the picture into 256 x 256 in both directions, so a 160 x 120 thumbnail
            // is enlarged to 256 x 192. The caption keeps the stored dimensions.
            picture->setPixmap(
                QPixmap::fromImage(image.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            caption += file_info_tr("%1 x %2 px").arg(image.width()).arg(image.height());
        }
        auto* text = new QLabel(caption, grid_holder);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(picture, row, column, Qt::AlignLeft | Qt::AlignBottom);
        grid->addWidget(text, row + 1, column, Qt::AlignLeft | Qt::AlignTop);
    }
    rows.widget(grid_holder);
    thumbnails_item->setHidden(thumbnails.empty());
    replace_page(thumbnails_page, rows);
}

// Mixes facts recorded in working with a fresh look at the disk. The modification date is read
// now, so it is left out if the document has no path or the file has since gone.
void FileInfoRun::build_file_page() {
    RowsBuilder rows(new QWidget);
    const QFileInfo file(path);
    rows.row(file_info_tr("Location:"),
             path.isEmpty() ? file_info_tr("Not saved yet") : QDir::toNativeSeparators(file.absoluteFilePath()));
    // A size of 0 is treated as unknown and gets no row.
    if (working.file_size != 0) {
        rows.row(file_info_tr("Size on disk:"), data_size_text(working.file_size));
    }
    if (!path.isEmpty() && file.exists()) {
        rows.row(file_info_tr("Modified:"), QLocale().toString(file.lastModified(), QLocale::LongFormat));
    }
    rows.row(file_info_tr("Format:"), working.format);
    if (!working.segments.empty()) {
        rows.heading(file_info_tr("Layout of the file as it was opened"));
        QTreeWidget* tree = make_tree(nullptr, {file_info_tr("Block"), file_info_tr("Offset"), file_info_tr("Size")},
                                      "fileInfoStructureTree");
        tree->setMinimumHeight(260);
        for (const FileInfoSegment& segment : working.segments) {
            QString name = text_of(segment.name);
            // Adds a readable name to numbered Photoshop resources: "8BIM 1036" yields the number
            // 1036, whose name is appended. The length test makes index 4 valid, and text that is
            // not a number leaves the block name as it was.
            if (segment.name.size() > 4 && segment.name.starts_with("8BIM") && segment.name[4] == ' ') {
                bool ok = false;
                const unsigned id = QString::fromStdString(segment.name.substr(5)).toUInt(&ok);
                // The limit keeps the cast to 16 bits from wrapping. 70000 would otherwise turn
                // into 4464 and pick up the name of an unrelated resource.
                if (ok && id <= 0xFFFF) {
                    name += QStringLiteral("  ") + text_of(metadata::psd_resource_name(static_cast<std::uint16_t>(id)));
                }
            }
            // An offset of 0 leaves its cell blank.
            new QTreeWidgetItem(tree, {name, segment.offset == 0 ? QString() : QString::number(segment.offset),
                                       QString::number(segment.length)});
        }
        rows.widget(tree);
    }
    replace_page(file_page, rows);
}

// Rebuilds the tree from entries, one branch per group. clear() deletes the old items, so no item
// pointer may be kept across a refresh.
void FileInfoRun::fill_tree() {
    tree->clear();
    std::map<std::string, QTreeWidgetItem*> groups;
    const QColor sensitive = theme().icon_folder;
    for (const metadata::MetadataEntry& entry : entries) {
        // The reference points into the map: the first lookup of a group inserts a null pointer,
        // and the assignment below fills that same slot. Branches appear in the order their groups
        // first occur in entries, since the map serves only for lookup.
        QTreeWidgetItem*& group = groups[entry.group];
        if (group == nullptr) {
            group = new QTreeWidgetItem(tree, {text_of(entry.group)});
            // Spanning is a setting of the view, so it takes effect only because the item already
            // belongs to the tree.
            group->setFirstColumnSpanned(true);
            group->setExpanded(true);
        }
        QString value = text_of(entry.value);
        // Cells are cut to 500 characters plus "..." and lose their line breaks, which keeps every
        // entry on one line. The tooltip is made from the uncut value, keeps the breaks and allows
        // 4000 characters.
        QString shown = value.size() > 500 ? value.left(500) + QStringLiteral("...") : value;
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        auto* item = new QTreeWidgetItem(group, {text_of(entry.name), shown, text_of(entry.source),
                                                 privacy_class_label(entry.privacy)});
        item->setToolTip(1, value.size() > 4000 ? value.left(4000) : value);
        // Timestamps have a privacy class too, but they stay in the normal text color together
        // with unclassified entries.
        if (entry.privacy != MetadataPrivacy::none && entry.privacy != MetadataPrivacy::timestamp) {
            item->setForeground(3, sensitive);
        }
    }
    tree->resizeColumnToContents(0);
    // The column was just fitted to its contents; the cap stops one long name from pushing the
    // value column out of view.
    tree->setColumnWidth(0, std::min(tree->columnWidth(0), 260));
    tree->setColumnWidth(1, 280);
    tree->setColumnWidth(2, 90);
}

}  // namespace velmor::ui
