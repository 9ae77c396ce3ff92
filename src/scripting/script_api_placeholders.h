#pragma once

// The API objects of a run that have no script methods yet, apart from the
// pause switch of `__velmor_ui`. Each is constructed with the host and no
// parent; the host gives it the run's engine as parent.

#include <QJSValue>
#include <QObject>

namespace velmor::ui {

class ScriptEngineHost;

class ScriptApiObjectBase : public QObject {
    Q_OBJECT

public:
    explicit ScriptApiObjectBase(ScriptEngineHost& host, QObject* parent = nullptr);

protected:
    ScriptEngineHost& host_;
};

// So far only the image-file members of `velmor.io`.
class ScriptIoObject : public ScriptApiObjectBase {
    Q_OBJECT
public:
    using ScriptApiObjectBase::ScriptApiObjectBase;

    // An image file as a pixel block ({grayscale} chooses the gray layout).
    Q_INVOKABLE QJSValue readImage(const QString& path, const QJSValue& options = QJSValue());
    // A gray or RGBA pixel block written in the format of the path's suffix.
    Q_INVOKABLE void writeImage(const QString& path, const QJSValue& imageData);
};

// Exposes the pause switch of the run (refused unless visible automation
// drives the run).
class ScriptUiObject : public ScriptApiObjectBase {
    Q_OBJECT
    Q_PROPERTY(bool paused READ paused WRITE setPaused)

public:
    using ScriptApiObjectBase::ScriptApiObjectBase;

    [[nodiscard]] bool paused() const;
    void setPaused(bool paused);
};

class ScriptRecoveryObject : public ScriptApiObjectBase {
    Q_OBJECT
public:
    using ScriptApiObjectBase::ScriptApiObjectBase;
};

class ScriptPluginsObject : public ScriptApiObjectBase {
    Q_OBJECT
public:
    using ScriptApiObjectBase::ScriptApiObjectBase;
};

class ScriptGeglObject : public ScriptApiObjectBase {
    Q_OBJECT
public:
    using ScriptApiObjectBase::ScriptApiObjectBase;
};

class ScriptGmicObject : public ScriptApiObjectBase {
    Q_OBJECT
public:
    using ScriptApiObjectBase::ScriptApiObjectBase;
};

class ScriptOcrObject : public ScriptApiObjectBase {
    Q_OBJECT
public:
    using ScriptApiObjectBase::ScriptApiObjectBase;
};

class ScriptPerspectiveObject : public ScriptApiObjectBase {
    Q_OBJECT
public:
    using ScriptApiObjectBase::ScriptApiObjectBase;
};

class ScriptLibraryObject : public ScriptApiObjectBase {
    Q_OBJECT
public:
    using ScriptApiObjectBase::ScriptApiObjectBase;
};

}  // namespace velmor::ui
