#pragma once
// A script item as scripts of plug-ins see it ("ostrel.script" and what it leads to): its
// properties by name, its children, its parent, the next item of the script and, on the root,
// the script's references. It names its item by id and looks it up at each call, so a script that
// keeps it after the item went gets null answers, never a dead item. GUI thread only.

#include <QObject>
#include <QString>

namespace ostrel {

class ScriptDocument;
class ScriptItem;

class ItemAutomation : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* next READ next WRITE setNext)
    Q_PROPERTY(QObject* parent READ parentItem WRITE setParentItem)
    Q_PROPERTY(int length READ length WRITE setLength)
    Q_PROPERTY(int id READ id WRITE setId)
    Q_PROPERTY(QObject* References READ references)
public:
    // `document` outlives the object.
    ItemAutomation(ScriptDocument& document, long id);

    // The item's object, or null for none (owned by the script engine that receives it).
    [[nodiscard]] static QObject* of(ScriptDocument& document, const ScriptItem* item);

    [[nodiscard]] Q_INVOKABLE QString get(const QString& name) const;
    Q_INVOKABLE bool set(const QString& name, const QString& value);
    [[nodiscard]] Q_INVOKABLE QObject* find(int id) const;
    [[nodiscard]] Q_INVOKABLE QObject* at(int index) const;
    Q_INVOKABLE int removeAt(int index);

    [[nodiscard]] QObject* next() const;
    void setNext(QObject*);
    [[nodiscard]] QObject* parentItem() const;
    void setParentItem(QObject*);
    [[nodiscard]] int length() const;
    void setLength(int) { }
    [[nodiscard]] int id() const { return static_cast<int>(m_id); }
    void setId(int) { }
    // The root's references; null on other items.
    [[nodiscard]] QObject* references() const;

private:
    [[nodiscard]] ScriptItem* item() const;

    ScriptDocument& m_document;
    long m_id;
};

} // namespace ostrel
