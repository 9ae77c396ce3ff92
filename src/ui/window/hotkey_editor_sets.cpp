// The shortcut editor's sets (built-in, Custom and the person's own) and
// their hotkey files.

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>

#include <algorithm>
#include <charconv>

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/localization.h"
#include "ui/window/hotkey_editor_panel.h"

namespace velmor::ui {
namespace {

const QString kCustomSetId = QStringLiteral("custom");
const QString kHotkeyFileSuffix = QStringLiteral("velmorkeys");

// The number after "user-", 0 when it is not a decimal number that fits an int.
int user_set_number(const QString& id) {
    const QByteArray digits = id.mid(5).toLatin1();
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() && !digits.isEmpty() ? value : 0;
}

}  // namespace

UserHotkeySet* HotkeyEditorPanel::find_user_set(const QString& id) {
    auto it =
        std::find_if(user_sets_.begin(), user_sets_.end(), [&](const UserHotkeySet& set) { return set.id == id; });
    return it != user_sets_.end() ? &*it : nullptr;
}

const UserHotkeySet* HotkeyEditorPanel::find_user_set(const QString& id) const {
    return const_cast<HotkeyEditorPanel*>(this)->find_user_set(id);
}

bool HotkeyEditorPanel::is_builtin_set(const QString& id) {
    return id == QLatin1String(kDefaultHotkeySetId) || find_builtin_hotkey_set(id.toStdString()) != nullptr;
}

HotkeyOverrides HotkeyEditorPanel::builtin_set_overrides(const QString& id) const {
    const HotkeySet* set = find_builtin_hotkey_set(id.toStdString());
    return set != nullptr ? hotkey_set_overrides(*set, registry_.commands()) : HotkeyOverrides();
}

QString HotkeyEditorPanel::shortcut_set_name(const QString& id) {
    if (id == QLatin1String(kDefaultHotkeySetId)) {
        return tr("Velmor default");
    }
    const HotkeySet* set = find_builtin_hotkey_set(id.toStdString());
    return set != nullptr ? tr(set->display_name) : QString();
}

QString HotkeyEditorPanel::user_set_display_name(const UserHotkeySet& set) {
    return set.name.isEmpty() ? tr("Custom") : set.name;
}

QString HotkeyEditorPanel::active_set_display_name() const {
    if (const UserHotkeySet* set = find_user_set(active_set_id_)) {
        return user_set_display_name(*set);
    }
    return shortcut_set_name(active_set_id_);
}

void HotkeyEditorPanel::load_shortcut_sets() {
    user_sets_ = load_user_hotkey_sets(registry_.commands());
    active_set_id_ = load_active_hotkey_set_id();
    if (UserHotkeySet* set = find_user_set(active_set_id_)) {
        set->overrides = staged_overrides_;
        return;
    }
    if (is_builtin_set(active_set_id_) &&
        hotkey_override_maps_equivalent(staged_overrides_, builtin_set_overrides(active_set_id_))) {
        return;
    }
    const QString matching = matching_hotkey_set_id(staged_overrides_, registry_.commands());
    if (!matching.isEmpty()) {
        active_set_id_ = matching;
    } else {
        put_staged_in_custom_set();
    }
}

QWidget* HotkeyEditorPanel::build_set_row(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);

    auto* label = new QLabel(tr("Shortcut set:"), row);
    grid->addWidget(label, 0, 0);
    auto* set_line = new QHBoxLayout();
    set_line->setSpacing(8);
    set_combo_ = new QComboBox(row);
    set_combo_->setObjectName(QStringLiteral("hotkeySetCombo"));
    set_combo_->setToolTip(
        tr("Built-in sets never change: changing a key in one puts your keys in the Custom set. "
           "Rename it to keep it as a set of your own."));
    fit_combo_popup_to_entries(*set_combo_);
    label->setBuddy(set_combo_);
    set_line->addWidget(set_combo_);
    rename_button_ = new QPushButton(tr("Rename..."), row);
    rename_button_->setObjectName(QStringLiteral("hotkeySetRenameButton"));
    rename_button_->setToolTip(tr("Name this set of yours"));
    set_line->addWidget(rename_button_);
    delete_button_ = new QPushButton(tr("Delete"), row);
    delete_button_->setObjectName(QStringLiteral("hotkeySetDeleteButton"));
    delete_button_->setToolTip(tr("Remove this set of yours"));
    set_line->addWidget(delete_button_);
    set_line->addStretch(1);
    grid->addLayout(set_line, 0, 1);

    auto* file_line = new QHBoxLayout();
    file_line->setSpacing(8);
    auto* import_button = new QPushButton(tr("Import..."), row);
    import_button->setObjectName(QStringLiteral("hotkeyImportButton"));
    import_button->setToolTip(tr("Add the shortcuts saved in a hotkey file as a set of your own"));
    file_line->addWidget(import_button);
    auto* export_button = new QPushButton(tr("Export..."), row);
    export_button->setObjectName(QStringLiteral("hotkeyExportButton"));
    export_button->setToolTip(tr("Save the shortcuts shown to a file you can keep or share"));
    file_line->addWidget(export_button);
    auto* reset_all = new QPushButton(tr("Reset All"), row);
    reset_all->setObjectName(QStringLiteral("hotkeyResetAllButton"));
    reset_all->setToolTip(tr("Restore every hotkey to its default"));
    file_line->addWidget(reset_all);
    file_line->addStretch(1);
    grid->addLayout(file_line, 1, 1);

    rebuild_set_combo();
    connect(rename_button_, &QPushButton::clicked, this, [this] { rename_clicked(); });
    connect(delete_button_, &QPushButton::clicked, this, [this] { delete_clicked(); });
    connect(import_button, &QPushButton::clicked, this, [this] { import_clicked(); });
    connect(export_button, &QPushButton::clicked, this, [this] { export_clicked(); });
    connect(reset_all, &QPushButton::clicked, this, [this] {
        QTimer::singleShot(0, this, [this] { apply_shortcut_set(QLatin1String(kDefaultHotkeySetId)); });
    });
    return row;
}

void HotkeyEditorPanel::rebuild_set_combo() {
    if (set_combo_ == nullptr) {
        return;
    }
    {
        const QSignalBlocker blocker(set_combo_);
        set_combo_->clear();
        set_combo_->addItem(tr("%1 (built-in)").arg(shortcut_set_name(QLatin1String(kDefaultHotkeySetId))),
                            QLatin1String(kDefaultHotkeySetId));
        for (const HotkeySet& set : builtin_hotkey_sets()) {
            set_combo_->addItem(tr("%1 (built-in)").arg(tr(set.display_name)), QLatin1String(set.id));
        }
        if (!user_sets_.empty()) {
            set_combo_->insertSeparator(set_combo_->count());
            for (const UserHotkeySet& set : user_sets_) {
                set_combo_->addItem(user_set_display_name(set), set.id);
            }
        }
        set_combo_->setCurrentIndex(set_combo_->findData(active_set_id_));
    }
    const bool user_set = find_user_set(active_set_id_) != nullptr;
    rename_button_->setEnabled(user_set);
    delete_button_->setEnabled(user_set);
    fit_set_combo_width();
}

void HotkeyEditorPanel::fit_set_combo_width() {
    if (set_combo_ == nullptr) {
        return;
    }
    set_combo_->ensurePolished();
    const QFontMetrics metrics(set_combo_->font());
    const int average = metrics.averageCharWidth();
    int widest = metrics.horizontalAdvance(tr("Custom"));
    for (int i = 0; i < set_combo_->count(); ++i) {
        int width = metrics.horizontalAdvance(set_combo_->itemText(i));
        if (find_user_set(set_combo_->itemData(i).toString()) != nullptr) {
            width = std::min(width, 32 * average);
        }
        widest = std::max(widest, width);
    }
    QStyleOptionComboBox option;
    option.initFrom(set_combo_);
    const QSize content(widest + 4 * average, metrics.height());
    const QSize size = set_combo_->style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, set_combo_);
    set_combo_->setMinimumWidth(std::max(size.width(), set_combo_->minimumSizeHint().width()));
}

void HotkeyEditorPanel::sync_set_combo() {
    note_staged_change();
    rebuild_set_combo();
}

void HotkeyEditorPanel::shortcut_set_chosen(int index) {
    if (set_combo_ == nullptr || index < 0 || index >= set_combo_->count()) {
        return;
    }
    const QString id = set_combo_->itemData(index).toString();
    if (id.isEmpty() || id == active_set_id_) {
        rebuild_set_combo();
        return;
    }
    apply_shortcut_set(id);
}

void HotkeyEditorPanel::apply_shortcut_set(const QString& id) {
    if (const UserHotkeySet* set = find_user_set(id)) {
        staged_overrides_ = set->overrides;
    } else if (id == QLatin1String(kDefaultHotkeySetId)) {
        staged_overrides_.clear();
    } else if (find_builtin_hotkey_set(id.toStdString()) != nullptr) {
        staged_overrides_ = builtin_set_overrides(id);
    } else {
        return;
    }
    active_set_id_ = id;
    show_transfer_status(QString());
    refresh_rows();
}

void HotkeyEditorPanel::put_staged_in_custom_set() {
    const ToolModifierStyle style = set_tool_modifier_style(active_set_id_);
    if (UserHotkeySet* custom = find_user_set(kCustomSetId)) {
        custom->overrides = staged_overrides_;
        custom->tool_modifier_style = style;
    } else {
        user_sets_.push_back({kCustomSetId, QString(), staged_overrides_, style});
    }
    active_set_id_ = kCustomSetId;
}

bool HotkeyEditorPanel::set_name_taken(const QString& name, const QString& leave_out_id) const {
    const QString plain = without_direction_isolates(name);
    const auto same = [&](const QString& other) {
        return plain.compare(without_direction_isolates(other), Qt::CaseInsensitive) == 0;
    };
    if (same(tr("Custom")) || same(tr("Velmor default"))) {
        return true;
    }
    for (const HotkeySet& set : builtin_hotkey_sets()) {
        if (same(tr(set.display_name))) {
            return true;
        }
    }
    return std::any_of(user_sets_.begin(), user_sets_.end(), [&](const UserHotkeySet& set) {
        return set.id != leave_out_id && !set.name.isEmpty() && same(set.name);
    });
}

QString HotkeyEditorPanel::unique_set_name(const QString& requested) const {
    const QString base = without_direction_isolates(requested.isEmpty() ? tr("Imported shortcuts") : requested);
    if (!set_name_taken(base, QString())) {
        return base;
    }
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(base).arg(n);
        if (!set_name_taken(candidate, QString())) {
            return candidate;
        }
    }
}

QString HotkeyEditorPanel::next_user_set_id() const {
    int highest = 0;
    for (const UserHotkeySet& set : user_sets_) {
        if (set.id.startsWith(QLatin1String("user-"))) {
            highest = std::max(highest, user_set_number(set.id));
        }
    }
    // Counted in 64 bits, so the largest int suffix still gets a successor.
    const qint64 n = user_sets_.empty() ? 1 : qint64{highest} + 1;
    return QStringLiteral("user-%1").arg(n);
}

std::optional<QString> HotkeyEditorPanel::ask_set_name(const QString& title, const QString& initial,
                                                       const QString& leave_out_id) {
    QString text = without_direction_isolates(initial);
    for (;;) {
        QInputDialog dialog(this);
        dialog.setObjectName(QStringLiteral("hotkeySetNameDialog"));
        dialog.setWindowTitle(title);
        dialog.setLabelText(tr("Set name:"));
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setTextValue(text);
        if (exec_dialog(dialog) != QDialog::Accepted) {
            return std::nullopt;
        }
        text = without_direction_isolates(dialog.textValue()).trimmed();
        if (text.isEmpty()) {
            continue;
        }
        if (set_name_taken(text, leave_out_id)) {
            show_critical_message(this, title,
                                  tr("A shortcut set named \"%1\" already exists. Choose another name.").arg(text),
                                  QStringLiteral("hotkeySetNameTakenMessageBox"));
            continue;
        }
        return text;
    }
}

bool HotkeyEditorPanel::rename_shortcut_set(const QString& id, const QString& name) {
    const QString clean = without_direction_isolates(name).trimmed();
    UserHotkeySet* set = find_user_set(id);
    if (set == nullptr || clean.isEmpty() || set_name_taken(clean, id)) {
        return false;
    }
    set->name = clean;
    if (id == kCustomSetId) {
        set->id = next_user_set_id();
        if (active_set_id_ == kCustomSetId) {
            active_set_id_ = set->id;
        }
    }
    rebuild_set_combo();
    return true;
}

void HotkeyEditorPanel::delete_shortcut_set(const QString& id) {
    const auto it =
        std::find_if(user_sets_.begin(), user_sets_.end(), [&](const UserHotkeySet& set) { return set.id == id; });
    if (it == user_sets_.end()) {
        return;
    }
    user_sets_.erase(it);
    if (id == active_set_id_) {
        apply_shortcut_set(QLatin1String(kDefaultHotkeySetId));
    } else {
        rebuild_set_combo();
    }
}

void HotkeyEditorPanel::rename_clicked() {
    const UserHotkeySet* set = find_user_set(active_set_id_);
    if (set == nullptr) {
        return;
    }
    const QString id = set->id;
    if (const std::optional<QString> name = ask_set_name(tr("Rename Shortcut Set"), set->name, id)) {
        rename_shortcut_set(id, *name);
    }
}

void HotkeyEditorPanel::delete_clicked() {
    const UserHotkeySet* set = find_user_set(active_set_id_);
    if (set == nullptr) {
        return;
    }
    const QString id = set->id;
    const QMessageBox::StandardButton answer = show_warning_message(
        this, tr("Delete Shortcut Set"),
        tr("Delete the shortcut set \"%1\"? Velmor's default shortcuts take its place.")
            .arg(user_set_display_name(*set)),
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, QStringLiteral("hotkeySetDeleteMessageBox"));
    if (answer == QMessageBox::Ok) {
        delete_shortcut_set(id);
    }
}

// ---- Files.

void HotkeyEditorPanel::show_transfer_status(const QString& text) {
    if (transfer_status_ == nullptr) {
        return;
    }
    transfer_status_->setText(text);
    transfer_status_->setVisible(!text.isEmpty());
}

bool HotkeyEditorPanel::export_to_file(const QString& path, QString* error) {
    if (!write_hotkey_file(path, staged_overrides_, error, staged_tool_modifier_style())) {
        return false;
    }
    remember_hotkey_file_folder(path);
    show_transfer_status(tr("Exported \"%1\".").arg(QFileInfo(path).fileName()));
    return true;
}

void HotkeyEditorPanel::export_clicked() {
    QString base = active_set_display_name();
    for (const QChar c : {u'\\', u'/', u':', u'*', u'?', u'"', u'<', u'>', u'|'}) {
        base.replace(c, u'_');
    }
    base = base.trimmed();
    if (base.isEmpty()) {
        base = QStringLiteral("Velmor hotkeys");
    }
    const QString proposed = QDir(hotkey_file_folder()).filePath(base + u'.' + kHotkeyFileSuffix);
    QString path = get_save_file_name(this, tr("Export Hotkeys"), proposed, tr("Velmor hotkeys (*.velmorkeys)"),
                                      nullptr, QStringLiteral("hotkeyExportFileDialog"));
    if (path.isEmpty()) {
        return;
    }
    if (QFileInfo(path).suffix().isEmpty()) {
        path += u'.' + kHotkeyFileSuffix;
    }
    QString error;
    if (export_to_file(path, &error)) {
        offer_browser_download_for_saved_file(path);
    } else {
        show_critical_message(this, tr("Export failed"), error, QStringLiteral("hotkeyExportFailedMessageBox"));
    }
}

void HotkeyEditorPanel::import_clicked() {
    const QString path =
        get_open_file_name(this, tr("Import Hotkeys"), hotkey_file_folder(), tr("Velmor hotkeys (*.velmorkeys *.json)"),
                           nullptr, QStringLiteral("hotkeyImportFileDialog"), FilterNameDetails::Show);
    if (path.isEmpty()) {
        return;
    }
    const HotkeyFileReadResult checked = read_hotkey_file(path, registry_.commands());
    if (!checked.ok) {
        show_critical_message(this, tr("Import failed"), checked.error, QStringLiteral("hotkeyImportFailedMessageBox"));
        return;
    }
    remember_hotkey_file_folder(path);
    const QString proposed = unique_set_name(QFileInfo(path).completeBaseName().trimmed());
    const std::optional<QString> name = ask_set_name(tr("Import Hotkeys"), proposed, QString());
    if (!name) {
        return;
    }
    const HotkeyFileReadResult result = import_from_file(path, *name);
    if (!result.ok) {
        show_critical_message(this, tr("Import failed"), result.error, QStringLiteral("hotkeyImportFailedMessageBox"));
    }
}

HotkeyFileReadResult HotkeyEditorPanel::import_from_file(const QString& path, const QString& name) {
    HotkeyFileReadResult result = read_hotkey_file(path, registry_.commands());
    if (!result.ok) {
        return result;
    }
    remember_hotkey_file_folder(path);
    const QFileInfo info(path);
    QString set_name = without_direction_isolates(name).trimmed();
    if (set_name.isEmpty()) {
        set_name = unique_set_name(info.completeBaseName().trimmed());
    }
    staged_overrides_.clear();
    for (auto it = result.overrides.cbegin(); it != result.overrides.cend(); ++it) {
        stage_override(it.key(), it.value());
    }
    UserHotkeySet set{next_user_set_id(), set_name, staged_overrides_, result.tool_modifier_style};
    active_set_id_ = set.id;
    user_sets_.push_back(std::move(set));
    refresh_rows();
    show_transfer_status(tr("Imported \"%1\" as the set \"%2\". Commands: %3. Skipped commands this Velmor does not "
                            "have: %4. Skipped keys it cannot use: %5. Click OK to apply.")
                             .arg(info.fileName(), set_name, QString::number(result.overrides.size()),
                                  QString::number(result.skipped_commands), QString::number(result.skipped_keys)));
    return result;
}

}  // namespace velmor::ui
