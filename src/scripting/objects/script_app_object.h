#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

#include "ui/shell/model_download.h"

namespace velmor::ui {

class ScriptEngineHost;

// The `app` object scripts see: finding, opening and creating documents,
// talking to the user and running menu commands. Holds the host only and asks
// it afresh on every call; every member but apiVersion runs inside the host's
// API-call bracket. The script engine owns it.
class ScriptAppObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(int apiVersion READ api_version CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QJSValue documents READ documents)
    Q_PROPERTY(QJSValue activeDocument READ active_document)
    Q_PROPERTY(bool undoEnabled READ undo_enabled WRITE set_undo_enabled)
    Q_PROPERTY(QJSValue cmykProfile READ cmyk_profile)
    Q_PROPERTY(bool watermarkModelsAvailable READ watermark_models_available)
    Q_PROPERTY(QJSValue watermarkPreferences READ watermark_preferences)
    Q_PROPERTY(QJSValue saveMetadataPreferences READ save_metadata_preferences)

public:
    explicit ScriptAppObject(ScriptEngineHost& host, QObject* parent = nullptr);

    [[nodiscard]] int api_version() const noexcept { return 1; }
    // The application version given at start-up.
    [[nodiscard]] QString version() const;
    // One document value per open session, in the session store's order.
    [[nodiscard]] QJSValue documents() const;
    // Undefined when no document is active.
    [[nodiscard]] QJSValue active_document() const;
    [[nodiscard]] bool undo_enabled() const;
    // False is refused during a connector run.
    void set_undo_enabled(bool enabled);

    Q_INVOKABLE QJSValue getDocument(const QString& id);
    Q_INVOKABLE QJSValue open(const QString& path);
    // The images a PDF file paints, as records in the file's order.
    Q_INVOKABLE QJSValue pdfImages(const QString& path);
    // Opens chosen images of a PDF (one-based numbers; none means all) as
    // new documents; options.transparencyAsLayerMask moves image masks into
    // layer masks.
    Q_INVOKABLE QJSValue openPdfImages(const QString& path, const QJSValue& numbers = QJSValue(),
                                       const QJSValue& options = QJSValue());
    // One document or an array of them written into one PDF, each giving its
    // pages in order; the options apply to this call only.
    Q_INVOKABLE bool exportPdf(const QJSValue& documents, const QString& path, const QJSValue& options = QJSValue());
    // A book scan folder written as one PDF (script_app_book_pdf.cpp); the
    // number of pages written, 0 after raising the error.
    Q_INVOKABLE int buildBookPdf(const QString& folder, const QString& path, const QJSValue& options = QJSValue());
    // Sizes arrive as numbers so that values an int cannot hold are refused
    // instead of wrapping.
    Q_INVOKABLE QJSValue newDocument(double width, double height, const QJSValue& options = QJSValue());
    Q_INVOKABLE void alert(const QString& text);
    Q_INVOKABLE QJSValue prompt(const QString& text, const QString& defaultValue = QString());
    Q_INVOKABLE QString chooseFolder(const QString& title = QString());
    Q_INVOKABLE QString chooseOpenFile(const QString& title = QString(), const QString& filter = QString());
    Q_INVOKABLE QString chooseSaveFile(const QString& title = QString(), const QString& filter = QString());
    Q_INVOKABLE bool runCommand(const QString& commandId);
    Q_INVOKABLE QStringList commandIds();
    // The installed families as every font list shows them (no foundries, no
    // language copies, no private families), each with its styles and the
    // names of its writing systems.
    Q_INVOKABLE QJSValue listFonts();

    // The process-wide CMYK working space: {name, hasProfile, intent,
    // blackPointCompensation}.
    [[nodiscard]] QJSValue cmyk_profile() const;
    // {c, m, y, k} in percent through the working space; undefined after an
    // unreadable colour.
    Q_INVOKABLE QJSValue colorToCmyk(const QString& color);
    // True without a CMYK profile; false after an unreadable colour.
    Q_INVOKABLE bool colorInCmykGamut(const QString& color);
    // "#rrggbb"; every value a number from 0 to 100, else undefined.
    Q_INVOKABLE QJSValue cmykToColor(const QJSValue& cyan = QJSValue(), const QJSValue& magenta = QJSValue(),
                                     const QJSValue& yellow = QJSValue(), const QJSValue& black = QJSValue());
    // One object per screen, the primary first, with its HDR capabilities.
    Q_INVOKABLE QJSValue displayInfo();

    // ---- Watermark and save-metadata preferences (script_app_preferences.cpp).
    // False on this build: the watermark models cannot run.
    [[nodiscard]] bool watermark_models_available() const;
    // {text, addOnSave, checkOnOpen} and {mode, name, copyright, email,
    // website, askBeforeAdding, dataMining} as stored.
    [[nodiscard]] QJSValue watermark_preferences() const;
    [[nodiscard]] QJSValue save_metadata_preferences() const;
    // The given members, all or none: every one is checked before any is
    // stored. Refused in a client's run attached to the person's window.
    Q_INVOKABLE void setWatermarkPreferences(const QJSValue& preferences = QJSValue());
    Q_INVOKABLE void setSaveMetadataPreferences(const QJSValue& preferences = QJSValue());
    // ---- Model downloads (script_app_model_downloads.cpp): the pinned files
    // into the downloaded-model folder, waited for; true when they are there.
    // A failure or a stop of the run throws; refused in an attached run.
    Q_INVOKABLE bool downloadObjectSelectionModel();
    Q_INVOKABLE bool downloadWatermarkModels();

private:
    ScriptEngineHost& host_;
};

// Tests only: the files the two downloads fetch instead of the pinned model
// files; empty lists bring those back.
void set_script_model_download_files_for_testing(std::vector<DownloadableModelFile> object_selection,
                                                 std::vector<DownloadableModelFile> watermark);

// The settings key under which a script drawing window's position is kept:
// "scriptWindowPositions/" + percent-encoded script key + "|" +
// percent-encoded window title.
[[nodiscard]] QString script_window_position_key(const QString& script_key, const QString& window_title);

}  // namespace velmor::ui
