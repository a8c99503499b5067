#pragma once
// The one QObject the scripts of an engine call through: host objects are plain JavaScript objects
// whose methods forward here by object and method name. Internal to the script host layer.

#include "platform/scripthost/JsEngine.h"

#include <QObject>
#include <QVariant>

namespace ostrel::scripthost {

class HostDispatcher : public QObject {
    Q_OBJECT
public:
    explicit HostDispatcher(QObject* parent = nullptr);

    std::map<std::wstring, HostObject> objects;
    // Returns the method's answer; on a failure keeps its message and returns undefined.
    Q_INVOKABLE QVariant call(const QString& object, const QString& method, const QVariantList& arguments);
    // The message of the last call that failed (then forgotten); empty when it did not.
    Q_INVOKABLE QString takeError();

private:
    QString m_lastError;
};

} // namespace ostrel::scripthost
