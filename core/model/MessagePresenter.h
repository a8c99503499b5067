#pragma once
// How a user message reaches the screen. The library only formats and decides; a program with a
// display installs a presenter (MiscUtils::setMessagePresenter), which keeps widgets out of the
// model. Style bits and answers keep their Windows values: scripts and callers compare them.

#include <string>

namespace ostrel {

// The style of a message: its buttons and its icon.
namespace MessageStyle {
// Buttons (low four bits of the style).
inline constexpr unsigned long OK = 0x0;
inline constexpr unsigned long OK_CANCEL = 0x1;
inline constexpr unsigned long ABORT_RETRY_IGNORE = 0x2;
inline constexpr unsigned long YES_NO_CANCEL = 0x3;
inline constexpr unsigned long YES_NO = 0x4;
inline constexpr unsigned long RETRY_CANCEL = 0x5;
inline constexpr unsigned long BUTTONS_MASK = 0xF;
// Icons.
inline constexpr unsigned long ICON_ERROR = 0x10;
inline constexpr unsigned long ICON_QUESTION = 0x20;
inline constexpr unsigned long ICON_WARNING = 0x30;
inline constexpr unsigned long ICON_INFORMATION = 0x40;
inline constexpr unsigned long ICON_MASK = 0xF0;
} // namespace MessageStyle

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows one message and returns the answer (IDOK ...). Called on any thread; an implementation
// that needs the GUI thread must get there itself and block the caller until answered.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    [[nodiscard]] virtual int show(const std::wstring& text, unsigned long style) = 0;
};

} // namespace ostrel
