#pragma once
// The nodes of a request's parameters and form parts.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class FormPartItem;
class Parameter;

class ParameterHandler : public ItemHandler {
public:
    static constexpr int IMAGE = 4;
    static constexpr unsigned MENU_ID = 155;
    static constexpr int PAGE_ID = 137;
    ParameterHandler(HandlerFactory& factory, Parameter& parameter);
    [[nodiscard]] int getImageIndex() override { return IMAGE; }
    [[nodiscard]] unsigned getMenuId() override { return MENU_ID; }
    bool onCommand(unsigned /*command*/) override { return false; }
    [[nodiscard]] int createPropertiesPage() override { return PAGE_ID; }
    // "name=value".
    void updateLabel() override;

private:
    Parameter& m_parameter;
};

class FormPartItemHandler : public ItemHandler {
public:
    static constexpr int IMAGE = 29;
    static constexpr unsigned MENU_ID = 401;
    static constexpr int PAGE_ID = 224;
    FormPartItemHandler(HandlerFactory& factory, FormPartItem& part);
    [[nodiscard]] int getImageIndex() override { return IMAGE; }
    [[nodiscard]] unsigned getMenuId() override { return MENU_ID; }
    bool onCommand(unsigned /*command*/) override { return false; }
    [[nodiscard]] int createPropertiesPage() override { return PAGE_ID; }
    // The field name (with "=<file>" for an upload), then the file or the content's size.
    void updateLabel() override;

private:
    FormPartItem& m_part;
};

} // namespace ostrel
