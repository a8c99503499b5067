#pragma once
// What the script tree's handlers ask of the program, answered from the program's document: the
// items marked for comparison, the quit flag, the current step, the responses, the modified flag
// and the source monitors; the window-text colour from the palette. Interface thread only.

#include "app/tree/DocumentCommandHost.h"
#include "app/tree/HandlerHost.h"

#include <functional>

namespace ostrel {

class COstrelDoc;

class DocumentTreeHost : public HandlerHost, public DocumentCommandHost {
public:
    // The document must outlive the host.
    explicit DocumentTreeHost(COstrelDoc& document);

    [[nodiscard]] bool isSelected(long itemId) const override;
    [[nodiscard]] std::vector<long> getSelectedItemIds() const override;
    [[nodiscard]] bool getAnnotationsEnabled() const override { return m_annotations; }
    [[nodiscard]] bool isQuitting() const override;
    [[nodiscard]] Colour getWindowTextColour() const override;
    [[nodiscard]] bool isSourceMonitored(long itemId) const override;
    [[nodiscard]] long getCurrentStepId() const override;
    // Logged as an error and shown to the user.
    void reportBug(const std::wstring& message) override;
    void setDocumentModified() override;
    void removeResponses(ScriptItem& item) override;
    void beep() override;
    void setPlayScope(long itemId) override;
    // Through the editor the window sets (nothing until it is there).
    void editSource(Playable& item, const std::wstring& url) override
    {
        if (m_sourceEditor)
            m_sourceEditor(item, url);
    }
    void setSourceEditor(std::function<void(Playable&, const std::wstring&)> editor)
    {
        m_sourceEditor = std::move(editor);
    }
    // The document's source monitors.
    [[nodiscard]] std::wstring findSourceFile(Playable& item, const std::wstring& url) override;
    void monitorSource(Playable& item, const std::wstring& location, FindSource find) override;
    void stopMonitoringSource(long itemId) override;
    // COstrelDoc::linkVariableToScript.
    void linkVariableToScript(const std::wstring& name) override;
    // formcapture::recapture.
    void recaptureForm(FormPopulator& populator, KeepValues keep, Undo::Chained chained) override;
    // Through Qt WebEngine's own asynchronous call for the program's browser views; a browser
    // without a view (an off-screen engine) is asked through its script capability.
    void evaluateLater(Browser& browser, const std::wstring& expression,
        std::function<void(std::optional<std::wstring>)> done) override;

    // From the provider the window sets (none until it is there).
    [[nodiscard]] BrowserOverlay* getOverlay(Browser& browser) override
    {
        return m_overlays ? m_overlays(browser) : nullptr;
    }
    void setOverlayProvider(std::function<BrowserOverlay*(Browser&)> overlays) { m_overlays = std::move(overlays); }

    void setAnnotationsEnabled(bool enabled) { m_annotations = enabled; }
    // The item property sheets (none until the window that shows them is there).
    [[nodiscard]] PropertySheetHost* getSheetHost() const override { return m_sheets; }
    void setSheetHost(PropertySheetHost* sheets) { m_sheets = sheets; }
    // The Save as Tool dialog and questions (none until the window that shows them is there).
    [[nodiscard]] SaveToolHost* getSaveToolHost() const override { return m_saveTool; }
    void setSaveToolHost(SaveToolHost* saveTool) { m_saveTool = saveTool; }
    // The editor, viewer and diff program of recorded responses (none until the windows are there).
    [[nodiscard]] ResponseViewHost* getResponseViewHost() const override { return m_responseView; }
    void setResponseViewHost(ResponseViewHost* responseView) { m_responseView = responseView; }

private:
    COstrelDoc& m_document;
    bool m_annotations = true;
    PropertySheetHost* m_sheets = nullptr; // not owned
    SaveToolHost* m_saveTool = nullptr; // not owned
    ResponseViewHost* m_responseView = nullptr; // not owned
    std::function<void(Playable&, const std::wstring&)> m_sourceEditor;
    std::function<BrowserOverlay*(Browser&)> m_overlays;
};

} // namespace ostrel
