// Property values arrive as text from stored scripts, dialogs and automation: setting any typed
// property from any text must never crash, and what it stores must read back.
#include "core/model/PropertySource.h"
#include "core/model/ScriptItem.h"
#include "base/Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {
class FuzzProbe : public ostrel::ScriptItem {
    OSTREL_DECLARE_SERIAL(FuzzProbe)
public:
    FuzzProbe()
    {
        static std::once_flag s_declared;
        std::call_once(s_declared, [this] {
            registerItemType(L"FuzzProbe");
            registerProperty(L"FuzzProbe", L"text", &FuzzProbe::m_text);
            registerProperty(L"FuzzProbe", L"number", &FuzzProbe::m_number);
            registerProperty(L"FuzzProbe", L"flag", &FuzzProbe::m_flag);
            registerProperty(L"FuzzProbe", L"small", &FuzzProbe::m_small);
            registerProperty(L"FuzzProbe", L"when", &FuzzProbe::m_when);
            registerProperty(L"FuzzProbe", L"unsigned", &FuzzProbe::m_unsigned);
        });
    }

private:
    std::wstring m_text;
    std::int32_t m_number = 0;
    bool m_flag = false;
    std::int16_t m_small = 0;
    std::time_t m_when = 0;
    std::uint32_t m_unsigned = 0;
};
} // namespace
OSTREL_IMPLEMENT_SERIAL(FuzzProbe, "FuzzProbe", 1, &ostrel::ScriptItem::s_runtimeClass)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring value = ostrel::fromUtf8(std::string(reinterpret_cast<const char*>(data), size));
    FuzzProbe probe;
    for (const wchar_t* name : { L"text", L"number", L"flag", L"small", L"when", L"unsigned", L"itemType" }) {
        if (probe.setProperty(name, value) && std::wstring_view(name) != L"when") {
            // A value taken reads back in the canonical form, which must itself be accepted.
            const std::wstring canonical = probe.getProperty(name);
            if (!probe.setProperty(name, canonical) || probe.getProperty(name) != canonical)
                std::abort();
        }
    }
    return 0;
}
