#pragma once
// The actions a tester attaches to a playable item for its errors and time-outs (and to an
// assertion for its failures). Each moves the engine's play position, marks enclosing steps
// finished so they do not repeat, or stops play. Scripts store them as object entries by class name
// (names kept exactly as files hold them, misspellings included) with no fields; RetryJumpAction
// is in its own header.
//
// Actions run on the thread of the document whose engine plays; nothing is locked.

#include "core/engine/JumpAction.h"

#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Playable;
class ScriptItem;
class Step;

// "Abort Current Test": finishes the steps inside the enclosing test and moves past the test.
class AbortTestJumpAction : public JumpAction {
    OSTREL_DECLARE_SERIAL(AbortTestJumpAction)
public:
    void jump(PlayDocument* document) override;
    [[nodiscard]] unsigned getDescriptionResourceId() const override { return 1010; }
    static log4cpp::Category& log;
};

// "Abort this Step": finishes the parent step and moves out of it.
class JumpUpOneAction : public JumpAction {
    OSTREL_DECLARE_SERIAL(JumpUpOneAction)
public:
    void jump(PlayDocument* document) override;
    [[nodiscard]] unsigned getDescriptionResourceId() const override { return 1011; }
    static log4cpp::Category& log;
};

// "Abort Hierarchy": finishes every enclosing step and moves to the next top-level item.
class JumpToTopAction : public JumpAction {
    OSTREL_DECLARE_SERIAL(JumpToTopAction)
public:
    void jump(PlayDocument* document) override;
    [[nodiscard]] unsigned getDescriptionResourceId() const override { return 1012; }
    static log4cpp::Category& log;
};

// "Stop playing.  Do not continue.": the document's stop.
class StopPlayingJumpAction : public JumpAction {
    OSTREL_DECLARE_SERIAL(StopPlayingJumpAction)
public:
    void jump(PlayDocument* document) override;
    [[nodiscard]] unsigned getDescriptionResourceId() const override { return 1014; }
};

// "Repeat the containing Step": back onto the enclosing step, whose first item plays next.
class RepeatContainigStepJumpAction : public JumpAction {
    OSTREL_DECLARE_SERIAL(RepeatContainigStepJumpAction)
public:
    void jump(PlayDocument* document) override;
    [[nodiscard]] unsigned getDescriptionResourceId() const override { return 1016; }
};

namespace JumpActions {
// The nearest ancestor of the item that is a Step, or null.
[[nodiscard]] Step* findEnclosingStep(const ScriptItem& item);
// The nearest ancestor of the item whose class is, or derives from, the test item class.
[[nodiscard]] ScriptItem* findEnclosingTest(const ScriptItem& item);
// The description text of a description id (1010 to 1016); empty for another id.
[[nodiscard]] std::wstring description(unsigned resourceId);
} // namespace JumpActions

} // namespace ostrel
