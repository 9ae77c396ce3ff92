/*
 * Fills an engine list and a language list from the registered text recognition engines, and turns
 * the chosen engine's state into a note with at most one button. fill_engines() works downwards,
 * engines, then languages, then note, since each step reads the selection made before it. The
 * combo boxes hold the only copy of the selection, as ids and tags in their item data. Rebuilding
 * blocks their signals, so the code that asked for it calls notify() itself. A WindowFollower
 * around a change measures the window before and after and resizes it by the difference.
 */
#include "ui/dialogs/ocr_engine_picker.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QSettings>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <utility>

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/localization.h"
#include "ui/shell/model_files.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

// The context must match the one in the QT_TRANSLATE_NOOP marks below; a lookup under another
// context finds no translation.
QString text(const char* source) { return QCoreApplication::translate("QObject", source); }

constexpr const char kEngineKey[] = "ocr/engine";
constexpr const char kLanguageKey[] = "ocr/language";

// What the note says where the system's own engine is missing or has no
// language, and whether the system has a settings page that fixes it.
struct PlatformTexts {
    // Shown when the selected id resolves to no engine, which includes an empty engine list.
    const char* no_engine;
    const char* no_language;
    const char* language_settings_url;  // null: no button
};

#ifdef Q_OS_WIN
// The literals are only marked for translation here; text() translates them each time the note is
// built.
constexpr PlatformTexts kPlatformTexts{
    QT_TRANSLATE_NOOP("QObject",
                      "This version of Velmor has no text recognition engine for this operating system. Text "
                      "recognition uses the engine built into Windows 10 and 11."),
    QT_TRANSLATE_NOOP("QObject",
                      "Windows has no text recognition language installed. Open Settings > Time & language > "
                      "Language & region, add a language that offers text recognition, then come back here."),
    "ms-settings:regionlanguage",
};
#else
constexpr PlatformTexts kPlatformTexts{
    QT_TRANSLATE_NOOP("QObject",
                      "This version of Velmor has no text recognition engine for this operating system. Text "
                      "recognition uses Tesseract: install it with the language packages you read, such as "
                      "tesseract-ocr-eng, then come back here."),
    QT_TRANSLATE_NOOP("QObject",
                      "Tesseract has no text recognition language installed. Install the language packages you read, "
                      "such as tesseract-ocr-eng or tesseract-ocr-deu, then come back here."),
    nullptr,
};
#endif

// One function shared by all pickers, built on first use. While it is empty, the button opens the
// platform's settings page.
std::function<void()>& language_settings_opener() {
    static std::function<void()> opener;
    return opener;
}

// Looks the id up on each call, so the picker holds no engine between calls and follows changes in
// the registry.
std::shared_ptr<ocr::Engine> engine_with_id(const QString& id) {
    if (id.isEmpty()) {
        return nullptr;
    }
    return ocr::find_engine(id.toStdString());
}

// A word-wrapped note in a form column that takes the height its text needs
// at the column's width.
class ColumnNote : public QLabel {
public:
    using QLabel::QLabel;

    // False while the window is resized for the note instead, see set_window_follows_layout().
    bool fits_height = true;

    // Sets the minimum height to that of the wrapped text. A hidden note is skipped, so
    // showEvent() has to try again; a new width arrives through resizeEvent().
    void fit_height() {
        if (!fits_height || !isVisible() || width() <= 0) {
            return;
        }
        // text() is QLabel's own here, not the translating helper above. heightForWidth() may
        // return -1, which the next test rejects. Setting only a height that differs ends the
        // cycle of new minimum, layout and resize event.
        const int wanted = text().isEmpty() ? 0 : heightForWidth(width());
        if (wanted >= 0 && wanted != minimumHeight()) {
            setMinimumHeight(wanted);
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fit_height();
    }
    void showEvent(QShowEvent* event) override {
        QLabel::showEvent(event);
        fit_height();
    }
};

// The maximum is applied last, so it wins over both the hint and the minimum.
QSize preferred_size(const QWidget& window) {
    return window.sizeHint().expandedTo(window.minimumSize()).boundedTo(window.maximumSize());
}

}  // namespace

// Resizes the followed window by the change of its preferred size over the guard's life.
class OcrEnginePicker::WindowFollower {
public:
    explicit WindowFollower(OcrEnginePicker& picker) : picker_(picker), window_(picker.followed_window()) {
        if (window_ != nullptr && window_->layout() != nullptr) {
            // Brings the layout up to date first; otherwise changes made before the guard would
            // count as part of the guarded change.
            window_->layout()->invalidate();
            window_->layout()->activate();
            preferred_ = preferred_size(*window_);
            size_ = window_->size();
        }
    }
    ~WindowFollower() {
        if (window_ == nullptr || window_->layout() == nullptr) {
            return;
        }
        // The picker's layout goes first because the window's size hint is built from it.
        if (picker_.layout() != nullptr) {
            picker_.layout()->invalidate();
            picker_.layout()->activate();
        }
        window_->layout()->invalidate();
        window_->layout()->activate();
        const QSize preferred = preferred_size(*window_);
        // An equal hint alone is not enough to stop: activating the layout can already have
        // resized the window, and the size is then worked out again from the recorded one.
        if (preferred == preferred_ && window_->size() == size_) {
            return;
        }
        // Adds the difference to the old size, so extra room the user gave the window stays. A
        // 400x300 window whose preferred size goes from 380x280 to 380x320 becomes 400x340.
        resize_window_and_hold(*window_, size_ + (preferred - preferred_));
    }
    WindowFollower(const WindowFollower&) = delete;
    WindowFollower& operator=(const WindowFollower&) = delete;

private:
    OcrEnginePicker& picker_;
    QWidget* window_;
    QSize preferred_;
    QSize size_;
};

// Two ids have translated names here; another engine shows its own display name untranslated.
QString ocr_engine_display_name(const ocr::Engine& engine, bool with_download_size) {
    const std::string_view id = engine.id();
    if (id == "windows") {
        return text("Windows (built in)");
    }
    if (id == "ppocr") {
        if (with_download_size && engine.unavailable() == ocr::Unavailability::models_missing) {
            return text("PP-OCR (%1 MB download)").arg(ocr_model_download_megabytes());
        }
        return text("PP-OCR");
    }
    return QString::fromStdString(engine.display_name());
}

void set_ocr_language_settings_opener_for_testing(std::function<void()> opener) {
    language_settings_opener() = std::move(opener);
}

// With a form, the combo boxes belong to the parent and the picker widget itself becomes the third
// row, holding just the note and the buttons. Without one, everything sits inside the picker.
// form_ stays null in that case, and later code tests it to tell the two layouts apart.
OcrEnginePicker::OcrEnginePicker(const QString& name_prefix, QWidget* parent, QFormLayout* form)
    : QWidget(parent), form_(form) {
    setObjectName(name_prefix + QStringLiteral("Picker"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    QWidget* combo_parent = parent;
    if (form_ == nullptr) {
        form_ = nullptr;
        auto* own = new QFormLayout;
        own->setContentsMargins(0, 0, 0, 0);
        box->addLayout(own);
        combo_parent = this;
        engine_combo_ = new QComboBox(combo_parent);
        language_combo_ = new QComboBox(combo_parent);
        own->addRow(text("Engine:"), engine_combo_);
        own->addRow(text("Language:"), language_combo_);
    } else {
        engine_combo_ = new QComboBox(combo_parent);
        language_combo_ = new QComboBox(combo_parent);
        form_->addRow(text("Engine:"), engine_combo_);
        form_->addRow(text("Language:"), language_combo_);
    }
    engine_combo_->setObjectName(name_prefix + QStringLiteral("EngineCombo"));
    language_combo_->setObjectName(name_prefix + QStringLiteral("LanguageCombo"));
    for (QComboBox* combo : {engine_combo_, language_combo_}) {
        // The boxes follow the width of their entries, and the minimum length keeps an empty list
        // from shrinking to almost nothing.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        combo->setMinimumContentsLength(6);
    }
    if (form_ != nullptr) {
        // Since the picker is the row's widget, setRowVisible(this, ...) shows or hides the note
        // and the buttons together.
        form_->addRow(QString(), this);
        auto* note = new ColumnNote(this);
        // Ignored keeps the long unwrapped text from widening the form; the note takes the width
        // the column has.
        note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        note_ = note;
    } else {
        note_ = new QLabel(this);
    }
    note_->setObjectName(name_prefix + QStringLiteral("UnavailableNote"));
    note_->setWordWrap(true);
    // Engine reasons can end up in this text, and plain text keeps any markup characters in them
    // literal.
    note_->setTextFormat(Qt::PlainText);
    box->addWidget(note_);
    language_settings_button_ = new QPushButton(text("Open Language Settings"), this);
    language_settings_button_->setObjectName(name_prefix + QStringLiteral("LanguageSettingsButton"));
    download_button_ = new QPushButton(text("Download"), this);
    download_button_->setObjectName(name_prefix + QStringLiteral("DownloadButton"));
    box->addWidget(language_settings_button_, 0, Qt::AlignLeft);
    box->addWidget(download_button_, 0, Qt::AlignLeft);

    // Runs before the signals are connected and before an owner can set a callback, so the first
    // fill notifies nobody.
    fill_engines();
    connect(engine_combo_, &QComboBox::currentIndexChanged, this, [this] {
        {
            // The inner scope ends the guard before notify(), so the window has been resized when
            // the owner's callback runs.
            const WindowFollower follow(*this);
            fill_languages();
            update_note();
        }
        notify();
    });
    connect(language_combo_, &QComboBox::currentIndexChanged, this, [this] { notify(); });
    // The user may have installed a language or an engine in another program; coming back to the
    // application picks that up.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            refresh();
        }
    });
    connect(language_settings_button_, &QPushButton::clicked, this, [] {
        if (language_settings_opener()) {
            language_settings_opener()();
        } else if (kPlatformTexts.language_settings_url != nullptr) {
            QDesktopServices::openUrl(QUrl(QString::fromLatin1(kPlatformTexts.language_settings_url)));
        }
    });
    connect(download_button_, &QPushButton::clicked, this, [this] {
        const OcrModelDownloader& downloader = ocr_model_downloader();
        if (downloader && downloader(window())) {
            // Filling blocks the combo signals, so the owner has to be told here. Unlike
            // refresh(), this notifies after each successful download, even if the selection is
            // the same.
            fill_engines();
            notify();
        }
    });
}

OcrEnginePicker::~OcrEnginePicker() = default;

// With nothing selected the id is empty and the result is null.
std::shared_ptr<ocr::Engine> OcrEnginePicker::current_engine() const { return engine_with_id(engine_id()); }

// All three conditions count: an engine that reports itself available but lists no language is
// still not usable.
bool OcrEnginePicker::usable() const {
    const std::shared_ptr<ocr::Engine> engine = current_engine();
    return engine != nullptr && engine->unavailable() == ocr::Unavailability::none && !language_tag().isEmpty();
}

QString OcrEnginePicker::engine_id() const { return engine_combo_->currentData().toString(); }

QString OcrEnginePicker::language_tag() const { return language_combo_->currentData().toString(); }

// Returning early keeps the last working pair in the settings while an engine that cannot run is
// selected.
void OcrEnginePicker::store() const {
    if (!usable()) {
        return;
    }
    QSettings settings = app_settings();
    settings.setValue(QLatin1String(kEngineKey), engine_id());
    settings.setValue(QLatin1String(kLanguageKey), language_tag());
}

QString OcrEnginePicker::summary() const {
    // The two-argument arg() replaces both places in one pass, so a percent sequence in an
    // engine's name is not filled with the language.
    return usable() ? text("%1, %2").arg(engine_combo_->currentText(), language_combo_->currentText()) : QString();
}

// Replaces the earlier callback; an empty function turns notification off.
void OcrEnginePicker::on_changed(std::function<void()> changed) { changed_ = std::move(changed); }

void OcrEnginePicker::notify() const {
    if (changed_) {
        changed_();
    }
}

// Records the visible state before rebuilding, because the blocked signals would otherwise hide a
// changed selection. Usability is compared too: the same engine and language can become usable or
// stop being so.
void OcrEnginePicker::refresh() {
    const bool was_usable = usable();
    const QString engine = engine_id();
    const QString language = language_tag();
    fill_engines();
    if (was_usable != usable() || engine != engine_id() || language != language_tag()) {
        notify();
    }
}

// Serves both the first fill and later rebuilds. The guard spans the languages and the note as
// well, so the window is resized once for the whole change.
void OcrEnginePicker::fill_engines() {
    const WindowFollower follow(*this);
    {
        // clear() and addItem() move the current index. Unblocked, each move would refill the
        // languages and notify the owner from a half-built list.
        const QSignalBlocker quiet(engine_combo_);
        // Read before clear(), which drops the selection. An empty list falls back to the stored
        // engine; a filled one keeps what is selected, even if it was never stored.
        const QString wanted = engine_combo_->count() == 0
                                   ? app_settings().value(QLatin1String(kEngineKey)).toString()
                                   : engine_id();
        engine_combo_->clear();
        int first_usable = -1;
        for (const std::shared_ptr<ocr::Engine>& engine : ocr::engines()) {
            if (!engine) {
                continue;
            }
            const std::string_view id = engine->id();
            engine_combo_->addItem(ocr_engine_display_name(*engine, !owner_offers_download_),
                                   QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())));
            // Engines that cannot run stay selectable, so the note can explain what they need; the
            // tooltip gives the engine's own reason.
            if (engine->unavailable() != ocr::Unavailability::none) {
                engine_combo_->setItemData(engine_combo_->count() - 1,
                                           translate_data_text(engine->unavailable_reason()), Qt::ToolTipRole);
            } else if (first_usable < 0) {
                first_usable = engine_combo_->count() - 1;
            }
        }
        int index = engine_combo_->findData(wanted);
        // A wanted engine that is gone or cannot run gives way to the first usable one. With
        // "windows" at 0 lacking a language and "ppocr" at 1 ready, a wanted "windows" is found at
        // 0 but index becomes 1. With no usable engine, the wanted one stays selected and the note
        // describes it.
        if (index < 0) {
            index = first_usable >= 0 ? first_usable : 0;
        } else if (first_usable >= 0) {
            const std::shared_ptr<ocr::Engine> engine = engine_with_id(wanted);
            if (engine == nullptr || engine->unavailable() != ocr::Unavailability::none) {
                index = first_usable;
            }
        }
        if (engine_combo_->count() > 0) {
            engine_combo_->setCurrentIndex(index);
        }
        engine_combo_->setEnabled(engine_combo_->count() > 0);
    }
    // Called outside the blocker's scope and after the index is set, because it reads the selected
    // engine.
    fill_languages();
    update_note();
}

// Keeps the language by tag when the engine changes: if the new engine also lists that tag it
// stays selected, otherwise the engine's default is tried, then the first entry.
void OcrEnginePicker::fill_languages() {
    const QSignalBlocker quiet(language_combo_);
    // The list is also empty after an engine without languages, so the stored tag is used again
    // when the next engine has some.
    const QString wanted = language_combo_->count() == 0
                               ? app_settings().value(QLatin1String(kLanguageKey)).toString()
                               : language_tag();
    language_combo_->clear();
    const std::shared_ptr<ocr::Engine> engine = current_engine();
    if (engine != nullptr) {
        for (const ocr::Language& language : engine->languages()) {
            language_combo_->addItem(translate_data_text(language.name), QString::fromStdString(language.tag));
        }
        int index = language_combo_->findData(wanted);
        if (index < 0) {
            index = language_combo_->findData(QString::fromStdString(engine->default_language()));
        }
        if (language_combo_->count() > 0) {
            // Index -1 means that neither the wanted nor the default tag is listed.
            language_combo_->setCurrentIndex(std::max(index, 0));
        }
    }
    language_combo_->setEnabled(language_combo_->count() > 0);
}

// Derives the note, the buttons and the row's visibility from the selected engine alone, so it
// must run after each change of engine, engine state or download owner.
void OcrEnginePicker::update_note() {
    const std::shared_ptr<ocr::Engine> engine = engine_combo_->count() > 0 ? current_engine() : nullptr;
    const bool has_ppocr = engine_combo_->findData(QStringLiteral("ppocr")) >= 0;
    QString note;
    bool settings_button = false;
    bool download = false;
    if (engine == nullptr) {
        note = text(kPlatformTexts.no_engine);
    } else {
        switch (engine->unavailable()) {
            case ocr::Unavailability::none:
                break;
            case ocr::Unavailability::no_language:
                note = text(kPlatformTexts.no_language);
                // The hint names an entry of the list, so it is added only when that entry exists.
                if (has_ppocr) {
                    note += QLatin1Char(' ') + text("Or pick PP-OCR above: it brings its own languages.");
                }
                // Another engine without a language gets no button, since the settings page
                // concerns the system's own engine.
                settings_button = engine->id() == "windows" && kPlatformTexts.language_settings_url != nullptr;
                break;
            case ocr::Unavailability::models_missing:
                // When the owner has its own download control, the note leaves out the size and
                // the picker shows no second button.
                if (owner_offers_download_) {
                    note = text("PP-OCR reads Japanese, Chinese, Korean, English and many other languages on any "
                                "system. It needs its models first, a one-time download. They are PaddlePaddle's "
                                "PP-OCR models, under the Apache License 2.0.");
                } else {
                    note = text("PP-OCR reads Japanese, Chinese, Korean, English and many other languages on any "
                                "system. It needs its models first, a one-time download: %1. They are PaddlePaddle's "
                                "PP-OCR models, under the Apache License 2.0.")
                               .arg(ocr_model_download_summary());
                    // Without a registered downloader a click would do nothing, so the button
                    // stays hidden.
                    download = static_cast<bool>(ocr_model_downloader());
                }
                break;
            default:
                note = text("Text recognition is not available: %1.")
                           .arg(translate_data_text(engine->unavailable_reason()));
                break;
        }
    }
    note_->setText(note);
    // Shown before fit_height(), which skips a hidden note.
    note_->setVisible(!note.isEmpty());
    // The cast succeeds only in the form layout; the picker's own layout uses a plain QLabel.
    if (auto* column = dynamic_cast<ColumnNote*>(note_)) {
        column->fit_height();
    }
    language_settings_button_->setVisible(settings_button);
    download_button_->setVisible(download);
    // Remembered so that set_rows_visible(true) brings the row back only when it has something to
    // show.
    note_row_needed_ = !note.isEmpty() || settings_button || download;
    if (form_ != nullptr) {
        // Both conditions are needed: a new note must not reveal the row while the owner hides the
        // picker's rows.
        form_->setRowVisible(this, note_row_needed_ && rows_visible_);
    }
}

void OcrEnginePicker::set_owner_offers_download(bool offers) {
    if (offers == owner_offers_download_) {
        return;
    }
    owner_offers_download_ = offers;
    const WindowFollower follow(*this);
    // Renames the entries in place instead of rebuilding, so the selection stays and
    // currentIndexChanged is not emitted. An entry whose engine is no longer found keeps its text.
    for (int i = 0; i < engine_combo_->count(); ++i) {
        if (const std::shared_ptr<ocr::Engine> engine = engine_with_id(engine_combo_->itemData(i).toString())) {
            engine_combo_->setItemText(i, ocr_engine_display_name(*engine, !offers));
        }
    }
    update_note();
}

void OcrEnginePicker::set_rows_visible(bool visible) {
    const WindowFollower follow(*this);
    rows_visible_ = visible;
    if (form_ != nullptr) {
        form_->setRowVisible(engine_combo_, visible);
        form_->setRowVisible(language_combo_, visible);
        form_->setRowVisible(this, visible && note_row_needed_);
    } else {
        setVisible(visible);
    }
}

// Chooses which side makes room for the note: the note through its minimum height, or the window
// through WindowFollower. The minimum is cleared when the window takes over. The window is not
// resized here, only at later guarded changes.
void OcrEnginePicker::set_window_follows_layout(bool follows) {
    window_follows_layout_ = follows;
    if (form_ != nullptr) {
        if (auto* column = dynamic_cast<ColumnNote*>(note_)) {
            column->fits_height = !follows;
            if (follows && column->minimumHeight() > 0) {
                column->setMinimumHeight(0);
            } else if (!follows) {
                column->fit_height();
            }
        }
    }
}

// A new width changes how the text wraps and with it the window's preferred size, hence the guard.
void OcrEnginePicker::set_note_minimum_width(int width) {
    const WindowFollower follow(*this);
    note_->setMinimumWidth(width);
}

// Null turns WindowFollower into a no-op. A maximized or full-screen window keeps its size, a
// hidden one has nothing to follow, and a picker that is itself the top window is left alone.
QWidget* OcrEnginePicker::followed_window() const {
    if (!window_follows_layout_) {
        return nullptr;
    }
    QWidget* top = window();
    if (top == nullptr || top == this || !top->isVisible() || top->isMaximized() || top->isFullScreen()) {
        return nullptr;
    }
    return top;
}

}  // namespace velmor::ui
