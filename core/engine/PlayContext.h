#pragma once
// A saved play position: the id of the item that was playing and the values of the user's saved
// variables at that moment. Errors and assertion failures keep one to say where they happened.

#include "core/model/Forward.h"
#include "core/archive/Persistent.h"
#include "core/model/PropertySource.h"
#include "core/model/PropertyTable.h"

#include <cstdint>
#include <map>
#include <string>

namespace ostrel {

class PlayContext : public Persistent, public PropertySource {
    OSTREL_DECLARE_SERIAL(PlayContext)
public:
    using Variables = std::map<std::wstring, std::wstring>;

    // For loading: position 0, no variables.
    PlayContext();
    // The engine's current playing item (0 when none) and the saved, not built-in variables.
    explicit PlayContext(ScriptDocument* document);
    ~PlayContext() override;

    [[nodiscard]] const std::int32_t& getPlayPosition() const { return m_playPosition; }
    [[nodiscard]] const Variables& getVariables() const { return m_variables; }
    Variables& getVariables() { return m_variables; }
    // "<Position>%d</Position>" then one "<Variable name=\"%s\">%s</Variable>" per variable.
    [[nodiscard]] std::wstring toXml() const;

    void Serialize(CXArchive& archive) override;

    // The context's property (the variables are stored apart).
    [[nodiscard]] static const PropertyTable<PlayContext>& propertyTable();

private:
    // The class library's own form of a string map: a count, then key and value pairs.
    void readLegacyMap(CXArchive& archive);
    void writeLegacyMap(CXArchive& archive) const;

    Variables m_variables;
    std::int32_t m_playPosition = 0;
};

} // namespace ostrel
