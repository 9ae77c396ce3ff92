#pragma once

// The editor's colour chooser "velmorAdvancedColorPicker": the saturation-value
// square with its hue strip, HSV, RGB, CMYK and hexadecimal fields, and a
// warning with the closest printable colour when the colour is outside the
// working CMYK space. It always holds one opaque RGB colour and keeps every
// control in step with it; the last control edited wins (an HSV edit keeps
// the three HSV numbers, a CMYK edit keeps the typed inks). It never applies
// a colour itself: owners listen to its signals. GUI thread only.

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmor::ui {

class VelmorColorPickerPrivate;

// A colour from text: a Qt colour name or string ("red", "#12345678" read as
// CSS RGBA), "RRGGBB" without the number sign, "#RGBA" doubled to
// "#RRGGBBAA"; invalid when the text is not a colour.
[[nodiscard]] QColor parse_panel_color(const QString& text);

// The active document's palette, shown as "Current palette" in every picker.
// `palette_editing` turning on switches every open picker to it once.
void set_color_picker_document_palette(std::vector<QColor> colors, bool palette_editing,
                                       std::vector<std::string> names);
// Writers of one document palette entry; an empty function removes them and
// leaves "Current palette" read-only.
void set_color_picker_document_palette_editor(std::function<void(int, const QColor&)> editor);
void set_color_picker_document_palette_name_editor(std::function<void(int, const QString&)> editor);

// Every open picker recomputes its CMYK fields and their tool tips, as after a
// change of the working CMYK space.
void refresh_color_picker_cmyk_fields();

class VelmorColorPicker : public QWidget {
    Q_OBJECT

public:
    // An invalid initial colour keeps black and leaves the fields empty until
    // the first change; nothing is emitted during construction.
    explicit VelmorColorPicker(const QColor& initial, QWidget* parent = nullptr);
    ~VelmorColorPicker() override;

    [[nodiscard]] QColor currentColor() const;
    void focus_hex_field();
    // Receiver of the colours that a right-button or Alt pick on the square
    // sends to the background; none by default.
    void set_background_pick_handler(std::function<void(const QColor&)> handler);
    [[nodiscard]] bool color_drag_active() const;

    // The clipboard carries a colour as colour data and "#RRGGBB" text.
    QColor copy_color_to_clipboard();
    // The selected custom slot's colour, which turns white (`from_custom_slot`
    // true), else the current colour.
    QColor cut_color_to_clipboard(bool& from_custom_slot);
    // Into the focused custom slot or editable palette entry, and always into
    // the picker; nothing when the clipboard holds no colour.
    std::optional<QColor> paste_color_from_clipboard();

public slots:
    // Opaque; an invalid colour is ignored.
    void setCurrentColor(const QColor& color);

signals:
    // Only when a change makes the colour differ.
    void currentColorChanged(const QColor& color);
    // On every change made through the picker or setCurrentColor, also to the same colour.
    void colorSelected(const QColor& color);
    void color_drag_started();
    void color_drag_finished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class VelmorColorPickerPrivate;
    std::unique_ptr<VelmorColorPickerPrivate> d_;
};

}  // namespace velmor::ui
