#pragma once
// The root item of every document: the script's name and documentation and the default request
// headers recorded from the browser.

#include "core/engine/Documentable.h"
#include "core/model/ScriptItem.h"
#include "core/model/Summary.h"

#include <string>

namespace ostrel {

class Script final : public ScriptItem, public Summarizable, public Documentable {
    OSTREL_DECLARE_SERIAL(Script)
public:
    Script();
    explicit Script(ScriptDocument* document);
    ~Script() override;

    [[nodiscard]] const std::wstring& getDefaultHeaders() const { return m_defaultHeaders; }
    // Keeps only the User-Agent, Accept and Accept-Language lines of the text, each ending in CR LF.
    void setDefaultHeaders(std::wstring_view headers);
    // One "<Header name='%s'>%s</Header>\n" per default header line.
    [[nodiscard]] std::wstring toXml() const override;
    // The script's summary is the sum of its children's, as for every playable item: without it
    // the root's counters (the exit summary of unattended runs, the summary view) stayed at zero.
    void setModified(long id) override;

    static log4cpp::Category& log;

    // The script's own properties, in stored order (with the default headers).
    [[nodiscard]] static const PropertyTable<Script>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void serializeDefaultHeaders(CXArchive& archive);

    std::wstring m_defaultHeaders;
    // FIXME: the References automation object comes with automation support.
};

} // namespace ostrel
