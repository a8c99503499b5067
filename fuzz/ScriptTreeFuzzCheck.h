#pragma once
// A whole script through either archive form: variables, data sources and an item tree with
// summaries, placeholders and every property type, loaded into a test document. Scripts, tools
// and undo snapshots come from anywhere: any bytes must load or end in an exception, never
// crash, hang or allocate without bound. Included by one fuzz target and one replay test.

#include "core/archive/ByteStream.h"
#include "core/archive/CXMLArchive.h"
#include "base/GenericException.h"
#include "core/model/Summary.h"
#include "core/model/TemplateBinding.h"
#include "core/model/ValueListDataSource.h"
#include "core/model/Variable.h"

#include "tests/support/TestDocument.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace ostrel::fuzz {

class FuzzTreeNode : public ScriptItem, public Summarizable {
    OSTREL_DECLARE_SERIAL(FuzzTreeNode)
public:
    FuzzTreeNode()
        : Summarizable(this)
    {
        declare();
    }
    explicit FuzzTreeNode(ScriptDocument* document)
        : ScriptItem(document)
        , Summarizable(this)
    {
        declare();
    }

    std::wstring m_label;
    std::int32_t m_count = 0;
    bool m_inherited = false;
    std::int16_t m_small = 0;
    std::time_t m_when = 0;
    std::uint32_t m_mask = 0;

protected:
    void serializePayload(CXArchive& archive, unsigned /*version*/) override
    {
        for (const auto name : { L"label", L"count", L"small", L"when", L"mask" })
            io(archive, name);
    }

private:
    void declare()
    {
        static std::once_flag s_declared;
        std::call_once(s_declared, [this] {
            registerItemType(L"FuzzTreeNode");
            registerProperty(L"FuzzTreeNode", L"label", &FuzzTreeNode::m_label);
            registerProperty(L"FuzzTreeNode", L"count", &FuzzTreeNode::m_count);
            registerProperty(L"FuzzTreeNode", L"isInherited", &FuzzTreeNode::m_inherited);
            registerProperty(L"FuzzTreeNode", L"small", &FuzzTreeNode::m_small);
            registerProperty(L"FuzzTreeNode", L"when", &FuzzTreeNode::m_when);
            registerProperty(L"FuzzTreeNode", L"mask", &FuzzTreeNode::m_mask);
        });
    }
};

OSTREL_IMPLEMENT_SERIAL(FuzzTreeNode, "FuzzTreeNode", 2 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

namespace detail {

inline std::unique_ptr<CXArchive> openArchive(bool xml, ByteStream& stream, ArchiveMode mode)
{
    if (xml)
        return std::make_unique<CXMLArchive>(stream, mode);
    return std::make_unique<CXArchive>(stream, mode);
}

// Header, the id counter, variables, data sources (a count, then each), the root item.
inline std::vector<std::uint8_t> storeScript(bool xml, test::TestDocument& document)
{
    CByteArrayStream stream;
    {
        auto ar = openArchive(xml, stream, ArchiveMode::Store);
        ar->setDocument(&document);
        ar->out(CXArchive::Header { 3, 2, 1 });
        ar->out(L"nextScriptId", static_cast<std::int32_t>(document.getIdManager().peekNextId()));
        SerializeVariables(document.variables, *ar);
        ar->out(L"dataSourceCount", static_cast<std::uint32_t>(document.dataSources.size()));
        for (const auto& [id, source] : document.dataSources)
            ar->out(source);
        ar->out(&document.root());
        if (xml)
            ar->tail();
        ar->close();
    }
    return stream.detach();
}

inline void loadScript(bool xml, std::vector<std::uint8_t> bytes, test::TestDocument& document)
{
    CByteArrayStream stream(std::move(bytes));
    auto ar = openArchive(xml, stream, ArchiveMode::Load);
    ar->setDocument(&document);
    CXArchive::Header header;
    ar->in(header);
    std::int32_t nextId = 0;
    ar->in(L"nextScriptId", nextId);
    if (nextId > document.getIdManager().peekNextId())
        document.getIdManager().reset(nextId);
    SerializeVariables(document.variables, *ar);
    std::uint32_t sources = 0;
    ar->in(L"dataSourceCount", sources);
    for (std::uint32_t i = 0; i < sources; ++i) {
        std::unique_ptr<VariableDataSource> source;
        ar->in(source);
        if (!source)
            break;
        document.addDataSource(std::shared_ptr<VariableDataSource>(std::move(source)));
    }
    std::unique_ptr<ScriptItem> root;
    ar->in(root);
    if (!root)
        throw ArchiveException(ArchiveException::badClass, L"The script has no root item");
    document.setRoot(std::move(root));
}

} // namespace detail

// A small script of every kind of content, for seeds and tests.
inline std::vector<std::uint8_t> sampleScript(bool xml)
{
    test::TestDocument document;
    document.setVersion(30201);
    auto variable = std::make_shared<Variable>(&document, L"user", L"bob");
    document.variables[L"user"] = variable;
    auto source = std::make_shared<ValueListDataSource>(&document);
    source->addValue(L"a");
    source->addValue(L"b\r\n");
    document.addDataSource(source);
    variable->setDataSourceId(static_cast<std::int32_t>(source->getId()));
    auto node = std::make_unique<FuzzTreeNode>(&document);
    node->m_label = L"<node> & \"more\"";
    node->m_count = -5;
    node->m_when = 1721039400;
    node->getSummary().played(12, true);
    auto inherited = std::make_unique<FuzzTreeNode>(&document);
    inherited->m_inherited = true;
    node->addItem(std::move(inherited));
    auto external = std::make_unique<FuzzTreeNode>(&document);
    external->setExternalSource(L"tools\\tool.oxt");
    node->addItem(std::move(external));
    node->addItem(std::make_unique<FuzzTreeNode>(&document));
    document.root().addItem(std::move(node));
    return detail::storeScript(xml, document);
}

// The first byte chooses the form (odd: XML). Returns false when the script is refused; when it
// loads, stores it again and checks that our own output loads and stores to the same bytes
// (aborting otherwise).
inline bool checkScriptTree(const std::uint8_t* data, std::size_t size)
{
    using namespace detail;
    if (size == 0)
        return false;
    const bool xml = (data[0] & 1) != 0;
    std::vector<std::uint8_t> stored;
    try {
        test::TestDocument document;
        document.setVersion(30201);
        loadScript(xml, std::vector<std::uint8_t>(data + 1, data + size), document);
        stored = storeScript(xml, document);
    } catch (const GenericException&) {
        return false;
    }
    test::TestDocument again;
    again.setVersion(30201);
    loadScript(xml, stored, again);
    if (storeScript(xml, again) != stored) {
        std::abort();
    }
    return true;
}

} // namespace ostrel::fuzz
