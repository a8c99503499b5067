#pragma once
// How a user message reaches the screen. The library only formats and decides; a program with a
// display installs a presenter (MiscUtils::setMessagePresenter), which keeps widgets out of the
// model. Style bits and answers keep their Windows values: scripts and callers compare them.

#include <string>

namespace ostrel {

// Buttons (low four bits of the style).
constexpr unsigned long MB_OK = 0x0;
constexpr unsigned long MB_OKCANCEL = 0x1;
constexpr unsigned long MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned long MB_YESNOCANCEL = 0x3;
constexpr unsigned long MB_YESNO = 0x4;
constexpr unsigned long MB_RETRYCANCEL = 0x5;
constexpr unsigned long MB_TYPEMASK = 0xF;
// Icons.
constexpr unsigned long MB_ICONERROR = 0x10;
constexpr unsigned long MB_ICONQUESTION = 0x20;
constexpr unsigned long MB_ICONWARNING = 0x30;
constexpr unsigned long MB_ICONINFORMATION = 0x40;
constexpr unsigned long MB_ICONMASK = 0xF0;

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
