#pragma once
// The script's references as scripts of plug-ins see them ("ostrel.script.References"):
// requirement or test-case references kept as items of the root, and the providers that supply
// them. GUI thread only.

#include <QObject>
#include <QString>

namespace ostrel {

class ScriptDocument;

class ReferencesAutomation : public QObject {
    Q_OBJECT
public:
    // `document` outlives the object.
    explicit ReferencesAutomation(ScriptDocument& document);
    // The id of the reference item with that reference id (made when the root has none).
    Q_INVOKABLE int add(const QString& referenceId, const QString& type, const QString& title);
    // 0, or 1 when a text is missing.
    Q_INVOKABLE int addProvider(const QString& name, const QString& provider);

private:
    ScriptDocument& m_document;
};

} // namespace ostrel
