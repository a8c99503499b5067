/*
 * Fills a combo box with the names of a page's frames. The document overload only finds the active
 * browser and passes it on; a null browser, or a GenericException from the capability lookup or
 * the frame query, leaves the list empty and gives 0.
 */
#include "ui/toolkit/CFrameSelectComboBox.h"
#include "core/browser/PageCapability.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/browser/Browser.h"
#include "core/model/ScriptDocument.h"
#include "core/engine/PlayDocument.h"

#include <QStyle>

namespace ostrel {

namespace {

log4cpp::Category& cFrameSelectComboBoxLog = logCategory("CFrameSelectComboBox");

} // namespace

CFrameSelectComboBox::CFrameSelectComboBox(QWidget* parent)
    : QComboBox(parent)
{
}

int CFrameSelectComboBox::fill(Browser* browser)
{
    // Cleared before the early returns, so names from a previous page do not stay selectable when
    // the new one cannot be listed.
    clear();
    if (!browser)
        return 0;
    FrameTree frames;
    try {
        frames = browser->require<PageCapability>(BrowserCapability::Elements).getFrames();
    } catch (const GenericException& e) {
        // A page that went away while being asked lists no frames; the dialog stays usable.
        logWarn(cFrameSelectComboBoxLog, L"Unable to list the frames of the page: %s", e.getMessage());
        return 0;
    }
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const FrameInfo& frame : frames) {
        if (frame.parent.isNull())
            continue; // the top document is no frame
        addItem(icon, QString::fromStdWString(frame.name));
    }
    return count();
}

int CFrameSelectComboBox::fill(ScriptDocument& document) { return fill(playDocumentOf(document).getActiveBrowser()); }

} // namespace ostrel
