#pragma once
// The nodes of a request's parameters and form parts.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class FormPartItem;
class Parameter;

class ParameterHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION { .menuId = 155, .pageId = 137, .image = 4 };
    ParameterHandler(HandlerFactory& factory, Parameter& parameter);
    // "name=value".
    void updateLabel() override;

private:
    Parameter& m_parameter;
};

class FormPartItemHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION { .menuId = 401, .pageId = 224, .image = 29 };
    FormPartItemHandler(HandlerFactory& factory, FormPartItem& part);
    // The field name (with "=<file>" for an upload), then the file or the content's size.
    void updateLabel() override;

private:
    FormPartItem& m_part;
};

} // namespace ostrel
