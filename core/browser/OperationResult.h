#pragma once
// The outcome that a page script reports through the document's automation method "result" while
// a script command runs: the operation's name, a status (0 means success) and an output text.
// Shared through std::shared_ptr; used on the document's thread.

#include <cstdint>
#include <string>

namespace ostrel {

class OperationResult {
public:
    OperationResult(std::wstring operation, std::int32_t status, std::wstring output)
        : m_status(status)
        , m_output(std::move(output))
        , m_operation(std::move(operation))
    {
    }
    virtual ~OperationResult() = default;

    [[nodiscard]] const std::wstring& getOperation() const { return m_operation; }
    void setOperation(std::wstring operation) { m_operation = std::move(operation); }
    [[nodiscard]] const std::int32_t& getStatus() const { return m_status; }
    void setStatus(std::int32_t status) { m_status = status; }
    [[nodiscard]] const std::wstring& getOutput() const { return m_output; }
    void setOutput(std::wstring output) { m_output = std::move(output); }

private:
    std::int32_t m_status;
    std::wstring m_output;
    std::wstring m_operation;
};

} // namespace ostrel
