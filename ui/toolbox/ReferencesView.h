#pragma once
// The "References" page: the script's references (the ReferenceItems among the root's children)
// with whether a test covers them, their id, type and title. "New .." makes one and edits it,
// "Import ..." opens a provider of references, the Delete key removes the selected ones from the
// script, and rows dragged onto a test in the script tree link them to it.

#include <QWidget>

#include <functional>
#include <string>

class QByteArray;
class QMimeData;

namespace ostrel {

class CListCtrlEx;
class SaveHost;
class ScriptDocument;
class Persistent;
class ScriptItem;

class ReferencesView : public QWidget {
    Q_OBJECT
public:
    // Shows a text in the main window's status bar.
    using StatusSink = std::function<void(const QString&)>;
    // Opens a provider's page; throws GenericException when it cannot.
    using ProviderOpener = std::function<void(const std::wstring&)>;

    static constexpr const char* MIME_TYPE = "application/x-ostrel-references";
    static constexpr std::wstring_view LINK_HINT = L"Link references to Tests by dragging them into the script";
    static constexpr std::wstring_view NO_PROVIDER = L"No provider selected!";
    static constexpr std::wstring_view PROVIDER_FAILED
        = L"A problem occurred when launching the Reference Provider:\r\n\r\n%s";
    static constexpr std::wstring_view REFERENCES_ADDED = L"%d references added to Test %s";

    ReferencesView(ScriptDocument& document, SaveHost& saving, StatusSink status, ProviderOpener opener,
        QWidget* parent = nullptr);

    // Who opens providers from now on (none: opening one fails with a message).
    void setProviderOpener(ProviderOpener opener) { m_opener = std::move(opener); }
    void fillList();
    void onViewHint(long hint, Persistent* object);
    // "New ..": a new reference, edited, then added to the script whatever the dialog's answer.
    void newReference();
    // "Import ...": choose a provider and open it.
    void importReferences();
    // Takes the reference of that id out of the script; tests keep its id.
    void removeReference(long itemId);
    // Reference rows (their drag payload) dropped on a script item: a test covers them from now.
    // Returns how many were linked.
    int dropOnTree(ScriptItem* target, const QByteArray& payload);

    [[nodiscard]] CListCtrlEx& list() { return *m_list; }
    // The drag payload of the selected rows.
    [[nodiscard]] static QByteArray payloadOf(const std::vector<long>& ids);

private:
    ScriptDocument& m_document;
    SaveHost& m_saving;
    StatusSink m_status;
    ProviderOpener m_opener;
    CListCtrlEx* m_list = nullptr;
};

} // namespace ostrel
