/*
 * Runs the modal File Info dialog on a copy of a document's metadata and returns the changed copy,
 * or nothing when the user cancels or changes nothing. The page builders create the editing
 * widgets and store them in `Editors`, which carries values from the metadata fields to the
 * widgets and back. `FileInfoRun` holds what the handlers share: the working copy, the fields last
 * read from it, the widgets and the flags for what changed. Stripping acts on the working copy at
 * once, while typed edits reach it only in `commit`, after the dialog is accepted.
 */
#include "ui/file_info/file_info_dialog.h"

#include "formats/metadata/metadata_removal.h"
#include "formats/metadata/xmp_display_rows.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/file_info/file_info_dialog_p.h"
#include "ui/save/save_metadata_preferences.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/ui_text_size.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velmor::ui {

namespace {

QByteArray to_utf8(const QString& text) {
    return text.toUtf8();
}

std::string utf8(const QString& text) {
    return to_utf8(text).toStdString();
}

// Splits at semicolons, trims each part and drops empty ones, so a trailing separator adds no
// entry. With `commas` set, "red, blue;; green" gives three entries. Authors are split without it,
// since a name may hold a comma: "Last, First; Other" stays two entries.
std::vector<std::string> split_list(const QString& text, bool commas) {
    QString source = text;
    if (commas) {
        source.replace(QLatin1Char(','), QLatin1Char(';'));
    }
    std::vector<std::string> items;
    for (const QString& part : source.split(QLatin1Char(';'))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty()) {
            items.push_back(utf8(trimmed));
        }
    }
    return items;
}

// Writes the form `split_list` reads; the space after each semicolon is trimmed away again there.
QString join_list(const std::vector<std::string>& items) {
    QStringList parts;
    for (const std::string& item : items) {
        parts.append(QString::fromStdString(item));
    }
    return parts.join(QStringLiteral("; "));
}

QLineEdit* add_line(QFormLayout* form, const QString& label, const char* name, QWidget* parent,
                    const QString& placeholder = {}) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    if (!placeholder.isEmpty()) {
        edit->setPlaceholderText(placeholder);
    }
    form->addRow(label, edit);
    return edit;
}

QPlainTextEdit* add_text(QFormLayout* form, const QString& label, const char* name, QWidget* parent, int height) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // Makes Tab move on to the next field, as in the single-line editors, instead of typing a tab
    // into the text.
    edit->setTabChangesFocus(true);
    edit->setFixedHeight(height);
    form->addRow(label, edit);
    return edit;
}

// `name` may be null for a label that needs no object name. The text can be selected with the
// mouse so that it can be copied.
QLabel* add_label(QFormLayout* form, const QString& label, const char* name, QWidget* parent) {
    auto* value = new QLabel(parent);
    if (name != nullptr) {
        value->setObjectName(QLatin1String(name));
    }
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(false);
    form->addRow(label, value);
    return value;
}

QComboBox* add_combo(QFormLayout* form, const QString& label, const char* name, QWidget* parent,
                     const QStringList& items) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->addItems(items);
    form->addRow(label, combo);
    return combo;
}

// The property is what the style sheet matches to make the page and its inner widgets transparent.
// Content passed in becomes the scroll area's own; without it the page starts empty, and the
// caller keeps the pointer so that it can be filled later.
QScrollArea* scroll_page(QWidget* content = nullptr) {
    auto* page = new QScrollArea;
    page->setProperty("fileInfoPage", true);
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    if (content != nullptr) {
        page->setWidget(content);
    }
    return page;
}

QFormLayout* editable_form(QWidget* page) {
    auto* form = new QFormLayout(page);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(14);
    return form;
}

// The selectors match object names and dynamic properties set in code, such as
// "fileInfoPrivacyBannerRow" or `fileInfoPage`. Renaming one side only raises no error; the rule
// just stops applying. The words starting with @ are not Qt style sheet syntax, so this text has
// to go through `append_themed_style` and cannot be set on a widget directly.
const char* const kStyle =
    "QDialog#velmorFileInfoDialog { background: @dlg_raised_bg; color: @dlg_raised_text; }\n"
    "QDialog#velmorFileInfoDialog QLabel { background: transparent; color: @dlg_raised_text; }\n"
    "QLabel#fileInfoSectionHeading { font-weight: bold; padding-top: 8px; }\n"
    "QLabel#fileInfoNote { color: @hint_text; }\n"
    "QLabel#fileInfoWatermarkCheckStatus[watermarkStatus=\"found\"] { background: @warning_banner_bg; "
    "border: 1px solid @warning_banner_border; border-radius: 3px; color: @warning_banner_text; "
    "font-weight: bold; padding: 1px 6px; }\n"
    "QLabel#fileInfoWatermarkCheckStatus[watermarkStatus=\"notChecked\"], "
    "QLabel#fileInfoWatermarkCheckDetail[watermarkStatus=\"notChecked\"] { color: @hint_text; }\n"
    "QFrame#fileInfoPrivacyBannerRow { background: @warning_banner_bg; border: 1px solid @warning_banner_border; "
    "border-radius: 3px; }\n"
    "QLabel#fileInfoPrivacyBanner { background: transparent; border: none; color: @warning_banner_text; }\n"
    "QScrollArea[fileInfoPage=\"true\"], QScrollArea[fileInfoPage=\"true\"] > QWidget > QWidget "
    "{ background: transparent; }\n"
    "QLineEdit, QPlainTextEdit, QComboBox { background: @dlg_field_bg; border: 1px solid @dlg_field_border; "
    "color: @dlg_field_text; min-height: 22px; padding: 1px 4px; }\n"
    "QLineEdit:focus, QPlainTextEdit:focus { border: 1px solid @accent; }\n"
    "QHeaderView::section { background: @dlg_button_bg; border: none; border-right: 1px solid @dlg_field_border; "
    "border-bottom: 1px solid @dlg_field_border; color: @text_on_raised; padding: 3px 6px; }\n"
    "QPushButton { background: @dlg_raised_bg; border: 1px solid @dlg_raised_border; border-radius: 13px; "
    "color: @text_on_raised; min-height: 24px; padding: 0 14px; }\n"
    "QPushButton:hover { border-color: @dlg_raised_hover_border; background: @dlg_raised_hover_bg; }\n"
    "QDialogButtonBox QPushButton { min-width: 110px; }\n";

// Expects two levels, groups with entries below them. An entry is shown when its name, its value
// or the name of its group contains the text, so typing a group's name shows that whole group. The
// other columns are not searched. Items are hidden rather than removed, so clearing the filter
// brings the entries back.
void filter_tree(QTreeWidget& tree, const QString& text) {
    for (int g = 0; g < tree.topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree.topLevelItem(g);
        bool any = false;
        for (int c = 0; c < group->childCount(); ++c) {
            QTreeWidgetItem* child = group->child(c);
            const bool shown = text.isEmpty() || child->text(0).contains(text, Qt::CaseInsensitive) ||
                               child->text(1).contains(text, Qt::CaseInsensitive) ||
                               group->text(0).contains(text, Qt::CaseInsensitive);
            child->setHidden(!shown);
            any = any || shown;
        }
        // A group is shown only for the sake of its entries, so one without any is hidden even
        // when the filter is empty.
        group->setHidden(!any);
    }
}

}  // namespace

// Uses one fixed context for the dialog's texts; translations filed under another context would
// not be found.
QString file_info_tr(const char* text) {
    return QCoreApplication::translate("FileInfoDialog", text);
}

// The phrases start in lower case where the word allows it, because `privacy_summary_text` joins
// them into the middle of a sentence. A class without a phrase gives an empty string, which the
// summary leaves out.
QString privacy_class_label(MetadataPrivacy privacy) {
    switch (privacy) {
    case MetadataPrivacy::location: return file_info_tr("GPS location");
    case MetadataPrivacy::deviceIdentity: return file_info_tr("camera serial numbers or owner");
    case MetadataPrivacy::personal: return file_info_tr("names and contact details");
    case MetadataPrivacy::hiddenImage: return file_info_tr("embedded thumbnails or extra images");
    case MetadataPrivacy::editHistory: return file_info_tr("edit history");
    case MetadataPrivacy::machineInfo: return file_info_tr("software and file paths");
    case MetadataPrivacy::timestamp: return file_info_tr("dates and times");
    case MetadataPrivacy::aiPrompt: return file_info_tr("AI generation prompts");
    case MetadataPrivacy::provenance: return file_info_tr("Content Credentials");
    case MetadataPrivacy::watermark: return file_info_tr("watermarks");
    default: return {};
    }
}

// Builds up to two sentences, one for metadata and one for watermarks in the pixels, and returns
// an empty string when neither applies. They are kept apart because stripping removes only the
// first kind. The phrases follow the order of the enumerators, since the map is sorted by key, and
// the counts are not looked at.
QString privacy_summary_text(const std::map<MetadataPrivacy, std::uint64_t>& classes, const QString& watermark_names) {
    QStringList labels;
    for (const auto& [privacy, count] : classes) {
        // Dates and times alone do not raise the notice, although the class has a label of its
        // own.
        if (privacy == MetadataPrivacy::none || privacy == MetadataPrivacy::timestamp) {
            continue;
        }
        if (const QString label = privacy_class_label(privacy); !label.isEmpty()) {
            labels.append(label);
        }
    }
    QString text;
    if (!labels.isEmpty()) {
        text = file_info_tr("This document carries information you may not want to share: %1. Strip All Metadata "
                            "removes it.")
                   .arg(labels.join(QStringLiteral(", ")));
    }
    if (!watermark_names.isEmpty()) {
        if (!text.isEmpty()) {
            text += QLatin1Char(' ');
        }
        text += file_info_tr("The pixels carry an invisible watermark (%1). Stripping metadata does not remove it.")
                    .arg(watermark_names);
    }
    return text;
}

// Gives three outcomes: no value when the user backs out, true to strip but keep the color
// profile, false to strip the profile as well. Callers must test for a value before reading the
// bool, since an optional holding false still counts as set.
std::optional<bool> confirm_strip_metadata(QWidget* parent) {
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("fileInfoStripConfirm"));
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(file_info_tr("Strip All Metadata"));
    box.setText(file_info_tr("Remove all metadata from this document?"));
    box.setInformativeText(file_info_tr(
        "This removes EXIF (including GPS and camera serial numbers), XMP, IPTC, comments, text such as AI prompts, "
        "embedded thumbnails and Content Credentials. The resolution is kept. You can undo it, and the file changes "
        "the next time you save it."));
    QPushButton* strip = box.addButton(file_info_tr("Strip Metadata"), QMessageBox::AcceptRole);
    strip->setObjectName(QStringLiteral("fileInfoStripConfirmButton"));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    // Enter confirms and Escape cancels; both are set explicitly instead of leaving the choice to
    // Qt.
    box.setDefaultButton(strip);
    box.setEscapeButton(cancel);
    const QString label =
        file_info_tr("Also remove the color profile (colors may look different in color-managed apps)");
    // A plain QCheckBox does not wrap its label, and this one is long, so the wrapping kind is
    // used once the interface text is larger than normal.
    QCheckBox* drop = ui_text_size_percent() > 100 ? new WrappingCheckBox(label, &box) : new QCheckBox(label, &box);
    drop->setObjectName(QStringLiteral("fileInfoStripDropProfileCheck"));
    box.setCheckBox(drop);
    exec_dialog(box);
    // Compares with the strip button instead of looking for Cancel, so every other way of closing
    // the box counts as backing out.
    if (box.clickedButton() != strip) {
        return std::nullopt;
    }
    // The box asks about removing the profile while the result says whether to keep it, hence the
    // negation.
    return !drop->isChecked();
}

// Only the filter object belongs to `parent`. The layout and the button are borrowed and have to
// live as long as events can arrive.
PrivacyBannerInset::PrivacyBannerInset(QHBoxLayout* layout, QPushButton* button, QObject* parent)
    : QObject(parent), layout_(layout), button_(button) {}

// Keeps the space to the right of the button in step with the space above and below it, which
// grows when the banner text wraps onto more lines. It must be installed on the widget that holds
// the layout, because the height is taken from `watched`.
bool PrivacyBannerInset::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize || type == QEvent::Show || type == QEvent::LayoutRequest) {
        int right = 9;
        // `isHidden` tells whether the button was hidden explicitly. `isVisible` would also be
        // false while the dialog is not yet on screen, and the margin would then be worked out as
        // if there were no button.
        if (!button_->isHidden()) {
            const int gap = static_cast<QWidget*>(watched)->height() - button_->sizeHint().height();
            // Half the free height, held between 7 and 14: a gap of 10 gives 7, a gap of 20 gives
            // 10 and a gap of 40 gives 14.
            right = gap < 14 ? 7 : gap > 29 ? 14 : gap / 2;
        }
        QMargins margins = layout_->contentsMargins();
        // Setting margins invalidates the layout, which brings another LayoutRequest back to this
        // filter. Writing only a changed value is what lets that cycle end.
        if (margins.right() != right) {
            margins.setRight(right);
            layout_->setContentsMargins(margins);
        }
    }
    // The base class returns false, so the banner still handles the event itself.
    return QObject::eventFilter(watched, event);
}

// Fills every editor from the fields, and the read-only labels along with them. `read` is the way
// back, so a new editable field needs a line in both; with a line only here, an edit made by the
// user would be dropped.
void Editors::load(const metadata::FileInfoFields& f, const DocumentFileInfo& info) {
    const auto line = [](QLineEdit* edit, const std::string& text) { edit->setText(QString::fromStdString(text)); };
    const auto plain = [](QPlainTextEdit* edit, const std::string& text) {
        edit->setPlainText(QString::fromStdString(text));
    };
    line(title, f.title);
    authors->setText(join_list(f.authors));
    line(author_title, f.author_title);
    plain(description, f.description);
    // Index 0 means no rating, 1 to 5 are the stars and 6 is "Rejected". A negative rating such as
    // -1 selects 6, and a rating of 7 is shown as 5.
    rating->setCurrentIndex(f.rating < 0 ? 6 : f.rating >= 5 ? 5 : f.rating);
    line(description_writer, f.description_writer);
    keywords->setText(join_list(f.keywords));
    copyright_status->setCurrentIndex(static_cast<int>(f.copyright_status));
    plain(copyright_notice, f.copyright_notice);
    line(copyright_url, f.copyright_url);
    const QList<DataMiningChoice> choices = data_mining_choices();
    // An earlier load may have appended an "Other" entry and replaced the data of a regular one.
    // Both are undone first, so that loading again starts from the standard choices and does not
    // pile up entries.
    while (data_mining->count() > choices.size()) {
        data_mining->removeItem(data_mining->count() - 1);
    }
    for (int k = 0; k < choices.size(); ++k) {
        data_mining->setItemData(k, choices[k].value);
    }
    const QString mining = QString::fromStdString(f.data_mining);
    const QString trimmed = mining.trimmed();
    if (trimmed.isEmpty()) {
        data_mining->setCurrentIndex(0);
    } else if (const std::optional<std::size_t> index = metadata::data_mining_value_index(f.data_mining)) {
        // The known values start after the empty first choice, so value index 0 is combo row 1.
        // The document's own spelling is stored as the row's data, so that `read` returns it
        // unchanged and an untouched field does not count as an edit.
        const int at = static_cast<int>(*index) + 1;
        data_mining->setItemData(at, mining);
        data_mining->setCurrentIndex(at);
    } else {
        // A value that is not among the choices gets an entry of its own. The label shows it
        // trimmed while the data keeps the original text, so opening and accepting the dialog does
        // not lose it.
        data_mining->addItem(file_info_tr("Other: %1").arg(trimmed), mining);
        data_mining->setCurrentIndex(data_mining->count() - 1);
    }
    line(other_constraints, f.other_constraints);
    // From here to the format come plain labels. They are shown but not read back, so `read`
    // leaves these fields as they are in `current`.
    created->setText(QString::fromStdString(metadata::xmp_date_display(f.create_date)));
    modified->setText(QString::fromStdString(metadata::xmp_date_display(f.modify_date)));
    application->setText(QString::fromStdString(f.creator_tool));
    format->setText(QString::fromStdString(info.format));
    line(headline, f.headline);
    line(date_created, f.date_created);
    line(sublocation, f.sublocation);
    line(city, f.city);
    line(state, f.state);
    line(country, f.country);
    line(country_code, f.country_code);
    line(credit, f.credit);
    line(source, f.source);
    plain(instructions, f.instructions);
    line(job_identifier, f.job_identifier);
    line(usage_terms, f.usage_terms);
    line(intellectual_genre, f.intellectual_genre);
    scene->setText(join_list(f.scene));
    subject_code->setText(join_list(f.subject_code));
    line(contact_address, f.contact_address);
    line(contact_city, f.contact_city);
    line(contact_region, f.contact_region);
    line(contact_postal_code, f.contact_postal_code);
    line(contact_country, f.contact_country);
    line(contact_phone, f.contact_phone);
    line(contact_email, f.contact_email);
    line(contact_url, f.contact_url);
}

// Starts from `current`, so fields without an editor pass through unchanged. Text is trimmed at
// both ends, and a box holding only spaces becomes an empty field.
metadata::FileInfoFields Editors::read(const metadata::FileInfoFields& current) const {
    metadata::FileInfoFields f = current;
    const auto line = [](const QLineEdit* edit) { return utf8(edit->text().trimmed()); };
    const auto plain = [](const QPlainTextEdit* edit) { return utf8(edit->toPlainText().trimmed()); };
    f.title = line(title);
    f.authors = split_list(authors->text(), false);
    f.author_title = line(author_title);
    f.description = plain(description);
    // Reverses the mapping in `load`: row 6 becomes -1, and the other rows are the rating itself.
    f.rating = rating->currentIndex() == 6 ? -1 : rating->currentIndex();
    f.description_writer = line(description_writer);
    f.keywords = split_list(keywords->text(), true);
    f.copyright_status = static_cast<metadata::CopyrightStatus>(copyright_status->currentIndex());
    f.copyright_notice = plain(copyright_notice);
    f.copyright_url = line(copyright_url);
    // Takes the data behind the row, not its label, which is translated and may carry the "Other"
    // prefix.
    f.data_mining = utf8(data_mining->currentData().toString());
    f.other_constraints = line(other_constraints);
    f.headline = line(headline);
    f.date_created = line(date_created);
    f.sublocation = line(sublocation);
    f.city = line(city);
    f.state = line(state);
    f.country = line(country);
    f.country_code = line(country_code);
    f.credit = line(credit);
    f.source = line(source);
    f.instructions = plain(instructions);
    f.job_identifier = line(job_identifier);
    f.usage_terms = line(usage_terms);
    f.intellectual_genre = line(intellectual_genre);
    f.scene = split_list(scene->text(), true);
    f.subject_code = split_list(subject_code->text(), true);
    f.contact_address = line(contact_address);
    f.contact_city = line(contact_city);
    f.contact_region = line(contact_region);
    f.contact_postal_code = line(contact_postal_code);
    f.contact_country = line(contact_country);
    f.contact_phone = line(contact_phone);
    f.contact_email = line(contact_email);
    f.contact_url = line(contact_url);
    return f;
}

// Passes both the old and the edited fields, so that `apply_fields` can tell what the user
// altered. `changed` is only ever raised here, never cleared, because an earlier strip may already
// have set it.
void FileInfoRun::commit() {
    const metadata::FileInfoFields edited = editors.read(current);
    if (metadata::apply_fields(working, current, edited)) {
        changed = true;
    }
    // Read back from the working copy instead of taken from `edited`, so that the next comparison
    // starts from what was really stored.
    current = metadata::read_fields(working);
}

// Turning the notice off in the preferences silences the metadata sentence only. The watermark
// names are passed on regardless, so the banner can still appear for them alone.
void FileInfoRun::update_banner(const std::map<MetadataPrivacy, std::uint64_t>& classes) {
    const bool notice = stored_show_file_info_privacy_notice();
    const std::map<MetadataPrivacy, std::uint64_t> shown = notice ? classes : std::map<MetadataPrivacy, std::uint64_t>{};
    const QString text = privacy_summary_text(shown, watermark_names);
    banner->setText(text);
    banner->setVisible(!text.isEmpty());
    banner_row->setVisible(!text.isEmpty());
    // Offered only when the metadata sentence is showing. The summary is built again without
    // watermark names to find that out, because the button has no effect on the watermark
    // sentence.
    hide_notice->setVisible(notice && !privacy_summary_text(shown, QString()).isEmpty());
}

namespace {

void build_description_page(QWidget* page, Editors& e) {
    QFormLayout* form = editable_form(page);
    e.title = add_line(form, file_info_tr("Document Title:"), "fileInfoTitleEdit", page);
    e.authors = add_line(form, file_info_tr("Author:"), "fileInfoAuthorEdit", page,
                         file_info_tr("Separate several names with semicolons"));
    e.author_title = add_line(form, file_info_tr("Author Title:"), "fileInfoAuthorTitleEdit", page);
    e.description = add_text(form, file_info_tr("Description:"), "fileInfoDescriptionEdit", page, 84);
    // The position of each entry is the rating that `Editors` stores, with "Rejected" in row 6. An
    // entry added in between would shift the stored ratings.
    e.rating = add_combo(form, file_info_tr("Rating:"), "fileInfoRatingCombo", page,
                         {file_info_tr("None"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                          QStringLiteral("4"), QStringLiteral("5"), file_info_tr("Rejected")});
    e.description_writer = add_line(form, file_info_tr("Description Writer:"), "fileInfoDescriptionWriterEdit", page);
    e.keywords = add_line(form, file_info_tr("Keywords:"), "fileInfoKeywordsEdit", page,
                          file_info_tr("Separate keywords with semicolons or commas"));
    e.copyright_status =
        add_combo(form, file_info_tr("Copyright Status:"), "fileInfoCopyrightStatusCombo", page,
                  {file_info_tr("Unknown"), file_info_tr("Copyrighted"), file_info_tr("Public Domain")});
    e.copyright_notice = add_text(form, file_info_tr("Copyright Notice:"), "fileInfoCopyrightNoticeEdit", page, 56);
    e.copyright_url = add_line(form, file_info_tr("Copyright Info URL:"), "fileInfoCopyrightUrlEdit", page);
    e.data_mining = add_combo(form, file_info_tr("Data Mining:"), "fileInfoDataMiningCombo", page, {});
    // Each label carries its value as item data. Labels and values come from the same list that
    // `Editors::load` uses to reset the combo, so the rows agree between the two.
    for (const DataMiningChoice& choice : data_mining_choices()) {
        e.data_mining->addItem(choice.label, choice.value);
    }
    e.data_mining->setToolTip(file_info_tr("IPTC Data Mining: whether the image may be used for data mining such "
                                           "as AI training. It is a declaration; nothing enforces it."));
    e.other_constraints = add_line(form, file_info_tr("Other Constraints:"), "fileInfoOtherConstraintsEdit", page,
                                   file_info_tr("Further limits on use, in your own words"));
    e.created = add_label(form, file_info_tr("Created:"), "fileInfoCreatedLabel", page);
    e.modified = add_label(form, file_info_tr("Modified:"), nullptr, page);
    e.application = add_label(form, file_info_tr("Application:"), "fileInfoApplicationLabel", page);
    e.format = add_label(form, file_info_tr("Format:"), nullptr, page);
}

// Free text throughout: the date shows its expected form only as a placeholder, and scene and
// subject codes are lists split at semicolons or commas.
void build_iptc_page(QWidget* page, Editors& e) {
    QFormLayout* form = editable_form(page);
    e.headline = add_line(form, file_info_tr("Headline:"), "fileInfoHeadlineEdit", page);
    e.date_created = add_line(form, file_info_tr("Date Created:"), "fileInfoDateCreatedEdit", page,
                              QStringLiteral("YYYY-MM-DD"));
    e.sublocation = add_line(form, file_info_tr("Sublocation:"), "fileInfoSublocationEdit", page);
    e.city = add_line(form, file_info_tr("City:"), "fileInfoCityEdit", page);
    e.state = add_line(form, file_info_tr("State/Province:"), "fileInfoStateEdit", page);
    e.country = add_line(form, file_info_tr("Country:"), "fileInfoCountryEdit", page);
    e.country_code = add_line(form, file_info_tr("ISO Country Code:"), "fileInfoCountryCodeEdit", page);
    e.credit = add_line(form, file_info_tr("Credit Line:"), "fileInfoCreditEdit", page);
    e.source = add_line(form, file_info_tr("Source:"), "fileInfoSourceEdit", page);
    e.instructions = add_text(form, file_info_tr("Instructions:"), "fileInfoInstructionsEdit", page, 56);
    e.job_identifier = add_line(form, file_info_tr("Job Identifier:"), "fileInfoJobIdentifierEdit", page);
    e.usage_terms = add_line(form, file_info_tr("Rights Usage Terms:"), "fileInfoUsageTermsEdit", page);
    e.intellectual_genre = add_line(form, file_info_tr("Intellectual Genre:"), "fileInfoIntellectualGenreEdit", page);
    e.scene = add_line(form, file_info_tr("IPTC Scene Codes:"), "fileInfoSceneEdit", page);
    e.subject_code = add_line(form, file_info_tr("IPTC Subject Codes:"), "fileInfoSubjectCodeEdit", page);
    auto* heading = new QLabel(file_info_tr("Creator Contact Info"), page);
    heading->setObjectName(QStringLiteral("fileInfoSectionHeading"));
    // Added without a field, so the heading spans both columns. It also tells the second set of
    // address rows from the similar ones above, where "City:" and "Country:" stand for the place
    // in the picture.
    form->addRow(heading);
    e.contact_address = add_line(form, file_info_tr("Address:"), "fileInfoContactAddressEdit", page);
    e.contact_city = add_line(form, file_info_tr("City:"), "fileInfoContactCityEdit", page);
    e.contact_region = add_line(form, file_info_tr("State/Province:"), "fileInfoContactRegionEdit", page);
    e.contact_postal_code = add_line(form, file_info_tr("Postal Code:"), "fileInfoContactPostalCodeEdit", page);
    e.contact_country = add_line(form, file_info_tr("Country:"), "fileInfoContactCountryEdit", page);
    e.contact_phone = add_line(form, file_info_tr("Phone:"), "fileInfoContactPhoneEdit", page);
    e.contact_email = add_line(form, file_info_tr("Email:"), "fileInfoContactEmailEdit", page);
    e.contact_url = add_line(form, file_info_tr("Website:"), "fileInfoContactUrlEdit", page);
}

}  // namespace

// Builds a plain table-like tree without expand arrows; a caller that wants groups turns them on
// itself. Uniform row heights let Qt measure a single row instead of all of them, which requires
// that every row really has the same height.
QTreeWidget* make_tree(QWidget* parent, const QStringList& headers, const char* object_name) {
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QLatin1String(object_name));
    tree->setHeaderLabels(headers);
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setAlternatingRowColors(false);
    tree->header()->setStretchLastSection(true);
    tree->header()->setSectionResizeMode(QHeaderView::Interactive);
    return tree;
}

// Blocks until the dialog closes. The document is only read; the caller has to apply the result,
// including the removal of the color profile when `drop_profile` is set.
std::optional<FileInfoEditResult> request_file_info_edit(QWidget* parent, const Document& document,
                                                         const QString& path,
                                                         const FileInfoWatermarkSupport& watermarks) {
    // Declared before the dialog, so it is destroyed after it. The handlers below capture `run` by
    // reference and are tied to the dialog, so they are gone before it is.
    FileInfoRun run(document, path, watermarks);
    run.working = document.file_info();
    run.profile = document.color_state().icc_profile;

    QDialog dialog(parent);
    run.dialog = &dialog;
    dialog.setObjectName(QStringLiteral("velmorFileInfoDialog"));
    const QString name = path.isEmpty() ? file_info_tr("Untitled") : QFileInfo(path).fileName();
    dialog.setWindowTitle(file_info_tr("File Info: %1").arg(name));
    append_themed_style(dialog, QLatin1String(kStyle));
    dialog.resize(940, 640);

    auto* main = new QVBoxLayout(&dialog);
    main->setContentsMargins(10, 10, 10, 10);
    main->setSpacing(8);
    run.banner_row = new QFrame(&dialog);
    run.banner_row->setObjectName(QStringLiteral("fileInfoPrivacyBannerRow"));
    auto* banner_layout = new QHBoxLayout(run.banner_row);
    banner_layout->setContentsMargins(9, 7, 9, 7);
    banner_layout->setSpacing(9);
    run.banner = new QLabel(run.banner_row);
    run.banner->setObjectName(QStringLiteral("fileInfoPrivacyBanner"));
    run.banner->setWordWrap(true);
    banner_layout->addWidget(run.banner, 1);
    run.hide_notice = new QPushButton(file_info_tr("Don't Show Again"), run.banner_row);
    run.hide_notice->setObjectName(QStringLiteral("fileInfoHidePrivacyNoticeButton"));
    run.hide_notice->setToolTip(file_info_tr("Preferences > Metadata and Watermarks can show this notice again."));
    banner_layout->addWidget(run.hide_notice, 0, Qt::AlignVCenter);
    // The filter is owned by the row it watches, and the layout and button it uses live in that
    // row too, so they all go together.
    run.banner_row->installEventFilter(new PrivacyBannerInset(banner_layout, run.hide_notice, run.banner_row));
    main->addWidget(run.banner_row);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(10);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("fileInfoCategoryList"));
    list->setMinimumWidth(170);
    list->setMaximumWidth(210);
    auto* pages = new QStackedWidget(&dialog);
    pages->setObjectName(QStringLiteral("fileInfoPages"));
    middle->addWidget(list);
    middle->addWidget(pages, 1);
    main->addLayout(middle, 1);
    // The row number in the list is used directly as the page index, so both must be filled in
    // step; `add_page` is the one place that does so.
    QObject::connect(list, &QListWidget::currentRowChanged, pages, &QStackedWidget::setCurrentIndex);
    const auto add_page = [&](const QString& label, const char* object_name, QWidget* page) {
        // Constructing the item with the list as its parent already appends it. The page name is
        // kept as item data so that a row can be found without relying on its position or its
        // translated label.
        auto* item = new QListWidgetItem(label, list);
        item->setData(Qt::UserRole, QLatin1String(object_name));
        page->setObjectName(QLatin1String(object_name));
        pages->addWidget(page);
        return item;
    };

    auto* description = new QWidget;
    build_description_page(description, run.editors);
    add_page(file_info_tr("Description"), "fileInfoDescriptionPage", scroll_page(description));
    auto* iptc = new QWidget;
    build_iptc_page(iptc, run.editors);
    add_page(file_info_tr("IPTC"), "fileInfoIptcPage", scroll_page(iptc));
    // Reaches the editors on the Description and IPTC pages, which belong to the dialog once
    // `add_page` has run. The metadata filter is created further down, so its text is not selected
    // on focus. An editor page added after this loop would miss the behavior.
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
        select_all_on_focus(*edit);
    }
    // From here on come pages without content of their own; `run` keeps their pointers. The AI and
    // thumbnail pages keep their list items as well.
    run.camera_page = scroll_page();
    add_page(file_info_tr("Camera Data"), "fileInfoCameraPage", run.camera_page);
    run.color_page = scroll_page();
    add_page(file_info_tr("Color and Image"), "fileInfoColorPage", run.color_page);
    run.history_page = scroll_page();
    add_page(file_info_tr("History and Provenance"), "fileInfoHistoryPage", run.history_page);
    run.ai_page = scroll_page();
    run.ai_item = add_page(file_info_tr("AI Generation"), "fileInfoAiPage", run.ai_page);
    run.watermarks_page = scroll_page();
    add_page(file_info_tr("Watermarks"), "fileInfoWatermarksPage", run.watermarks_page);
    run.thumbnails_page = scroll_page();
    run.thumbnails_item = add_page(file_info_tr("Embedded Thumbnails"), "fileInfoThumbnailsPage", run.thumbnails_page);
    run.file_page = scroll_page();
    add_page(file_info_tr("File"), "fileInfoFilePage", run.file_page);

    auto* all = new QWidget;
    auto* all_layout = new QVBoxLayout(all);
    all_layout->setContentsMargins(0, 0, 0, 0);
    run.filter = new QLineEdit(all);
    run.filter->setObjectName(QStringLiteral("fileInfoAllMetadataFilter"));
    run.filter->setPlaceholderText(file_info_tr("Filter"));
    run.filter->setClearButtonEnabled(true);
    all_layout->addWidget(run.filter);
    run.tree = make_tree(all,
                         {file_info_tr("Name"), file_info_tr("Value"), file_info_tr("Source"), file_info_tr("Privacy")},
                         "fileInfoAllMetadataTree");
    // This tree has groups, so it needs the expand arrows that `make_tree` leaves out.
    run.tree->setRootIsDecorated(true);
    all_layout->addWidget(run.tree, 1);
    auto* copy_all = new QPushButton(file_info_tr("Copy All"), all);
    copy_all->setObjectName(QStringLiteral("fileInfoCopyAllButton"));
    all_layout->addWidget(copy_all, 0, Qt::AlignRight);
    add_page(file_info_tr("All Metadata"), "fileInfoAllMetadataPage", all);

    auto* raw = new QWidget;
    auto* raw_layout = new QVBoxLayout(raw);
    raw_layout->setContentsMargins(0, 0, 0, 0);
    run.xmp_view = new QPlainTextEdit(raw);
    run.xmp_view->setObjectName(QStringLiteral("fileInfoRawXmpView"));
    run.xmp_view->setReadOnly(true);
    // Long lines scroll sideways instead of wrapping, which keeps the indentation of the XML
    // readable together with the fixed-width font.
    run.xmp_view->setLineWrapMode(QPlainTextEdit::NoWrap);
    run.xmp_view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    raw_layout->addWidget(run.xmp_view, 1);
    auto* copy_xmp = new QPushButton(file_info_tr("Copy XMP"), raw);
    copy_xmp->setObjectName(QStringLiteral("fileInfoCopyXmpButton"));
    raw_layout->addWidget(copy_xmp, 0, Qt::AlignRight);
    add_page(file_info_tr("Raw XMP"), "fileInfoRawXmpPage", raw);

    auto* bottom = new QHBoxLayout;
    auto* strip = new QPushButton(file_info_tr("Strip All Metadata..."), &dialog);
    strip->setObjectName(QStringLiteral("fileInfoStripButton"));
    bottom->addWidget(strip);
    bottom->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName(QStringLiteral("fileInfoButtonBox"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    bottom->addWidget(buttons);
    main->addLayout(bottom);

    // The preference is saved before the banner is updated, because `update_banner` reads it
    // again. An empty map is enough: with the notice off the classes are ignored anyway, and a
    // watermark sentence stays visible.
    QObject::connect(run.hide_notice, &QPushButton::clicked, &dialog, [&run] {
        set_stored_show_file_info_privacy_notice(false);
        run.update_banner({});
    });
    QObject::connect(run.filter, &QLineEdit::textChanged, &dialog,
                     [&run](const QString& text) { filter_tree(*run.tree, text); });
    QObject::connect(copy_all, &QPushButton::clicked, &dialog, [&run] {
        QString text;
        // Copies from the collected entries and not from the tree, so the filter has no influence.
        // Each entry becomes one record of group, name and value, separated by tabs.
        for (const metadata::MetadataEntry& entry : run.entries) {
            text += QString::fromStdString(entry.group) + QLatin1Char('\t') + QString::fromStdString(entry.name) +
                    QLatin1Char('\t') + QString::fromStdString(entry.value) + QLatin1Char('\n');
        }
        QApplication::clipboard()->setText(text);
    });
    QObject::connect(copy_xmp, &QPushButton::clicked, &dialog,
                     [&run] { QApplication::clipboard()->setText(run.xmp_view->toPlainText()); });
    QObject::connect(strip, &QPushButton::clicked, &dialog, [&run] {
        const std::optional<bool> keep_profile = confirm_strip_metadata(run.dialog);
        if (!keep_profile) {
            // Nothing has been touched yet at this point, so backing out leaves the working copy
            // and the flags as they were.
            return;
        }
        // Affects the working copy only, so cancelling the dialog afterwards still discards the
        // strip.
        metadata::strip_file_info(run.working, *keep_profile);
        if (!*keep_profile) {
            run.profile.clear();
            // Once set, this stays set for the rest of the dialog: a second strip that keeps the
            // profile does not bring it back.
            run.drop_profile = true;
        }
        // Set here because `commit` notices only differences between the editors and `current`;
        // without it, a strip followed by OK could be taken for no change.
        run.changed = true;
        run.refresh();
    });

    // Comes after every page, label and view has been assigned to `run`, and before the first row
    // is selected and the dialog is shown.
    run.refresh();
    list->setCurrentRow(0);
    if (watermarks.open_watermarks) {
        // Finds the page by its stored name, so reordering the categories does not break opening
        // the dialog there.
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->data(Qt::UserRole).toString() == QLatin1String("fileInfoWatermarksPage")) {
                list->setCurrentRow(row);
            }
        }
        QScrollArea* page = run.watermarks_page;
        // A timer of zero length fires once the event loop runs, so the click comes from inside
        // `exec_dialog` and not before it. The button is looked up only then, and nothing happens
        // if the page has none. With the dialog as context, the call is dropped if the dialog is
        // already gone.
        QTimer::singleShot(0, &dialog, [page] {
            if (auto* button = page->findChild<QPushButton*>(QStringLiteral("fileInfoScanWatermarksButton"))) {
                button->click();
            }
        });
    }
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    // Edits are collected only after acceptance, and `changed` must be tested after this call,
    // since it is what records them. Accepting without an edit or a strip gives no result, so the
    // caller has nothing to apply.
    run.commit();
    if (!run.changed) {
        return std::nullopt;
    }
    // `run` is about to go out of scope, so the working copy is moved out instead of copied; it
    // must not be used after this.
    return FileInfoEditResult{std::move(run.working), run.drop_profile};
}

}  // namespace velmor::ui
