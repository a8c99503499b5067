#pragma once
// The data sources of one script document, by item id, with the reference counts its variables
// keep on them, and the document-wide source whose columns supply variables of the same names.
// The document owns one (the sources with it) and forwards its data-source operations here. Runs
// on the document's thread.

#include "core/model/ScriptDocument.h"

#include <map>
#include <memory>

namespace ostrel {

class DocumentDataSources {
public:
    using Map = std::map<long, std::unique_ptr<VariableDataSource>>;

    DocumentDataSources();
    DocumentDataSources(const DocumentDataSources&) = delete;
    DocumentDataSources& operator=(const DocumentDataSources&) = delete;
    ~DocumentDataSources();

    // Takes ownership, under the source's item id (replacing one of that id, with a warning).
    void add(std::unique_ptr<VariableDataSource> source);
    void remove(long id);
    [[nodiscard]] VariableDataSource* get(long id) const;
    // Reference counts; id 0 is no source. A release to 0 removes the source.
    void addReference(long id);
    void release(long id);
    // Counts the references the variables hold afresh and drops every source none refers to.
    void sweep(const ScriptDocument::VariableMap& variables);
    // Drops every source (the document-wide one stays).
    void destroy();
    [[nodiscard]] const Map& map() const { return m_sources; }
    // For the archives, which read and write the map whole.
    [[nodiscard]] Map& archivedMap() { return m_sources; }

    [[nodiscard]] VariableDataSource* getOdbc() const { return m_odbc.get(); }
    void setOdbc(std::unique_ptr<VariableDataSource> source);
    // For the archives, which read and write the document-wide source in place.
    [[nodiscard]] std::unique_ptr<VariableDataSource>& archivedOdbc() { return m_odbc; }

private:
    std::unique_ptr<VariableDataSource> m_odbc;
    Map m_sources;
};

} // namespace ostrel
