#pragma once

// The API objects of a run that have no script methods yet, apart from
// `__velmor_io`. Each is constructed
// with the host and no parent; the host gives it the run's engine as parent.

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>

namespace velmor::ui {

class ScriptEngineHost;

class ScriptApiObjectBase : public QObject {
    Q_OBJECT

public:
    explicit ScriptApiObjectBase(ScriptEngineHost& host, QObject* parent = nullptr);

protected:
    ScriptEngineHost& host_;
};

// `velmor.io`: plain file access. Paths are used as given (relative to the
// process's current folder). The file members take no API bracket, so they
// work while a run is paused; they raise their errors as script errors and
// answer their neutral result ("", an empty list).
class ScriptIoObject : public ScriptApiObjectBase {
    Q_OBJECT
public:
    using ScriptApiObjectBase::ScriptApiObjectBase;

    // A regular file of at most 256 MiB decoded as UTF-8
    // (invalid sequences become replacement characters), CR LF read as LF.
    Q_INVOKABLE QString readTextFile(const QString& path);
    // The text as UTF-8 without a byte order mark, replacing the file
    // atomically; the folder must exist.
    Q_INVOKABLE void writeTextFile(const QString& path, const QString& text);
    // The readable, not hidden files of the folder (links to files too),
    // sorted by name ignoring case; a pattern is one case-insensitive
    // wildcard (*, ?, [set]) matched against the whole name.
    Q_INVOKABLE QStringList listFiles(const QString& dir, const QString& pattern = QString());
    // True for a file or a link to one; false for folders and missing paths.
    Q_INVOKABLE bool fileExists(const QString& path);
    // The key two paths of one file share: links resolved, case folded only
    // where the file system folds it; "" for "".
    Q_INVOKABLE QString pathKey(const QString& path);
    // Bytes, or -1 for folders and missing paths.
    Q_INVOKABLE double fileSize(const QString& path);
    // Creates the folder and its missing parents; true when it exists after.
    Q_INVOKABLE bool makeDir(const QString& path);
    // Removes a file (never a folder); true when it was removed.
    Q_INVOKABLE bool deleteFile(const QString& path);

    // An image file as a pixel block ({grayscale} chooses the gray layout).
    Q_INVOKABLE QJSValue readImage(const QString& path, const QJSValue& options = QJSValue());
    // A gray or RGBA pixel block written in the format of the path's suffix.
    Q_INVOKABLE void writeImage(const QString& path, const QJSValue& imageData);
};

// `velmor.recovery`: the recovery preferences, and the recovery copies of
// this process and of processes that ended without cleaning up. Without a
// recovery coordinator the lists are empty and nothing is written.
class ScriptRecoveryObject : public ScriptApiObjectBase {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE set_enabled)
    Q_PROPERTY(int intervalMinutes READ interval_minutes WRITE set_interval_minutes)
    Q_PROPERTY(QString directory READ directory)
public:
    using ScriptApiObjectBase::ScriptApiObjectBase;

    [[nodiscard]] bool enabled() const;
    void set_enabled(bool on);
    [[nodiscard]] int interval_minutes() const;
    // 5, 10, 15, 30 or 60; anything else is refused.
    void set_interval_minutes(int minutes);
    [[nodiscard]] QString directory() const;

    // The paths the started write produces; the files appear when its worker ends.
    Q_INVOKABLE QStringList writeNow();
    Q_INVOKABLE QJSValue listFiles();
    Q_INVOKABLE QJSValue listOrphaned();
    Q_INVOKABLE QJSValue recoverAll();
    Q_INVOKABLE int discardOrphaned();
};

// `velmor.plugins`: the user's legacy plug-in folders and what their scan
// found. Plug-ins are probed only; this build runs none.
class ScriptPluginsObject : public ScriptApiObjectBase {
    Q_OBJECT
    Q_PROPERTY(QStringList folders READ folders WRITE set_folders)
    Q_PROPERTY(QString folder READ folder)
public:
    using ScriptApiObjectBase::ScriptApiObjectBase;

    [[nodiscard]] QStringList folders() const;
    // Stores the list without empty entries and repeats, then rescans.
    void set_folders(const QStringList& folders);
    // The program's own plug-in folder; "" where there is none.
    [[nodiscard]] QString folder() const;

    Q_INVOKABLE QJSValue list();
    Q_INVOKABLE QJSValue rescan();
};

// `velmor.gegl`: the GEGL filters that applyFilter takes under "gegl." ids.
class ScriptGeglObject : public ScriptApiObjectBase {
    Q_OBJECT
public:
    using ScriptApiObjectBase::ScriptApiObjectBase;

    // [{id, name, category, description, parameters: [{name, label, type,
    // default, minimum?, maximum?, choices?}]}], in the scan's order.
    Q_INVOKABLE QJSValue filters();
};

// `velmor.gmic`: whether G'MIC filters run here, the interpreter's version
// and the offered filters with their parameters.
class ScriptGmicObject : public ScriptApiObjectBase {
    Q_OBJECT
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
public:
    using ScriptApiObjectBase::ScriptApiObjectBase;

    [[nodiscard]] bool available() const;
    [[nodiscard]] QString version() const;
    Q_INVOKABLE QJSValue list();
};

// `velmor.scripts`: the bundled and user scripts, installing scripts into
// the user scripts folder and their shortcuts. Every list rescans first.
class ScriptLibraryObject : public ScriptApiObjectBase {
    Q_OBJECT
    Q_PROPERTY(QString userFolder READ user_folder)
    Q_PROPERTY(QString bundledFolder READ bundled_folder)
public:
    using ScriptApiObjectBase::ScriptApiObjectBase;

    [[nodiscard]] QString user_folder() const;
    [[nodiscard]] QString bundled_folder() const;

    Q_INVOKABLE QJSValue list();
    Q_INVOKABLE QJSValue rescan();
    // The installed script's entry, or null; options: {hotkey}.
    Q_INVOKABLE QJSValue install(const QString& relativePath, const QString& source,
                                 const QJSValue& options = QJSValue());
    // The shortcut now bound; "" after an error.
    Q_INVOKABLE QString setHotkey(const QString& relativePath, const QString& shortcut);
    Q_INVOKABLE QString getHotkey(const QString& relativePath);

private:
    [[nodiscard]] QJSValue entries_value(const struct ScriptScan& scan);
    [[nodiscard]] QJSValue entry_value(const QString& relative_path);
};

}  // namespace velmor::ui
