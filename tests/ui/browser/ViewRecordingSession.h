#pragma once
// The program's document recording from an embedded view of its own, driven as a tester drives
// it: trusted input (Qt's mouse and key events on the view's focus proxy), the document's tick
// and the engine's tick pumped between them.

#include "ui/browser/CBrowserView.h"
#include "ui/browser/ViewRecorder.h"
#include "app/shell/OstrelDoc.h"
#include "core/browser/BrowseContext.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "base/Text.h"
#include "tests/support/ChromiumTestSupport.h"
#include "tests/support/RecordedSiteSession.h"
#include "tests/support/TestTiming.h"
#include "tests/ui/browser/BrowserViewTestSupport.h"

#include <nlohmann/json.hpp>

#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

// The program's document recording from an embedded view of its own.
class ViewSession {
    static constexpr std::chrono::milliseconds PUMP_SLICE { 20 };

public:
    explicit ViewSession(bool navigationMode, PreferenceSource* preferences = nullptr)
        : doc(preferences)
        , m_navigationMode(navigationMode)
    {
        doc.setCurrentStep(static_cast<Step*>(doc.getRoot().addItem(std::make_unique<Step>(&doc, L"Step 1"))));
        view.resize(1000, 700);
        view.show();
        view.setDocument(&doc);
        doc.setPrimaryBrowser(&view);
        view.attach();
        view.setFileChooser([this](bool, const std::vector<std::wstring>&) {
            ++fileDialogs;
            return filesToChoose;
        });
        recorder = std::make_unique<ViewRecorder>(doc, view);
        if (!doc.getEngine().isRecording())
            doc.getEngine().getCurrentState().record();
    }
    ViewSession(const ViewSession&) = delete;
    ViewSession& operator=(const ViewSession&) = delete;
    ~ViewSession()
    {
        doc.getEngine().getCurrentState().stop();
        recorder.reset();
        doc.setPrimaryBrowser(nullptr);
    }

    bool pumpUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + PAGE_WAIT;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            processQtEvents(PUMP_SLICE);
            doc.tickSignal();
            doc.getEngine().tick();
        }
        return true;
    }
    // Waits until the browse in progress has been recorded (no placeholder left, the window the
    // tester works in quiet).
    void settle(std::size_t before)
    {
        EXPECT_TRUE(pumpUntil([&] {
            return step().getSubItems().size() > before && !hasPlaceholder()
                && page->getBrowseContext()->getState() == BrowseContext::NEW;
        })) << "nothing recorded after "
            << before << " items";
    }
    void open(const std::wstring& url)
    {
        const std::size_t before = step().getSubItems().size();
        doc.record().setRecordMode(false); // a typed address is always a request
        view.navigate({ url, {}, {}, {} });
        settle(before);
        doc.record().setRecordMode(m_navigationMode);
    }
    // The centre of the element in the view's coordinates.
    QPoint centreOf(const std::wstring& selector)
    {
        const nlohmann::json box = nlohmann::json::parse(page->evaluate({},
            L"(() => { const r = document.querySelector('" + selector
                + L"').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()"));
        return QPoint(static_cast<int>(box[0].get<double>()), static_cast<int>(box[1].get<double>()));
    }
    [[nodiscard]] QWidget* input() const { return page->webView()->focusProxy(); }
    // A press and release of the left button on the element, as the tester's mouse gives it.
    void press(const std::wstring& selector) { QTest::mouseClick(input(), Qt::LeftButton, {}, centreOf(selector)); }
    // The tester tabs to the field (no click: in navigation mode a click there is a passive
    // navigation of its own) and types.
    void type(const std::wstring& selector, const std::wstring& text)
    {
        static_cast<void>(page->evaluate({}, L"document.querySelector('" + selector + L"').focus()"));
        QTest::keyClicks(input(), QString::fromStdWString(text));
        ASSERT_TRUE(pumpUntil([&] {
            return nlohmann::json::parse(page->evaluate({}, L"document.querySelector('" + selector + L"').value"))
                == toUtf8(text);
        })) << "typing did not arrive";
    }
    // A click that loads a page, waited for until it is recorded.
    void click(const std::wstring& selector)
    {
        const std::size_t before = step().getSubItems().size();
        press(selector);
        settle(before);
    }
    [[nodiscard]] Step& step() { return *doc.play().getCurrentStep(); }
    [[nodiscard]] bool hasPlaceholder() { return hasRecordingPlaceholder(step()); }
    // The page's text; empty while a page is replaced (its script context goes with it).
    [[nodiscard]] std::wstring pageText()
    {
        try {
            return fromUtf8(nlohmann::json::parse(page->evaluate({}, L"document.body ? document.body.innerText : ''"))
                                .get<std::string>());
        } catch (const std::exception&) {
            return {};
        }
    }
    // The tester's hand moves to the window a page opened last (waited for until it shows).
    void moveToNewestPopup()
    {
        ASSERT_TRUE(pumpUntil([&] {
            const std::vector<CBrowserView*> popups = allPopups();
            return !popups.empty() && popups.back()->isAttached()
                && popups.back()->getBrowseContext()->getState() == BrowseContext::NEW;
        })) << "no new window";
        page = allPopups().back();
    }
    // The windows the pages opened, the view's first, in the order they opened.
    [[nodiscard]] std::vector<CBrowserView*> allPopups() const
    {
        std::vector<CBrowserView*> popups = view.getPopups();
        for (std::size_t i = 0; i < popups.size(); ++i)
            for (CBrowserView* opened : popups[i]->getPopups())
                popups.push_back(opened);
        return popups;
    }

    COstrelDoc doc;
    CBrowserView view;
    CBrowserView* page = &view; // the window the tester works in
    std::unique_ptr<ViewRecorder> recorder;
    std::vector<std::wstring> filesToChoose; // what the tester picks in the file dialog
    int fileDialogs = 0;

private:
    bool m_navigationMode;
};

} // namespace ostrel::test
