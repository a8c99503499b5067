#pragma once
// Finds a text in the registered properties of a script's items, one find per call, and replaces
// it in the property found. Each call goes on from the item after the last find and wraps once to
// the start of the script; a number at the start of the text also finds the item with that id.
// Items the tester cannot change here are passed over: those inside a step inherited from a
// template and those whose content comes from an external source.
//
// No window: the search bar shows the item and the status text it answers. GUI thread only, as
// the document.

#include <boost/regex_fwd.hpp>

#include <set>
#include <string>

namespace ostrel {

class SaveHost;
class ScriptDocument;
class ScriptItem;

class ScriptSearch {
public:
    enum class Mode { Find, Replace };
    enum class Outcome {
        EmptyText, // nothing to search for
        Found, // a property holding the text (replaced in Replace mode)
        FoundById, // the item whose id the text starts with (nothing replaced)
        NotFound,
    };
    struct Query {
        std::wstring text;
        std::wstring replacement;
        // A regular expression (Perl syntax) a property's whole name must match.
        std::wstring mask = L".*";
    };
    struct Result {
        Outcome outcome = Outcome::NotFound;
        ScriptItem* item = nullptr;
        std::wstring property;
        std::wstring oldValue; // Replace: the value before and after
        std::wstring newValue;
        std::wstring status; // the status bar's text; empty for EmptyText
    };

    static constexpr std::wstring_view FOUND = L"Found";
    static constexpr std::wstring_view REPLACED = L"Replaced";
    static constexpr std::wstring_view FOUND_IN_PROPERTY = L"%s '%s' in Item %d, property '%s'";
    static constexpr std::wstring_view FOUND_ITEM = L"Found Item %d";
    static constexpr std::wstring_view NOT_FOUND = L"Search string '%s' not found.";

    // The document (and `saving`, its modified flag) must outlive the search.
    ScriptSearch(ScriptDocument& document, SaveHost& saving);

    // One step of the search. An invalid mask throws boost::regex_error and changes nothing.
    // A replacement pushes one undo record of the item and marks the document modified.
    Result run(const Query& query, Mode mode);

    // The id of the item the next search starts at; 0: the start of the script.
    [[nodiscard]] long getResumeItemId() const { return m_resumeItemId; }

private:
    Result runPass(const Query& query, const boost::wregex& mask, Mode mode, bool& resumed);

    ScriptDocument& m_document;
    SaveHost& m_saving;
    long m_resumeItemId = 0;
    // The item found last when it was the script's last item (m_resumeItemId is then 0): a
    // Replace after that find works on it rather than on the first match of the script.
    long m_foundLastId = 0;
    // The properties replaced in the item found last, passed over by the next Replace.
    struct Replaced {
        long itemId = 0;
        std::set<std::wstring> names;
    };
    Replaced m_replaced;
};

} // namespace ostrel
