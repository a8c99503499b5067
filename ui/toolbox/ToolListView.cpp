// The toolbox lists: rows from the catalog, drags and double-clicks into the script tree.
#include "ui/toolbox/ToolListView.h"

#include "app/shell/OstrelDoc.h"
#include "app/toolbox/ToolFiles.h"
#include "app/toolbox/ToolboxCatalog.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscFolders.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptItem.h"
#include "ui/toolkit/ExceptionGuard.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMimeData>
#include <QMouseEvent>

namespace ostrel {

namespace {
log4cpp::Category& log = logCategory("ToolListView");
constexpr int REPOPULATE_DELAY_MS = 100;
constexpr std::wstring_view REFRESHING = L"Refreshing tools";
const QString TOOL_FILTER = QStringLiteral("Ostrel Tools (*.oxt)");

QString toQString(std::wstring_view text)
{
    return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Drags name the list by its address with the process: a drop from another program's list
// carries nothing this program could use.
QByteArray dragToken(const ToolListView* list, int row)
{
    return QByteArray::number(QCoreApplication::applicationPid()) + ':'
        + QByteArray::number(reinterpret_cast<quintptr>(list)) + ':' + QByteArray::number(row);
}

std::vector<ToolListView*>& liveLists()
{
    static std::vector<ToolListView*> lists;
    return lists;
}

} // namespace

ToolListView::ToolListView(ToolCategory category, COstrelDoc& document, CScriptTreeView& tree, QWidget* parent)
    : QListWidget(parent)
    , m_category(category)
    , m_document(document)
    , m_tree(tree)
{
    setObjectName(category == ToolCategory::Tool ? QStringLiteral("ToolList") : QStringLiteral("CheckList"));
    setViewMode(QListView::ListMode);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    m_repopulate.setSingleShot(true);
    m_repopulate.setInterval(REPOPULATE_DELAY_MS);
    connect(&m_repopulate, &QTimer::timeout, this, [this] { populate(); });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_repopulate.start(); });
    m_chooser = [this] {
        return std::filesystem::path(
            QFileDialog::getOpenFileName(this, tr("External Item"), {}, TOOL_FILTER).toStdString());
    };
    liveLists().push_back(this);
    connect(this, &QObject::destroyed, [this] { std::erase(liveLists(), this); });
    populate();
}

void ToolListView::populate()
{
    logDebug(log, REFRESHING);
    if (m_category == ToolCategory::Check) {
        m_entries = ToolboxCatalog::checks();
    } else {
        const std::filesystem::path tools(toUtf8(MiscUtils::getDefaultToolsPath()));
        const std::wstring& script = m_document.getPathName();
        m_scriptFolder = script.empty() ? std::filesystem::path()
                                        : std::filesystem::path(toUtf8(MiscUtils::getDocumentDirectory(script)));
        m_entries = ToolboxCatalog::tools(tools, m_scriptFolder);
        watchFolders();
    }
    showRows();
}

void ToolListView::watchFolders()
{
    if (const QStringList watched = m_watcher.directories(); !watched.isEmpty())
        m_watcher.removePaths(watched);
    for (const std::wstring& folder : { MiscUtils::getDefaultToolsPath(), fromUtf8(m_scriptFolder.string()) })
        if (!folder.empty())
            m_watcher.addPath(toQString(folder));
}

void ToolListView::showRows()
{
    clear();
    for (const ToolboxEntry& entry : m_entries) {
        auto* row = new QListWidgetItem(
            toQString(entry.isDamaged() ? entry.displayName + std::wstring(DAMAGED_SUFFIX) : entry.displayName), this);
        if (entry.isDamaged()) {
            row->setToolTip(toQString(entry.damage));
            row->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        } else if (entry.kind == ToolKind::ToolFile) {
            row->setToolTip(toQString(fromUtf8(entry.path.string())));
        }
    }
}

int ToolListView::rowOf(std::wstring_view displayName) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].displayName == displayName)
            return static_cast<int>(i);
    return -1;
}

std::unique_ptr<ScriptItem> ToolListView::createItem(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_entries.size())
        return nullptr;
    const ToolboxEntry& entry = m_entries[static_cast<std::size_t>(row)];
    if (entry.isDamaged()) {
        static_cast<void>(MiscUtils::showMessage(
            format(LOAD_ERROR, fromUtf8(entry.path.string()), entry.damage), MB_OK | MB_ICONWARNING));
        return nullptr;
    }
    if (entry.kind != ToolKind::ExternalChooser)
        return ToolboxCatalog::createItem(entry, m_document);
    // Asked again until the tester picks a tool file or gives up.
    for (;;) {
        const std::filesystem::path chosen = m_chooser ? m_chooser() : std::filesystem::path();
        if (chosen.empty())
            return nullptr;
        try {
            return ToolboxCatalog::readExternalTool(chosen, m_document);
        } catch (const InvalidToolTypeError&) {
            static_cast<void>(MiscUtils::showMessage(std::wstring(NOT_A_TOOL), MB_OK | MB_ICONWARNING));
        } catch (const std::exception& e) {
            static_cast<void>(MiscUtils::showMessage(
                format(LOAD_ERROR, fromUtf8(chosen.string()), MiscUtils::getErrorMessage(e)), MB_OK | MB_ICONWARNING));
            return nullptr;
        }
    }
}

bool ToolListView::addToScript(int row)
{
    std::unique_ptr<ScriptItem> item = createItem(row);
    if (!item)
        return false;
    const TreeNode node = m_tree.treeModel().nodeOf(m_tree.currentIndex());
    return m_tree.editor().dropToolboxItem(std::move(item), node, DropPosition::After) != nullptr;
}

ToolListView* ToolListView::fromMimeData(const QMimeData& data, int& row)
{
    if (!data.hasFormat(QString::fromLatin1(MIME_TYPE)))
        return nullptr;
    const QList<QByteArray> parts = data.data(QString::fromLatin1(MIME_TYPE)).split(':');
    if (parts.size() != 3 || parts[0].toLongLong() != QCoreApplication::applicationPid())
        return nullptr;
    for (ToolListView* list : liveLists()) {
        if (QByteArray::number(reinterpret_cast<quintptr>(list)) == parts[1]) {
            bool ok = false;
            row = parts[2].toInt(&ok);
            return ok ? list : nullptr;
        }
    }
    return nullptr;
}

QMimeData* ToolListView::mimeData(const QList<QListWidgetItem*>& items) const
{
    if (items.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(MIME_TYPE), dragToken(this, row(items.front())));
    data->setText(items.front()->text());
    return data;
}

QStringList ToolListView::mimeTypes() const { return { QString::fromLatin1(MIME_TYPE) }; }

void ToolListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int clicked = indexAt(event->position().toPoint()).row();
    runGuarded(log, static_cast<int>(event->type()), [&] {
        if (clicked >= 0)
            static_cast<void>(addToScript(clicked));
    });
    event->accept();
}

} // namespace ostrel
