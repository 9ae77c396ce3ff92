/*
 * Declares a dialog that joins an OpenAI client and a key store to a tabbed form, and the
 * ResultSet record that carries returned pictures together with the document position they belong
 * to. The dialog owns the client and the key store through unique pointers but merely watches the
 * main window through a guarded one. References and form values go into a request, and its
 * pictures come back through present_results as one set of variations. The ids in ResultSet and
 * request_session_id_ are plain numbers, so holding them keeps no document or layer alive.
 */
#pragma once

// The image generation dialog: create, edit inside a selection, remove,
// expand, animate and describe pictures through the OpenAI image service,
// with up to 16 numbered reference pictures. Non-modal, one request at a
// time; everything it reads from or writes to a document goes through the
// main window's image service operations, by session and layer id, so a
// reply that comes back after the user moved on never lands in the wrong place.

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

#include "ui/openai/image_service_requests.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMimeData;
class QPlainTextEdit;
class QPushButton;
class QCheckBox;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolButton;
class QAction;

namespace velmor::ui {

class MainWindow;
class OpenAiExpandFrameView;

namespace openai {
class Client;
class KeyStore;
}  // namespace openai

// Files among the URLs of the data whose suffix names a readable image format.
[[nodiscard]] QStringList clipboard_image_files(const QMimeData* data);

class OpenAiImagesDialog : public QDialog {
    Q_OBJECT

public:
    // QImage and QList share their data until one copy is written to, so passing a set by value,
    // as present_results takes it, copies no pixels. A default set has no pictures and a session
    // id of -1.
    struct ResultSet {
        long long session_id = -1;
        unsigned long long layer_id = 0;
        unsigned long long layer_revision = 0;
        QList<QImage> images;
        // Calling an empty std::function throws, so a set that leaves this unset has to be tested
        // before the call.
        std::function<QImage(const QImage&)> prepare;
        bool into_layer = false;
        QRect region;
        // The default 0 is no valid index while images is empty, so check the list before using
        // it.
        int shown = 0;
        QImage coverage;
        int band = 0;
        bool edge_blend = false;
        bool expand_blend = false;
    };

    OpenAiImagesDialog(MainWindow* window, QWidget* parent);
    // Defined in the source file because Client and KeyStore are only forward declared here, and
    // the unique pointers need the complete types to delete what they own.
    ~OpenAiImagesDialog() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // QDialog sends accept, reject and its default handling of the close button through done, so
    // this override takes part in each of those ways out.
    void done(int result) override;

    void save_settings() const;
    [[nodiscard]] int image_count() const;
    [[nodiscard]] int reference_count() const;
    [[nodiscard]] static QString key_storage_note();
    void show_status(const QString& message, bool error);
    void show_error(const QString& message, const openai::ErrorHelp& help);

    // Requests.
    void generate();
    void cancel_request();
    void check_key();
    [[nodiscard]] bool busy() const;

    // References.
    void add_reference(const QImage& picture, const QString& name);
    void remove_reference(int row);
    bool add_references_from_mime(const QMimeData* data);
    bool paste_or_report();
    bool paste_references_from_clipboard();
    [[nodiscard]] int first_reference_number() const;
    [[nodiscard]] QList<QImage> reference_images(int limit) const;

    // Variations.
    void present_results(ResultSet set);
    void report_added(int added, qint64 tokens);
    bool show_variation(int index);
    void apply_expand_blend();
    void apply_edge_blend();
    void clear_results();
    [[nodiscard]] int result_count() const;
    [[nodiscard]] int shown_variation() const;
    [[nodiscard]] double edge_amount() const;
    [[nodiscard]] double expand_blend_amount() const;

    // Follows client_ without a test, so the client has to exist for as long as anyone can ask for
    // it. The reference must not be kept beyond the dialog's life.
    [[nodiscard]] openai::Client& client() { return *client_; }

private:
    void build_ui();
    void load_settings();
    void fit_tabs_to_current_page();
    void fit_height_to_current_tab();
    void tab_changed(int index);
    void remember_toggled(bool on);

    void set_busy(bool busy, const QString& status = QString(), const QString& button_text = QString());
    [[nodiscard]] QString busy_button_text() const;
    void advance_spinner();
    void update_action_button();
    void update_expand_readout();
    void refresh_describe_preview();
    [[nodiscard]] QImage describe_source_image(QString* error) const;
    [[nodiscard]] openai::GenerateRequest build_request(bool* match_canvas) const;
    [[nodiscard]] QString take_api_key();
    void start_request();
    void generate_create();
    void generate_expand();
    void generate_description();
    void generate_animation();
    void generate_masked(bool remove);
    void select_available_models(const QList<QString>& models);
    void apply_frames_rule(int frames);
    void request_failed(const QString& message);

    void update_reference_buttons();
    void number_references();
    void add_reference_from_layer();
    void add_reference_from_visible();
    void add_reference_from_file();
    void add_reference_file(const QString& path);

    // Turns null by itself when the main window is destroyed, so code that runs on a late reply or
    // a timer has to test it before use.
    QPointer<MainWindow> window_;
    std::unique_ptr<openai::Client> client_;
    std::unique_ptr<openai::KeyStore> key_store_;
    QString remembered_key_;
    long long request_session_id_ = -1;
    // Holds no meaningful time until it is started; test isValid before reading it.
    QElapsedTimer request_clock_;
    QString busy_message_;
    int spinner_angle_ = 0;
    // No set at all is a different state from a set without pictures, so test the optional before
    // reading any of its fields.
    std::optional<ResultSet> results_;

    // These pointers own nothing: a Qt parent deletes its child widgets. They start as null, so a
    // method that can run before the form is built must not follow them.
    QTabWidget* tabs_ = nullptr;
    QLineEdit* key_edit_ = nullptr;
    QPushButton* check_key_button_ = nullptr;
    QCheckBox* remember_check_ = nullptr;
    QComboBox* model_combo_ = nullptr;
    QComboBox* quality_combo_ = nullptr;
    QPlainTextEdit* prompt_edit_ = nullptr;
    QComboBox* size_combo_ = nullptr;
    QComboBox* background_combo_ = nullptr;
    QPlainTextEdit* edit_prompt_edit_ = nullptr;
    OpenAiExpandFrameView* frame_view_ = nullptr;
    QSpinBox* expand_left_ = nullptr;
    QSpinBox* expand_top_ = nullptr;
    QSpinBox* expand_right_ = nullptr;
    QSpinBox* expand_bottom_ = nullptr;
    QLabel* expand_readout_ = nullptr;
    QSlider* expand_blend_slider_ = nullptr;
    QLabel* expand_blend_value_ = nullptr;
    QPlainTextEdit* expand_prompt_edit_ = nullptr;
    QPlainTextEdit* animate_prompt_edit_ = nullptr;
    QComboBox* animate_source_combo_ = nullptr;
    QComboBox* animate_colors_combo_ = nullptr;
    QSpinBox* animate_frames_spin_ = nullptr;
    QSpinBox* animate_delay_spin_ = nullptr;
    QComboBox* animate_size_combo_ = nullptr;
    QComboBox* animate_background_combo_ = nullptr;
    QComboBox* describe_source_combo_ = nullptr;
    QLabel* describe_preview_ = nullptr;
    QPlainTextEdit* describe_text_ = nullptr;
    QWidget* references_box_ = nullptr;
    QListWidget* reference_list_ = nullptr;
    QAction* add_layer_action_ = nullptr;
    QAction* add_visible_action_ = nullptr;
    QAction* add_file_action_ = nullptr;
    QPushButton* paste_button_ = nullptr;
    QPushButton* remove_button_ = nullptr;
    QWidget* variations_row_ = nullptr;
    QLabel* variations_label_ = nullptr;
    QButtonGroup* count_group_ = nullptr;
    QWidget* results_row_ = nullptr;
    QLabel* results_label_ = nullptr;
    QButtonGroup* result_group_ = nullptr;
    QWidget* target_row_ = nullptr;
    QLabel* target_label_ = nullptr;
    QComboBox* target_combo_ = nullptr;
    QSlider* edge_blend_slider_ = nullptr;
    QLabel* edge_blend_value_ = nullptr;
    QLabel* status_label_ = nullptr;
    QPushButton* stop_button_ = nullptr;
    QPushButton* generate_button_ = nullptr;
    // Timers fire from the event loop, so a call that blocks the GUI thread holds back the spinner
    // and the three delayed timers below alike.
    QTimer* spinner_timer_ = nullptr;
    QTimer* status_timer_ = nullptr;
    QTimer* expand_blend_timer_ = nullptr;
    QTimer* edge_blend_timer_ = nullptr;
};

}  // namespace velmor::ui
