// The charset table of RequestUtils: HTTP/HTML charset names to Windows code pages.
#include "core/browser/RequestUtils.h"

#include <cwctype>
#include <map>

namespace ostrel {
namespace {

// Translates a charset name into a Windows code page number, ignoring case. The pairs sit in a
// constant array, which the first lookup or count turns into a map keyed by lower-case name; later
// calls share that map and never change it. A lookup folds the requested name with the same
// function that folded the keys, so the two can meet whatever their spelling. No set-up call is
// needed, since either public method builds the map on demand.
struct CharsetEntry {
    // Must be a non-null, zero-terminated literal: the conversion to a string view on the way into
    // foldCase reads up to the terminator. Any mix of case will do, as "X-EBCDIC-Spain" becomes
    // the key "x-ebcdic-spain".
    const wchar_t* name;
    // 0 is a legitimate value here ("ansi" has it), although getCodePage also returns 0 for a name
    // it does not find.
    int codePage;
};

// Most names map to the Windows ANSI page of their script, whatever their own encoding (EBCDIC,
// Mac and DOS names included): that is what recorded scripts were played with. "utf-8",
// "iso-8859-1", "iso-8859-2" and "iso-8859-3" have pages of their own.
constexpr CharsetEntry CHARSETS[] = {
    { L"ASMO-708", 1256 },
    { L"DOS-720", 1256 },
    { L"iso-8859-6", 1256 },
    { L"x-mac-arabic", 1256 },
    { L"windows-1256", 1256 },
    { L"x-EBCDIC-Arabic", 1256 },
    { L"ibm775", 1257 },
    { L"iso-8859-4", 1257 },
    { L"windows-1257", 1257 },
    { L"ibm852", 1250 },
    { L"x-mac-ce", 1250 },
    { L"windows-1250", 1250 },
    { L"CP870", 1250 },
    { L"EUC-CN", 936 },
    { L"gb2312", 936 },
    { L"hz-gb-2312", 936 },
    { L"x-mac-chinesesimp", 936 },
    { L"x-EBCDIC-SimplifiedChinese", 936 },
    { L"big5", 950 },
    { L"x-Chinese-CNS", 950 },
    { L"x-Chinese-Eten", 950 },
    { L"x-mac-chinesetrad", 950 },
    { L"x-EBCDIC-TraditionalChinese", 950 },
    { L"cp866", 1251 },
    { L"iso-8859-5", 1251 },
    { L"koi8-r", 1251 },
    { L"koi8-u", 1251 },
    { L"x-mac-cyrillic", 1251 },
    { L"windows-1251", 1251 },
    { L"x-EBCDIC-CyrillicRussian", 1251 },
    { L"x-EBCDIC-CyrillicSerbianBulgarian", 1251 },
    { L"x-Europa", 1252 },
    { L"x-IA5-German", 1252 },
    { L"x-EBCDIC-DenmarkNorway", 1252 },
    { L"x-ebcdic-denmarknorway-euro", 1252 },
    { L"x-EBCDIC-FinlandSweden", 1252 },
    { L"x-ebcdic-finlandsweden-euro", 1252 },
    { L"x-ebcdic-france-euro", 1252 },
    { L"x-EBCDIC-Germany", 1252 },
    { L"x-ebcdic-germany-euro", 1252 },
    { L"x-EBCDIC-Icelandic", 1252 },
    { L"x-ebcdic-icelandic-euro", 1252 },
    { L"x-ebcdic-international-euro", 1252 },
    { L"x-EBCDIC-Italy", 1252 },
    { L"x-ebcdic-italy-euro", 1252 },
    { L"X-EBCDIC-Spain", 1252 },
    { L"x-ebcdic-spain-euro", 1252 },
    { L"x-EBCDIC-UK", 1252 },
    { L"x-ebcdic-uk-euro", 1252 },
    { L"ebcdic-cp-us", 1252 },
    { L"x-ebcdic-cp-us-euro", 1252 },
    { L"ibm861", 1252 },
    { L"x-mac-icelandic", 1252 },
    { L"iso-8859-15", 1252 },
    { L"x-IA5-Norwegian", 1252 },
    { L"IBM437", 1252 },
    { L"x-IA5-Swedish", 1252 },
    { L"us-ascii", 1252 },
    { L"ibm850", 1252 },
    { L"x-IA5", 1252 },
    { L"macintosh", 1252 },
    { L"Windows-1252", 1252 },
    { L"ibm737", 1253 },
    { L"iso-8859-7", 1253 },
    { L"x-mac-greek", 1253 },
    { L"windows-1253", 1253 },
    { L"ibm869", 1253 },
    { L"x-EBCDIC-GreekModern", 1253 },
    { L"x-EBCDIC-Greek", 1253 },
    { L"DOS-862", 1255 },
    { L"iso-8859-8-i", 1255 },
    { L"iso-8859-8", 1255 },
    { L"x-mac-hebrew", 1255 },
    { L"windows-1255", 1255 },
    { L"x-EBCDIC-Hebrew", 1255 },
    { L"x-EBCDIC-JapaneseAndKana", 932 },
    { L"x-EBCDIC-JapaneseAndJapaneseLatin", 932 },
    { L"x-EBCDIC-JapaneseAndUSCanada", 932 },
    { L"x-EBCDIC-JapaneseKatakana", 932 },
    { L"euc-jp", 932 },
    { L"iso-2022-jp", 932 },
    { L"csISO2022JP", 932 },
    { L"x-mac-japanese", 932 },
    { L"shift_jis", 932 },
    { L"x-EBCDIC-KoreanAndKoreanExtended", 949 },
    { L"x-EBCDIC-KoreanExtended", 949 },
    { L"ks_c_5601-1987", 949 },
    { L"euc-kr", 949 },
    { L"iso-2022-kr", 949 },
    { L"x-mac-korean", 949 },
    { L"x-EBCDIC-Thai", 874 },
    { L"windows-874", 874 },
    { L"CP1026", 1254 },
    { L"x-EBCDIC-Turkish", 1254 },
    { L"ibm857", 1254 },
    { L"iso-8859-9", 1254 },
    { L"x-mac-turkish", 1254 },
    { L"windows-1254", 1254 },
    { L"x-iscii-de", 57002 },
    { L"x-iscii-be", 57003 },
    { L"x-iscii-ta", 57004 },
    { L"x-iscii-te", 57005 },
    { L"x-iscii-as", 57006 },
    { L"x-iscii-or", 57007 },
    { L"x-iscii-ka", 57008 },
    { L"x-iscii-ma", 57009 },
    { L"x-iscii-gu", 57010 },
    { L"x-iscii-pa", 57011 },
    { L"Johab", 1361 },
    { L"unicode", 1200 },
    { L"unicodeFFFE", 1200 },
    { L"utf-7", 1200 },
    { L"windows-1258", 1258 },
    { L"utf-8", 65001 },
    { L"iso-8859-1", 28591 },
    { L"iso-8859-2", 28592 },
    { L"iso-8859-3", 28593 },
    { L"ansi", 0 },
};

// Folds one character at a time, so the length stays the same and nothing is trimmed: a name with
// surrounding blanks or quotes keeps them and will not match a plain key. An empty name stays
// empty.
std::wstring foldCase(std::wstring_view name)
{
    // The view may point at a literal or at the caller's text, so the folding works on a copy of
    // its own.
    std::wstring folded(name);
    for (wchar_t& c : folded)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return folded;
}

// Charset names are case-insensitive in HTTP and HTML ("UTF-8" is the usual spelling), so the
// table is keyed by the lower-case name.
const std::map<std::wstring, int>& charsetTable()
{
    // A function-local static is initialised once, on first use, even when several threads arrive
    // together. Being const afterwards, it can be read by them without a lock.
    static const std::map<std::wstring, int> table = [] {
        std::map<std::wstring, int> built;
        // Assignment through the index operator lets a later entry replace an earlier one whose
        // name differs only in case, so the order of the array would decide between such
        // duplicates.
        for (const CharsetEntry& entry : CHARSETS)
            built[foldCase(entry.name)] = entry.codePage;
        return built;
    }();
    // The reference stays valid until static objects are destroyed at program exit.
    return table;
}

} // namespace

// For example, "KOI8-R" folds to "koi8-r" and gives 1251. An unknown or empty name gives 0, the
// same result as "ansi", so a caller cannot tell those cases apart by the number.
int RequestUtils::getCodePage(std::wstring_view charset)
{
    const auto& table = charsetTable();
    // The map's default ordering compares whole strings, so only a complete name matches, never a
    // prefix or an alias absent from the array.
    const auto found = table.find(foldCase(charset));
    return found == table.end() ? 0 : found->second;
}

// Counts distinct folded names, not array rows: two rows differing only in case would count as
// one.
std::size_t RequestUtils::getCharsetCount() { return charsetTable().size(); }

} // namespace ostrel
