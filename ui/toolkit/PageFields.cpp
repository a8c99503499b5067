/*
 * Checks a typed number and stores it only if it is valid; empty, negative or non-numeric text
 * gets the same message as a number above the maximum, and `value` stays unchanged.
 */
#include "ui/toolkit/PageFields.h"

#include "base/Text.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"

#include <QLineEdit>

namespace ostrel {

bool readWholeNumber(const QLineEdit& edit, unsigned max, unsigned& value)
{
    bool ok = false;
    const unsigned number = edit.text().trimmed().toUInt(&ok);
    if (!ok || number > max) {
        MiscUtils::showMessage(
            format(NUMBER_RANGE_TEXT, static_cast<int>(max)), MessageStyle::OK | MessageStyle::ICON_WARNING);
        return false;
    }
    value = number;
    return true;
}

} // namespace ostrel
