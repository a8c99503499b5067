#include "app/shell/VariablesFile.h"

#include "base/GenericException.h"
#include "base/MiscFiles.h"
#include "base/Text.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_xml_iarchive.ipp>
#include <boost/archive/impl/xml_iarchive_impl.ipp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>

#include <cstdint>
#include <istream>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string_view>
#include <type_traits>

namespace ostrel {

namespace {

// Boost (1.74) checks an end tag against the expected name by reading the expected name as far
// as the tag in the file is long, past the end of a short name. So every name handed to Boost
// lies in a zero-filled buffer of TAG_ROOM bytes, and a file with a longer end tag is refused
// before Boost reads it.
constexpr std::size_t TAG_ROOM = 64;

struct Tag {
    char text[TAG_ROOM];
};

template <std::size_t N> constexpr Tag makeTag(const char (&name)[N])
{
    static_assert(N < TAG_ROOM);
    Tag tag {};
    for (std::size_t i = 0; i < N; ++i)
        tag.text[i] = name[i];
    return tag;
}

constexpr Tag TAG_VAR_COUNT = makeTag("var_count");
constexpr Tag TAG_VAR = makeTag("var");
constexpr Tag TAG_NAME = makeTag("name");
constexpr Tag TAG_VALUE = makeTag("value");
constexpr Tag TAG_EXPRESSION = makeTag("expression");
constexpr Tag TAG_AUTO_LINK = makeTag("autoLink");
constexpr Tag TAG_OBFUSCATE = makeTag("obfuscate");
constexpr Tag TAG_AUTO_UPDATE = makeTag("autoUpdate");

// Throws when an end tag in the text (anything from "</" to white space or ">") is too long.
void checkEndTags(std::string_view text)
{
    for (std::size_t at = text.find("</"); at != std::string_view::npos; at = text.find("</", at + 2)) {
        const std::size_t end = text.find_first_of(" \t\r\n<>", at + 2);
        const std::size_t length = (end == std::string_view::npos ? text.size() : end) - (at + 2);
        if (length >= TAG_ROOM)
            throw GenericException(L"An end tag at offset %d is longer than %d characters", at, TAG_ROOM - 1);
    }
}

// Three traps of Boost's XML reader are closed here. Its init() asserts that the archive's
// version fits in 16 bits instead of refusing a file that says more: the constructor reads the
// header and checks the version itself. The reader takes a pointer's class id from the file and
// indexes its class table with it unchecked; the file has one class stored through pointers, the
// variable, which is the first class every archive registers, so any id but 0 and the null
// pointer's -1 is damage. And its destructor reads the closing root tag and throws from there
// when that is damaged; this archive reads it in finish() instead.
class GuardedXmlIArchive : public boost::archive::xml_iarchive_impl<GuardedXmlIArchive> {
    using Base = boost::archive::xml_iarchive_impl<GuardedXmlIArchive>;
    friend class boost::archive::detail::interface_iarchive<GuardedXmlIArchive>;
    friend class boost::archive::detail::common_iarchive<GuardedXmlIArchive>;
    friend class boost::archive::basic_xml_iarchive<GuardedXmlIArchive>;
    friend class boost::archive::load_access;

public:
    explicit GuardedXmlIArchive(std::istream& in)
        : Base(in, boost::archive::no_header)
    {
        gimpl->init(is);
        if (gimpl->rv.version > std::numeric_limits<std::uint_least16_t>::max())
            boost::serialization::throw_exception(
                boost::archive::archive_exception(boost::archive::archive_exception::unsupported_version));
        set_library_version(boost::serialization::library_version_type(gimpl->rv.version));
    }
    ~GuardedXmlIArchive() override = default;

    void finish() { gimpl->windup(is); }

protected:
    template <class T> void load_override(T& value) { Base::load_override(value); }
    void load_override(boost::archive::class_id_type& classId)
    {
        Base::load_override(classId);
        if (classId != boost::archive::class_id_type(0) && classId != boost::archive::class_id_type(-1))
            boost::serialization::throw_exception(
                boost::archive::archive_exception(boost::archive::archive_exception::unregistered_class));
    }
};

// The archived form of one text: a class of its own, never tracked, holding "value".
struct ArchivedText {
    std::string value;
};

template <class Archive> void serialize(Archive& archive, ArchivedText& text, const unsigned /*version*/)
{
    archive& boost::serialization::make_nvp(TAG_VALUE.text, text.value);
}

// The names whose version-0 records were automatic before the flag was stored.
bool isAutomaticByName(const std::wstring& name) { return name == VIEWSTATE_VARIABLE || name == JSESSIONID_VARIABLE; }

// What one reading collects. The objects Boost creates for pointers are ours to free, and one
// whose loading fails half-way is lost inside Boost (1.74). So the archived objects hold nothing
// that needs destroying, and the reading frees every one it saw allocated, whatever happened.
struct Reading {
    std::set<void*> allocations;
    std::map<const void*, BuiltInVariableRecord> loaded; // by the archived object's address
};
thread_local Reading* s_reading = nullptr;

// The archived variable. Writing points it at the record to store; reading hands the loaded
// record to the current Reading under the object's address.
struct ArchivedVariable {
    const BuiltInVariableRecord* record = nullptr;

    static void* operator new(std::size_t size)
    {
        void* memory = ::operator new(size);
        if (s_reading != nullptr)
            s_reading->allocations.insert(memory);
        return memory;
    }
    static void operator delete(void* memory)
    {
        if (s_reading != nullptr)
            s_reading->allocations.erase(memory);
        ::operator delete(memory);
    }
};
static_assert(std::is_trivially_destructible_v<ArchivedVariable>);

template <class Archive> void save(Archive& archive, const ArchivedVariable& variable, const unsigned /*version*/)
{
    using boost::serialization::make_nvp;
    const BuiltInVariableRecord& record = *variable.record;
    const ArchivedText name { toUtf8(record.name) };
    const ArchivedText value { toUtf8(record.value) };
    const ArchivedText expression { toUtf8(record.expression) };
    archive << make_nvp(TAG_NAME.text, name) << make_nvp(TAG_VALUE.text, value)
            << make_nvp(TAG_EXPRESSION.text, expression);
    archive << make_nvp(TAG_AUTO_LINK.text, record.autoLink) << make_nvp(TAG_OBFUSCATE.text, record.obfuscate);
    archive << make_nvp(TAG_AUTO_UPDATE.text, record.isAutoVariable);
}

template <class Archive> void load(Archive& archive, ArchivedVariable& variable, const unsigned version)
{
    using boost::serialization::make_nvp;
    BuiltInVariableRecord record;
    ArchivedText name, value, expression;
    archive >> make_nvp(TAG_NAME.text, name) >> make_nvp(TAG_VALUE.text, value)
        >> make_nvp(TAG_EXPRESSION.text, expression);
    record.name = fromUtf8(name.value);
    record.value = fromUtf8(value.value);
    record.expression = fromUtf8(expression.value);
    archive >> make_nvp(TAG_AUTO_LINK.text, record.autoLink) >> make_nvp(TAG_OBFUSCATE.text, record.obfuscate);
    if (version >= 1)
        archive >> make_nvp(TAG_AUTO_UPDATE.text, record.isAutoVariable);
    else
        record.isAutoVariable = isAutomaticByName(record.name);
    if (s_reading != nullptr)
        s_reading->loaded.insert_or_assign(&variable, std::move(record));
}

template <class Archive> void serialize(Archive& archive, ArchivedVariable& variable, const unsigned version)
{
    boost::serialization::split_free(archive, variable, version);
}

} // namespace

} // namespace ostrel

BOOST_CLASS_VERSION(ostrel::ArchivedVariable, 1)
BOOST_CLASS_TRACKING(ostrel::ArchivedText, boost::serialization::track_never)

template class boost::archive::detail::archive_serializer_map<ostrel::GuardedXmlIArchive>;
template class boost::archive::basic_xml_iarchive<ostrel::GuardedXmlIArchive>;
template class boost::archive::xml_iarchive_impl<ostrel::GuardedXmlIArchive>;

namespace ostrel {

void writeVariablesArchive(std::ostream& out, const std::vector<const BuiltInVariableRecord*>& records)
{
    // One archived object per distinct record, so a record listed twice is stored as a reference.
    std::map<const BuiltInVariableRecord*, ArchivedVariable> archived;
    for (const BuiltInVariableRecord* record : records) {
        if (record != nullptr)
            archived[record].record = record;
    }
    try {
        boost::archive::xml_oarchive archive(out);
        const int count = static_cast<int>(records.size());
        archive << boost::serialization::make_nvp(TAG_VAR_COUNT.text, count);
        for (const BuiltInVariableRecord* record : records) {
            const ArchivedVariable* variable = record != nullptr ? &archived[record] : nullptr;
            archive << boost::serialization::make_nvp(TAG_VAR.text, variable);
        }
    } catch (const std::exception& error) { // archive_exception and anything the stream lets out
        throw GenericException(fromUtf8(error.what()));
    }
    if (!out)
        throw GenericException(L"The variables could not be written to the stream");
}

void readVariablesArchive(std::istream& in, const std::function<void(BuiltInVariableRecord)>& onRecord)
{
    Reading reading;
    struct Scope {
        Reading& reading;
        explicit Scope(Reading& r)
            : reading(r)
        {
            s_reading = &reading;
        }
        ~Scope()
        {
            s_reading = nullptr;
            for (void* memory : reading.allocations)
                ::operator delete(memory);
        }
    } scope(reading);
    std::string text;
    if (MiscUtils::readStreamData(in, text) == MiscUtils::READ_FAILED)
        throw GenericException(L"The variables could not be read from the stream");
    checkEndTags(text);
    std::istringstream stream(std::move(text));
    try {
        GuardedXmlIArchive archive(stream);
        int count = 0;
        archive >> boost::serialization::make_nvp(TAG_VAR_COUNT.text, count);
        for (int i = 0; i < count; ++i) {
            ArchivedVariable* variable = nullptr;
            archive >> boost::serialization::make_nvp(TAG_VAR.text, variable);
            // A null pointer is skipped; a reference to an earlier object repeats its record.
            const auto found = reading.loaded.find(variable);
            if (found != reading.loaded.end())
                onRecord(found->second);
        }
        archive.finish();
    } catch (const std::exception& error) { // archive_exception and anything the parser lets out
        throw GenericException(fromUtf8(error.what()));
    }
}

} // namespace ostrel
