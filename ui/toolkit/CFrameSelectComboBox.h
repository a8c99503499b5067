#pragma once
// A combo box listing the names of the frames of the page a browser shows (every frame below the
// top document, depth first in document order), for dialogs that name a target frame. GUI thread
// only; filling it asks the browser, which blocks briefly.

#include <QComboBox>

namespace ostrel {

class Browser;
class ScriptDocument;

class CFrameSelectComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CFrameSelectComboBox(QWidget* parent = nullptr);
    // Lists the frames of `browser`'s page; empty without a browser or page. Frames gone meanwhile
    // are left out. Returns the number listed.
    int fill(Browser* browser);
    // The same for the document's active browser.
    int fill(ScriptDocument& document);
};

} // namespace ostrel
