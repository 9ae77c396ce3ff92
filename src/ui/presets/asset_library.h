#pragma once

// The person's reusable artwork: layered PSD files with PNG thumbnails in one
// folder, listed by "index.json" in named categories in the person's order.
// Every edit copies the list, saves the index atomically and keeps the change
// only when the save succeeded; files are deleted only after the index no
// longer names them. `AssetLibrary` belongs to the GUI thread; the free
// helpers and the static members keep no shared state but two atomic
// counters and may run on any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include "core/model/document.h"

class QMimeData;

namespace velmor::ui {

inline constexpr char kAssetIdsMimeType[] = "application/x-velmor-asset-ids";
inline constexpr char kAssetSourceMimeType[] = "application/x-velmor-asset-source";

struct AssetEntry {
    QString id;    // 32 lower-case hexadecimal digits
    QString name;  // cleaned; may be empty
};

struct AssetCategory {
    QString id;    // "default" or 32 hexadecimal digits; never empty
    QString name;  // cleaned; may be empty
    QList<AssetEntry> assets;
};

struct AssetFileAccessCounts {
    std::uint32_t ui_thread = 0;
    std::uint32_t worker = 0;
};

// "VELMOR_ASSETS_DIR" when set; under a run with its own settings root
// ("VELMOR_SETTINGS_DIR") "assets" beside that root's preferences file, so an
// agent's run never writes the person's assets; else the per-application
// data folder and "/assets". Empty when there is none.
[[nodiscard]] QString asset_library_directory();
[[nodiscard]] QList<QString> asset_ids_from_mime_data(const QMimeData* data);
[[nodiscard]] bool asset_drag_is_from_this_process(const QMimeData* data);
void count_asset_file_access();
[[nodiscard]] AssetFileAccessCounts asset_file_access_counts();
// Nothing for empty or unreadable bytes.
[[nodiscard]] std::optional<Document> read_asset_document(const QByteArray& bytes);
// At most 192 × 192; null when there is nothing to show.
[[nodiscard]] QImage render_asset_thumbnail(const Document& document);
// The topmost layer's name of the asset file, or empty.
[[nodiscard]] QString asset_file_layer_name(const QString& path);

class AssetLibrary : public QObject {
    Q_OBJECT

public:
    // What an add's encoder hands back from the worker thread.
    struct EncodedAsset {
        std::vector<std::uint8_t> bytes;  // the whole layered PSD file
        QImage thumbnail;
        QString error;  // translated; when set, nothing else is used
    };
    struct Shared;
    struct LoadJob;
    struct VerifyJob;
    struct AddJob;

    // Stores the folder; lists only the category "default"; reads nothing.
    AssetLibrary(const QString& directory, QObject* parent);
    // Finishes the pending adds, drops queued jobs and waits at most 10 s for
    // the worker; emits nothing.
    ~AssetLibrary() override;

    [[nodiscard]] static bool is_asset_id(const QString& id);
    // Isolates removed, line breaks and tabs as spaces, simplified, at most 120 units.
    [[nodiscard]] static QString cleaned_name(const QString& name);

    void set_recovered_name_provider(std::function<QString(const QString&)> provider) {
        recovered_name_provider_ = std::move(provider);
    }
    [[nodiscard]] const QString& directory() const noexcept { return directory_; }
    [[nodiscard]] const QList<AssetCategory>& categories() const noexcept { return categories_; }
    [[nodiscard]] bool is_loaded() const noexcept { return loaded_; }
    [[nodiscard]] QString asset_path(const QString& id) const;
    [[nodiscard]] QString thumbnail_path(const QString& id) const;
    [[nodiscard]] QString index_path() const;

    void ensure_loaded();
    void load();

    [[nodiscard]] const AssetCategory* find_category(const QString& id) const;
    [[nodiscard]] AssetCategory* category(const QString& id);
    [[nodiscard]] const AssetEntry* find_asset(const QString& id) const;
    [[nodiscard]] QString category_of(const QString& id) const;
    [[nodiscard]] int asset_count() const;

    bool save_index(QString* error);
    [[nodiscard]] QString unused_id() const;
    std::optional<QString> add_asset(const QString& category_id, const QString& name,
                                     std::span<const std::uint8_t> psd_bytes, const QImage& thumbnail,
                                     QString* error);
    bool store_thumbnail(const QString& id, const QImage& image);
    bool rename_asset(const QString& id, const QString& name, QString* error);
    bool remove_asset(const QString& id, QString* error);
    bool move_asset(const QString& id, const QString& category_id, QString* error);
    std::optional<QString> add_category(const QString& name, QString* error);
    bool rename_category(const QString& id, const QString& name, QString* error);
    bool remove_category(const QString& id, QString* error);
    bool sort_category_by_name(const QString& id, QString* error);
    [[nodiscard]] QImage thumbnail(const QString& id) const;
    [[nodiscard]] QByteArray read_asset_bytes(const QString& id) const;
    void ensure_default_category();
    // In memory only: no index save, no file touched.
    void remove_entries(const QList<QString>& ids);

    // The index read into `out`; false when it is missing or not ours.
    [[nodiscard]] bool read_index(QList<AssetCategory>& out) const;
    // The "*.psd" files named by asset ids, oldest first, into "default";
    // false when `stop` answered true.
    bool rebuild_from_files(QList<AssetCategory>& out, const std::function<bool()>& stop) const;

    // Work on the library's one worker thread; results are entered on the
    // GUI thread. The first load, when not loaded and none is pending.
    void load_in_background();
    [[nodiscard]] bool busy() const noexcept;
    // Returns at once; `asset_added` and `changed` follow per saved asset and
    // one `background_adds_finished` per batch. `encoder` runs on the worker,
    // reads only what nothing else changes and reports failures in `error`.
    void add_asset_in_background(const QString& category_id, const QString& name,
                                 std::function<EncodedAsset()> encoder);
    // Blocks until every pending add has run and enters them in order.
    void finish_pending_adds();

    void start_worker();
    void adopt_load(const std::shared_ptr<LoadJob>& job, bool verify);
    void queue_verification();
    void apply_verification(const std::shared_ptr<VerifyJob>& job);
    void complete_add(const std::shared_ptr<AddJob>& job);

signals:
    void changed();
    void asset_added(const QString& asset_id, const QImage& thumbnail);
    void assets_removed(const QList<QString>& asset_ids);
    void background_adds_finished(int added, const QString& failure);

private:
    // Saves; on failure puts `before` back and leaves the message in `error`.
    bool commit(const QList<AssetCategory>& before, QString* error);
    void delete_asset_files(const QString& id) const;
    void queue_job(std::function<void()> job);
    // Waits for the pending load's result and forgets it as pending.
    [[nodiscard]] std::shared_ptr<LoadJob> wait_for_pending_load();
    void report_batch_when_idle();

    QString directory_;
    QList<AssetCategory> categories_;
    bool loaded_ = false;
    std::function<QString(const QString&)> recovered_name_provider_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<LoadJob> pending_load_;
    std::shared_ptr<VerifyJob> pending_verification_;
    QList<std::shared_ptr<AddJob>> pending_adds_;
    unsigned batch_added_ = 0;
    QString batch_failure_;
};

}  // namespace velmor::ui
