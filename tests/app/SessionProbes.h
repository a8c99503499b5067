#pragma once
// Items for load-test sessions. NavigationProbe stands in for the link-following navigation
// item: an item of the type "Navigation" whose value (its "reference") names it in the
// statistics; playing it loads its address through the document's primary browser and waits for
// that browse to complete. ScreenShotProbe stands in for the screenshot item: each play adds one
// capture (an assertion failure record here) after its container of responses. BrokenStep is a
// step whose play fails with an error.

#include "core/engine/Playable.h"
#include "core/engine/Step.h"

#include <string>

namespace ostrel {

class NavigationProbe : public Playable {
    OSTREL_DECLARE_SERIAL(NavigationProbe)
public:
    NavigationProbe();
    explicit NavigationProbe(ScriptDocument* document);

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    bool execute() override;
    // The browse it started is complete (the raw engine completes it before execute returns).
    void onNavigationComplete(std::shared_ptr<PlayedBrowse> context) override;
    [[nodiscard]] std::wstring getProperty(std::wstring_view name) const override;

    std::wstring reference;
    std::wstring url;

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void declareProperties();
};

class ScreenShotProbe : public Playable {
    OSTREL_DECLARE_SERIAL(ScreenShotProbe)
public:
    ScreenShotProbe();
    explicit ScreenShotProbe(ScriptDocument* document);

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    bool execute() override;

private:
    void declareProperties();
};

class BrokenStep : public Step {
    OSTREL_DECLARE_SERIAL(BrokenStep)
public:
    BrokenStep() = default;
    BrokenStep(ScriptDocument* document, const std::wstring& name)
        : Step(document, name)
    {
    }
    bool execute() override;
};

} // namespace ostrel
