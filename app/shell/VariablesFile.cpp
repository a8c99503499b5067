#include "app/shell/VariablesFile.h"

#include "core/model/GenericException.h"
#include "core/model/Text.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>

#include <istream>
#include <memory>
#include <ostream>
#include <set>

namespace ostrel {

namespace {

// The archived form of one text: a class of its own, never tracked, holding "value".
struct ArchivedText {
    std::string value;
};

template<class Archive>
void serialize(Archive& archive, ArchivedText& text, const unsigned /*version*/)
{
    archive& boost::serialization::make_nvp("value", text.value);
}

// The names whose version-0 records were automatic before the flag was stored.
bool isAutomaticByName(const std::wstring& name) { return name == L"VIEWSTATE" || name == L"jsessionid"; }

} // namespace

template<class Archive>
void save(Archive& archive, const BuiltInVariableRecord& record, const unsigned /*version*/)
{
    using boost::serialization::make_nvp;
    const ArchivedText name{toUtf8(record.name)};
    const ArchivedText value{toUtf8(record.value)};
    const ArchivedText expression{toUtf8(record.expression)};
    archive << make_nvp("name", name) << make_nvp("value", value) << make_nvp("expression", expression);
    archive << make_nvp("autoLink", record.autoLink) << make_nvp("obfuscate", record.obfuscate);
    archive << make_nvp("autoUpdate", record.isAutoVariable);
}

template<class Archive>
void load(Archive& archive, BuiltInVariableRecord& record, const unsigned version)
{
    using boost::serialization::make_nvp;
    ArchivedText name, value, expression;
    archive >> make_nvp("name", name) >> make_nvp("value", value) >> make_nvp("expression", expression);
    record.name = fromUtf8(name.value);
    record.value = fromUtf8(value.value);
    record.expression = fromUtf8(expression.value);
    archive >> make_nvp("autoLink", record.autoLink) >> make_nvp("obfuscate", record.obfuscate);
    if (version >= 1)
        archive >> make_nvp("autoUpdate", record.isAutoVariable);
    else
        record.isAutoVariable = isAutomaticByName(record.name);
}

template<class Archive>
void serialize(Archive& archive, BuiltInVariableRecord& record, const unsigned version)
{
    boost::serialization::split_free(archive, record, version);
}

} // namespace ostrel

BOOST_CLASS_VERSION(ostrel::BuiltInVariableRecord, 1)
BOOST_CLASS_TRACKING(ostrel::ArchivedText, boost::serialization::track_never)

namespace ostrel {

void writeVariablesArchive(std::ostream& out, const std::vector<const BuiltInVariableRecord*>& records)
{
    try {
        boost::archive::xml_oarchive archive(out);
        const int count = static_cast<int>(records.size());
        archive << boost::serialization::make_nvp("var_count", count);
        for (const BuiltInVariableRecord* record : records)
            archive << boost::serialization::make_nvp("var", record);
    } catch (const std::exception& error) { // archive_exception and anything the parser lets out
        throw GenericException(fromUtf8(error.what()));
    }
    if (!out)
        throw GenericException(L"The variables could not be written to the stream");
}

void readVariablesArchive(std::istream& in, const std::function<void(BuiltInVariableRecord)>& onRecord)
{
    // Boost hands out each object it creates, and a reference to an earlier object again:
    // keep every distinct one until the end and free it exactly once.
    std::vector<std::unique_ptr<BuiltInVariableRecord>> owned;
    std::set<const BuiltInVariableRecord*> seen;
    try {
        boost::archive::xml_iarchive archive(in);
        int count = 0;
        archive >> boost::serialization::make_nvp("var_count", count);
        for (int i = 0; i < count; ++i) {
            BuiltInVariableRecord* record = nullptr;
            archive >> boost::serialization::make_nvp("var", record);
            if (record == nullptr)
                continue;
            if (seen.insert(record).second)
                owned.emplace_back(record);
            onRecord(*record);
        }
    } catch (const std::exception& error) { // archive_exception and anything the parser lets out
        throw GenericException(fromUtf8(error.what()));
    }
}

} // namespace ostrel
