#pragma once
// The nodes of a request's parameters and form parts.

#include "app/tree/ItemHandler.h"

#include <memory>

namespace ostrel {

class FormPartItem;
class Parameter;
class Variable;

class ParameterHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION { .menuId = itemmenus::PARAMETER, .pageId = 137, .image = 4 };
    ParameterHandler(HandlerFactory& factory, Parameter& parameter);
    // "name=value".
    void updateLabel() override;
    // Add as Variable, Add Linked Variable.
    bool onCommand(unsigned command) override;

    static constexpr unsigned COMMAND_ADD_AS_VARIABLE = 32796;
    static constexpr unsigned COMMAND_ADD_LINKED_VARIABLE = 32804;

private:
    // A variable named and valued after the parameter, as the user confirmed it; null on Cancel.
    [[nodiscard]] std::shared_ptr<Variable> createVariable(bool autoLink);

    Parameter& m_parameter;
};

class FormPartItemHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION { .menuId = itemmenus::FORM_PART, .pageId = 224, .image = 29 };
    FormPartItemHandler(HandlerFactory& factory, FormPartItem& part);
    // The field name (with "=<file>" for an upload), then the file or the content's size.
    void updateLabel() override;
    // "View...": the part's own page.
    bool onCommand(unsigned command) override;
    // A part dropped into a request that is not multipart makes it one (asking first when the
    // request sends POST parameters, which it then no longer sends).
    void afterDrop() override;

    static constexpr unsigned COMMAND_VIEW = 32846;
    static constexpr std::wstring_view MULTIPART_QUESTION
        = L"You have dropped a Multipart Form Item inside a non-Multipart request.\r\n\r\nThis request must be "
          L"converted to a Multipart request for it to send a Form Part.  This will cause any existing POST "
          L"parameters to\r\nbe ignored on playback.\r\n\r\nDo you want to contine?";
    static constexpr std::wstring_view MULTIPART_BOUNDARY = L"ostrelboundary000001";
    static constexpr std::wstring_view MULTIPART_CONTENT_TYPE
        = L"Content-Type: multipart/form-data; boundary=ostrelboundary000001";

private:
    FormPartItem& m_part;
};

} // namespace ostrel
