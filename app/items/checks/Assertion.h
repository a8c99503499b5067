#pragma once
// The item with which a script verifies what it reached: a playable container of checks. Playing
// it asks each check of its subtree in order; at the first failure it may wait for the checks to
// pass, then records an AssertionFailure, counts it, alerts the tester (never while the engine is
// silent) and runs its failure jump action. With cascade on it re-checks after every later item
// of the same step, test or suite.

#include "core/engine/Playable.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ostrel {

class AssertionFailure;
class BrowseContext;
class CheckItem;
struct InlineContentCheck;

class Assertion : public Playable {
    OSTREL_DECLARE_SERIAL(Assertion)
public:
    static constexpr std::int32_t ALERT_ME = 0;
    static constexpr std::int32_t MARK_AS_FAILED = 1;
    static constexpr std::int32_t IGNORE_FAILURE = 2;
    static constexpr std::int32_t CHECK_ONCE = 0;
    static constexpr std::int32_t CASCADE = 1;
    static constexpr std::wstring_view ALERT_TEXT = L"Assertion failed:\n\r\n\r Condition: ";
    static constexpr std::wstring_view ALERT_QUESTION = L"\n\rSelect OK to continue playing or Cancel to stop";
    static constexpr std::wstring_view SHEET_TITLE = L"Assertion Failure - Press OK to continue, Cancel to Stop";

    Assertion();
    explicit Assertion(ScriptDocument* document);
    ~Assertion() override;

    [[nodiscard]] const std::int32_t& getViolationAction() const { return m_violationAction; }
    void setViolationAction(const std::int32_t& action) { m_violationAction = action; }
    [[nodiscard]] const std::int32_t& getCascadeBehaviour() const { return m_cascadeBehaviour; }
    void setCascadeBehaviour(const std::int32_t& behaviour) { m_cascadeBehaviour = behaviour; }
    [[nodiscard]] const bool& getChecked() const { return m_checked; }
    void setChecked(const bool& checked) { m_checked = checked; }
    [[nodiscard]] const bool& getCaptureScreenShot() const { return m_captureScreenShot; }
    void setCaptureScreenShot(const bool& capture) { m_captureScreenShot = capture; }
    // The assertion owns the action; setting another destroys the one it replaces.
    [[nodiscard]] JumpAction* getFailureAction() const { return m_failureAction.get(); }
    void setFailureAction(std::unique_ptr<JumpAction> action) { m_failureAction = std::move(action); }
    [[nodiscard]] const std::int32_t& getScalingPercent() const { return m_scalingPercent; }
    void setScalingPercent(const std::int32_t& percent) { m_scalingPercent = percent; }
    [[nodiscard]] const bool& getCaptureDuplicates() const { return m_captureDuplicates; }
    void setCaptureDuplicates(const bool& capture) { m_captureDuplicates = capture; }
    [[nodiscard]] const bool& getScroll() const { return m_scroll; }
    void setScroll(const bool& scroll) { m_scroll = scroll; }
    [[nodiscard]] const bool& getWaitToPass() const { return m_waitToPass; }
    void setWaitToPass(const bool& wait) { m_waitToPass = wait; }
    [[nodiscard]] const std::int32_t& getWaitSeconds() const { return m_waitSeconds; }
    void setWaitSeconds(const std::int32_t& seconds) { m_waitSeconds = seconds; }
    [[nodiscard]] bool isWaiting() const { return m_waiting; }
    [[nodiscard]] bool isPassed() const { return m_passed != 0; }

    bool isActive() override { return true; }
    // 1 after a failed evaluation, else 0.
    PlayStatus getStatus() override;
    // While waiting to pass: re-evaluates and finishes once the checks pass or the wait ran out.
    void tick() override;
    bool execute() override;
    // Re-checks after an item of the assertion's scope played (cascade only); the first item
    // outside the scope disconnects the assertion.
    virtual void afterItemPlay(Playable* item);
    // A new page: the next failure is recorded again (unless the assertion is waiting).
    void onNewBrowse(std::shared_ptr<BrowseContext> context);

    // True when finished with this evaluation; false while waiting for the checks or when the
    // tester cancelled the alert (play is then stopped).
    bool evaluate();
    // Back to "not evaluated": checked false, passed, no failure reported.
    void reset();

    // An item's summary is the sum of its children's; the assertion adds one handled failure
    // per failure record below it, so that the count survives every recomputation.
    void notifyModified(long id) override;
    void setModified(long id) override;

    // Played, Pattern and Type (both empty), Passed after the playable part.
    [[nodiscard]] std::wstring toXml() const override;

    static log4cpp::Category& log;

    // The assertion's settings and, for files before schema 8, the content check they carried
    // inline, in stored order.
    [[nodiscard]] static const PropertyTable<Assertion>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    // The data of the archive that is no property, each at its place in the table.
    void serializeInlineCheckStart(CXArchive& archive, const ArchivedFormat& archived);
    void serializeViolationAction(CXArchive& archive);
    void serializeCascadeBehaviour(CXArchive& archive);
    void serializeInlineRegex(CXArchive& archive, const ArchivedFormat& archived);
    void serializeFailureAction(CXArchive& archive);
    void serializeInlineRuntimeBody(CXArchive& archive, const ArchivedFormat& archived);
    void serializeInlineMessageBoxes(CXArchive& archive, const ArchivedFormat& archived);
    void adoptInlineCheck(CXArchive& archive, const ArchivedFormat& archived);
    // The first failing check's condition, or none when every check passed. A check that throws
    // fails with the error's text.
    [[nodiscard]] std::optional<std::wstring> runChecks();
    // Records, counts and alerts; false when the tester chose to stop.
    bool handleFailure(const std::wstring& condition);
    [[nodiscard]] bool alert(const std::wstring& condition, AssertionFailure* record);
    void runFailureAction();
    void setRecordStatus(ExecutionContext* record) const;
    void disconnectAll();

    std::int32_t m_violationAction = ALERT_ME;
    std::int32_t m_cascadeBehaviour = CHECK_ONCE;
    bool m_checked = false;
    bool m_captureScreenShot = false;
    std::unique_ptr<JumpAction> m_failureAction;
    boost::signals2::scoped_connection m_cascadeConnection;
    boost::signals2::scoped_connection m_browseConnection;
    std::int32_t m_waitSeconds = 0;
    bool m_waitToPass = false;
    bool m_waiting = false;
    bool m_scroll = false;
    bool m_captureDuplicates = false;
    std::int32_t m_passed = 1;
    std::int32_t m_scalingPercent = 100;
    bool m_failureReported = false;
    // Only while a file before schema 8 is archived: the values of its inline content check.
    std::unique_ptr<InlineContentCheck> m_inlineCheck;
};

} // namespace ostrel
