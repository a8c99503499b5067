#pragma once
// The numbers that go with a views update: what changed, so that each view redraws only its part.
// Shared by the document, the engine states, the main frame and the views.

namespace ostrel::hints {

inline constexpr long GENERAL_REFRESH = 0;
inline constexpr long ITEM_ADDED = 4;
inline constexpr long PLAY_POSITION_SET = 5;
inline constexpr long RECORDED_XHR_DONE = 6;
inline constexpr long PLACEHOLDERS_REMOVED = 8;
inline constexpr long VARIABLE_VALUE_SET = 9;
inline constexpr long RECORDING_SWITCHED = 10;
inline constexpr long VARIABLES_CHANGED = 11;
inline constexpr long PLAY_STOPPED_BY_STATE = 12;
inline constexpr long ITEM_PLAYED = 13;
inline constexpr long NEXT_ITEM_STARTED = 14;
inline constexpr long ANNOTATIONS_SWITCHED = 15;
inline constexpr long FORCE_BROWSE_COMPLETION = 16;
inline constexpr long TREE_SELECTION_CHANGED = 18;
inline constexpr long SELECTION_CLEARED = 19;
inline constexpr long PAGE_CHANGED = 20;
inline constexpr long STARTUP_DOCUMENT_OPENED = 21;
inline constexpr long STYLESHEETS_RELOADED = 22;
inline constexpr long DOCUMENT_OPENED = 23;
inline constexpr long PLAY_STOPPED = 24;
inline constexpr long DOCUMENT_RESET = 25;
inline constexpr long PREFERENCES_CHANGED = 26;
inline constexpr long RESPONSES_CLEARED = 27;
inline constexpr long LOAD_TEST_CHANGED = 29;
inline constexpr long DOCUMENTATION_EDITED = 30;
inline constexpr long APPLICATION_DEACTIVATED = 33;

} // namespace ostrel::hints
