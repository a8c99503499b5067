/*
 * Shows a page's message box modally and turns what the tester did into a PageDialogAnswer, whose
 * first value says whether it was accepted and whose second holds the prompt's text.
 */
#include "ui/shell/PageDialogPresenter.h"

#include "core/model/MiscUtils.h"

#include <QInputDialog>

namespace ostrel {

PageDialogAnswer PageDialogPresenter::present(QWidget* parent, const PageDialog& dialog)
{
    switch (dialog.kind) {
    case PageDialogKind::Alert:
        static_cast<void>(MiscUtils::showMessage(dialog.text, MessageStyle::OK | MessageStyle::ICON_WARNING));
        return { true, {} };
    case PageDialogKind::Confirm:
        return { MiscUtils::showMessage(dialog.text, MessageStyle::OK_CANCEL | MessageStyle::ICON_QUESTION) == IDOK,
            {} };
    case PageDialogKind::Prompt: {
        QInputDialog input(parent);
        input.setWindowTitle(QString::fromStdWString(dialog.origin));
        input.setLabelText(QString::fromStdWString(dialog.text));
        input.setTextValue(QString::fromStdWString(dialog.defaultValue));
        // A cancelled prompt answers false, which keeps it apart from OK on an empty field: that
        // answers true with empty text.
        if (input.exec() != QDialog::Accepted)
            return { false, {} };
        return { true, input.textValue().toStdWString() };
    }
    }
    // Reached only by a kind outside the three cases; it counts as declined.
    return { false, {} };
}

} // namespace ostrel
