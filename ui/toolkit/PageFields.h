#pragma once
// Small helpers the property pages share for their fields. GUI thread only.

#include "ui/toolkit/CDlgItemResizer.h"

#include <QWidget>

#include <string_view>

class QLineEdit;

namespace ostrel {

// The refusal of a number outside [0, max] (formatted with max).
inline constexpr std::wstring_view NUMBER_RANGE_TEXT = L"Please enter an integer between 0 and %d.";

// Names the control after its dialog id (idcName), as tests and tool tips find it.
template <typename T> T* named(T* widget, int id)
{
    widget->setObjectName(idcName(id));
    return widget;
}

// A whole number in [0, max] typed in the edit; else shows the range message and answers false.
bool readWholeNumber(const QLineEdit& edit, unsigned max, unsigned& value);

} // namespace ostrel
