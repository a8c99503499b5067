#pragma once
// The system's own failures: one exception class carrying a ready-made user-readable message,
// and a few subclasses that let a catcher tell expected failures apart.

#include "base/Text.h"

#include <exception>
#include <string>

namespace ostrel {

class GenericException : public std::exception {
public:
    GenericException() = default;
    explicit GenericException(std::wstring message);
    // Formats the message printf-style ("%s", "%d" ...); see ostrel::format.
    template <typename A1, typename... Rest>
    GenericException(std::wstring_view fmt, const A1& first, const Rest&... rest)
        : GenericException(format(fmt, first, rest...))
    {
    }
    GenericException(const GenericException&) = default;
    GenericException& operator=(const GenericException&) = default;
    ~GenericException() override;

    [[nodiscard]] const std::wstring& getMessage() const noexcept { return m_message; }
    // The message as UTF-8, for std::exception catchers and logs.
    [[nodiscard]] const char* what() const noexcept override;

private:
    std::wstring m_message;
    std::string m_utf8;
};

// A tool file does not have the expected tool form. The message is empty.
class InvalidToolypeException : public GenericException {
public:
    InvalidToolypeException() = default;
};

// A load-test worker cannot deliver its results to the results listener. The message is empty.
class ResultListenerUnavailableException : public GenericException {
public:
    ResultListenerUnavailableException() = default;
};

// A tool or template file cannot be opened; the path carries the information, the message is empty.
class MissingTemplateException : public GenericException {
public:
    explicit MissingTemplateException(std::wstring path)
        : m_path(std::move(path))
    {
    }
    [[nodiscard]] const std::wstring& getPath() const noexcept { return m_path; }

private:
    std::wstring m_path;
};

// A form field cannot be populated while a form is filled in.
class PopulationFailure : public GenericException {
public:
    using GenericException::GenericException;
};

} // namespace ostrel
