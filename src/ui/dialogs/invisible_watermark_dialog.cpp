/*
 * Builds the watermark dialog and turns its widgets into a request of schema, bits and strength.
 * The refresh lambda derives the length limit, the enabled rows, the download row and the OK
 * button from the widgets and the support callbacks, and the signal handlers that change any of
 * these end in it. The random id lives in a local bit vector that make_id fills and refresh renews
 * when the schema's data size changes. On acceptance the chosen message becomes bits, fitted to
 * the schema's size.
 */
#include "ui/dialogs/invisible_watermark_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>
#include <string>

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/model_files.h"

namespace velmor::ui {

namespace {

// The context must equal the one in the QT_TRANSLATE_NOOP entries below, or looking up their names
// would fall back to the English source.
QString text(const char* source) { return QCoreApplication::translate("InvisibleWatermarkDialog", source); }

struct SchemaItem {
    const char* name;
    trustmark::Schema schema;
};

// The order is that of the combo box, whose first entry is selected at the start, so BCH_5 is the
// initial choice here as it is in InvisibleWatermarkRequest. The names are only marked for
// translation; text() translates them when the combo is filled.
constexpr std::array kSchemaItems{
    SchemaItem{QT_TRANSLATE_NOOP("InvisibleWatermarkDialog", "Standard"), trustmark::Schema::BCH_5},
    SchemaItem{QT_TRANSLATE_NOOP("InvisibleWatermarkDialog", "Most robust"), trustmark::Schema::BCH_SUPER},
    SchemaItem{QT_TRANSLATE_NOOP("InvisibleWatermarkDialog", "More capacity"), trustmark::Schema::BCH_4},
    SchemaItem{QT_TRANSLATE_NOOP("InvisibleWatermarkDialog", "Most capacity"), trustmark::Schema::BCH_3},
};

// Reads back the integer stored as item data when the combo was filled. An empty combo would give
// 0 whatever that means as a schema, so the items must be added first.
[[nodiscard]] trustmark::Schema schema_of(const QComboBox& combo) {
    return static_cast<trustmark::Schema>(combo.currentData().toInt());
}

}  // namespace

std::vector<std::uint8_t> random_watermark_id_bits(int count) {
    std::vector<std::uint8_t> bits;
    // Leaving here also keeps a negative count from turning into a huge size_t in the reserve
    // below.
    if (count <= 0) {
        return bits;
    }
    bits.reserve(static_cast<std::size_t>(count));
    QRandomGenerator* random = QRandomGenerator::system();
    // A count of 100 takes two draws: all 64 bits of the first and the low 36 of the second, whose
    // other 28 are dropped.
    while (static_cast<int>(bits.size()) < count) {
        std::uint64_t draw = random->generate64();
        for (int bit = 0; bit < 64 && static_cast<int>(bits.size()) < count; ++bit) {
            bits.push_back(static_cast<std::uint8_t>(draw & 1U));
            draw >>= 1U;
        }
    }
    return bits;
}

// The handlers capture this function's locals by reference. That holds because the dialog runs and
// ends inside this call, and the connections go away with the dialog, which is their context
// object.
std::optional<InvisibleWatermarkRequest> request_invisible_watermark(QWidget* parent,
                                                                     const InvisibleWatermarkDialogSupport& support) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("invisibleWatermarkDialog"));
    dialog.setWindowTitle(text("Add Invisible Watermark"));
    dialog.setMinimumWidth(500);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setSpacing(10);

    auto* intro = new QLabel(text("Hides a short message in the active layer's pixels with Adobe TrustMark. It "
                                  "survives most resizing, JPEG compression and sharing, and the change is too small "
                                  "to see."),
                             &dialog);
    intro->setObjectName(QStringLiteral("invisibleWatermarkIntro"));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* open_note = new QLabel(text("TrustMark has no key: anyone with a free TrustMark reader, Velmor's File Info "
                                      "included, can read the message. Use it to label an image or point to a record "
                                      "of it, not to hide anything or to prove ownership on its own."),
                                 &dialog);
    open_note->setObjectName(QStringLiteral("invisibleWatermarkOpenNote"));
    open_note->setWordWrap(true);
    layout->addWidget(open_note);

    auto* form = new QFormLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    layout->addLayout(form);

    auto* schema_combo = new QComboBox(&dialog);
    schema_combo->setObjectName(QStringLiteral("invisibleWatermarkSchemaCombo"));
    schema_combo->setToolTip(text("How much error correction protects the message. Standard is TrustMark's default."));
    for (const SchemaItem& item : kSchemaItems) {
        schema_combo->addItem(text("%1: %2 characters, survives %3 damaged bits")
                                  .arg(text(item.name))
                                  .arg(trustmark::schema_text_capacity(item.schema))
                                  .arg(trustmark::schema_correctable_bits(item.schema)),
                              static_cast<int>(item.schema));
    }
    form->addRow(text("Error correction:"), schema_combo);

    auto* text_radio = new QRadioButton(text("Text:"), &dialog);
    text_radio->setObjectName(QStringLiteral("invisibleWatermarkTextRadio"));
    text_radio->setChecked(true);
    auto* text_edit = new QLineEdit(&dialog);
    text_edit->setObjectName(QStringLiteral("invisibleWatermarkTextEdit"));
    // Only printable ASCII, space to tilde, can be typed. Each such character is one Latin-1 byte,
    // so the toLatin1 conversion at the end loses nothing.
    text_edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x20-\\x7E]*")), text_edit));
    auto* remaining = new QLabel(&dialog);
    remaining->setObjectName(QStringLiteral("invisibleWatermarkRemainingLabel"));
    auto* text_row = new QHBoxLayout;
    text_row->addWidget(text_edit, 1);
    text_row->addWidget(remaining);
    form->addRow(text_radio, text_row);

    auto* id_radio = new QRadioButton(text("Random ID:"), &dialog);
    id_radio->setObjectName(QStringLiteral("invisibleWatermarkIdRadio"));
    auto* id_label = new QLabel(&dialog);
    id_label->setObjectName(QStringLiteral("invisibleWatermarkIdLabel"));
    id_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* new_id = new QPushButton(text("New ID"), &dialog);
    new_id->setObjectName(QStringLiteral("invisibleWatermarkNewIdButton"));
    auto* id_row = new QHBoxLayout;
    id_row->addWidget(id_label, 1);
    id_row->addWidget(new_id);
    form->addRow(id_radio, id_row);
    // The radios sit in different rows but share one exclusive group, so checking one unchecks the
    // other. That is why listening to text_radio alone is enough to notice both changes of mode.
    auto* modes = new QButtonGroup(&dialog);
    modes->setExclusive(true);
    modes->addButton(text_radio);
    modes->addButton(id_radio);

    QSpinBox* strength = add_dialog_slider_spin_row(
        form, &dialog, text("Strength:"), QStringLiteral("invisibleWatermarkStrengthSlider"),
        QStringLiteral("invisibleWatermarkStrengthSpin"), 50, 150, 100, QStringLiteral("%"), 72);
    strength->setToolTip(
        text("100% is TrustMark's default. Lower is less visible but easier to lose; Adobe uses 150% for prints."));

    auto* models_row = new QHBoxLayout;
    auto* models_note =
        new QLabel(text("Needs the watermark models (Adobe's, MIT License): a %1 MB download from %2.")
                       .arg(watermark_model_download_megabytes())
                       .arg(model_download_source_text(watermark_model_files())),
                   &dialog);
    models_note->setObjectName(QStringLiteral("invisibleWatermarkModelsNote"));
    models_note->setWordWrap(true);
    // Plain text keeps the inserted download source from being interpreted as markup.
    models_note->setTextFormat(Qt::PlainText);
    auto* download = new QPushButton(text("Download Watermark Models"), &dialog);
    download->setObjectName(QStringLiteral("invisibleWatermarkDownloadButton"));
    models_row->addWidget(models_note, 1);
    models_row->addWidget(download);
    layout->addLayout(models_row);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName(QStringLiteral("invisibleWatermarkButtonBox"));
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(text("Add Watermark"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    std::vector<std::uint8_t> id_bits;
    // The only writer of id_bits, and it sets the label in the same step, so the hex shown and the
    // bits returned agree.
    const auto make_id = [&] {
        id_bits = random_watermark_id_bits(trustmark::schema_data_bits(schema_of(*schema_combo)));
        id_label->setText(QString::fromStdString(trustmark::bits_to_hex(id_bits)));
    };
    // Safe to run again at any time, as it computes everything from the current widgets. With a
    // capacity of 8 and 3 characters typed the label says 5 of 8. Lowering the maximum length cuts
    // a longer text, which can fire textChanged and run this once more; the nested run finds the
    // text already fitting.
    const auto refresh = [&] {
        const trustmark::Schema schema = schema_of(*schema_combo);
        const int capacity = trustmark::schema_text_capacity(schema);
        text_edit->setMaxLength(capacity);
        remaining->setText(text("%1 of %2 characters left").arg(capacity - text_edit->text().size()).arg(capacity));
        // Only a different data size draws a new id. Typing, switching modes or finishing a
        // download keeps the id the user has already seen or copied.
        if (static_cast<int>(id_bits.size()) != trustmark::schema_data_bits(schema)) {
            make_id();
        }
        const bool text_mode = text_radio->isChecked();
        text_edit->setEnabled(text_mode);
        remaining->setEnabled(text_mode);
        id_label->setEnabled(!text_mode);
        new_id->setEnabled(!text_mode);
        // Asked again on each refresh, so models that arrive while the dialog is open enable it
        // without reopening. The first test keeps an empty callback from being called, which would
        // throw.
        const bool present = support.models_available && support.models_available();
        models_note->setVisible(!present);
        download->setVisible(!present && static_cast<bool>(support.download_models));
        // A text of spaces alone counts as empty because the request carries the trimmed text. An
        // id needs nothing but the models.
        ok->setEnabled(present && (!text_mode || !text_edit->text().trimmed().isEmpty()));
    };
    QObject::connect(schema_combo, &QComboBox::currentIndexChanged, &dialog, [&] { refresh(); });
    QObject::connect(text_edit, &QLineEdit::textChanged, &dialog, [&] { refresh(); });
    QObject::connect(text_radio, &QRadioButton::toggled, &dialog, [&] { refresh(); });
    // make_id already sizes the id for the current schema, so the refresh after it does not draw a
    // second one.
    QObject::connect(new_id, &QPushButton::clicked, &dialog, [&] {
        make_id();
        refresh();
    });
    // The callback's answer is dropped because refresh asks models_available afresh, whatever way
    // the download ended.
    QObject::connect(download, &QPushButton::clicked, &dialog, [&] {
        if (support.download_models) {
            (void)support.download_models(&dialog);
        }
        refresh();
    });

    // The connections react only to changes, so the first id, limit, labels and button states have
    // to be set by hand before the dialog runs.
    make_id();
    refresh();
    text_edit->setFocus();
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    InvisibleWatermarkRequest request;
    request.schema = schema_of(*schema_combo);
    if (text_radio->isChecked()) {
        request.text = text_edit->text().trimmed();
        // Kept in a named local because the string_view only points into it and needs the bytes
        // alive during the call.
        const QByteArray latin1 = request.text.toLatin1();
        request.bits = trustmark::text_to_bits(std::string_view(latin1.constData(), static_cast<std::size_t>(latin1.size())));
    } else {
        request.bits = id_bits;
    }
    // Keeps the request's promise of exactly schema_data_bits elements: a shorter text is padded
    // with zeros at the end, a longer one would be cut. An id already has this length, since
    // refresh runs on each schema change.
    request.bits.resize(static_cast<std::size_t>(trustmark::schema_data_bits(request.schema)), 0);
    // The percentage becomes a factor: 100 gives 1.0, the request's default, and 150 gives 1.5.
    request.strength = static_cast<float>(strength->value()) / 100.0F;
    return request;
}

}  // namespace velmor::ui
