#pragma once
// The XML archive form of the whole document (inherited and external children in full), with
// an optional filter deciding what is left out. The default reports read this form.

#include "core/report/DocumentWriter.h"
#include "core/archive/Persistent.h"

#include <memory>

namespace log4cpp {
class Category;
}

namespace ostrel {

class SerializationFilter;

class XmlWriter : public Persistent, public DocumentWriter {
    OSTREL_DECLARE_SERIAL(XmlWriter)
public:
    XmlWriter() = default;
    explicit XmlWriter(std::shared_ptr<SerializationFilter> filter)
        : m_filter(std::move(filter))
    {
    }
    void setFilter(std::shared_ptr<SerializationFilter> filter) { m_filter = std::move(filter); }
    [[nodiscard]] const std::shared_ptr<SerializationFilter>& getFilter() const { return m_filter; }

    void write(ExportSource& document, std::string& output) override;
    [[nodiscard]] std::wstring getExtension() const override { return L"xml"; }
    void Serialize(CXArchive&) override { }

    static log4cpp::Category& log;

private:
    std::shared_ptr<SerializationFilter> m_filter;
};

} // namespace ostrel
