/*
 * Runs smtp_sink.py on a temporary folder and reads the results back from there: mail n is the
 * file n.json, counted from 1.
 */
#include "tests/support/SmtpSink.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace ostrel::test {

SmtpSink::SmtpSink(Tls tls, const std::string& login)
{
    std::vector<std::string> arguments { m_folder.path().string() };
    if (tls == Tls::StartTls)
        arguments.emplace_back("--starttls");
    if (!login.empty()) {
        arguments.emplace_back("--auth");
        arguments.push_back(login);
    }
    m_server = std::make_unique<HttpFixtureServer>(fixturesDir() / "servers" / "smtp_sink.py", arguments);
}

std::string SmtpSink::caFile() const
{
    // The empty string tells the caller that the folder holds no ca.pem.
    const auto path = m_folder.file("ca.pem");
    return std::filesystem::exists(path) ? path.string() : std::string();
}

nlohmann::json SmtpSink::mail(int n) const
{
    const auto path = m_folder.file(std::to_string(n) + ".json");
    // Waits up to ten seconds, on the steady clock so that a change of system time cannot shorten
    // or stretch it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The server renames a complete record into place; polling the folder is the only signal.
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("no mail " + std::to_string(n) + " arrived");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nlohmann::json::parse(readFileBytes(path));
}

int SmtpSink::count() const
{
    int n = 0;
    // Stops at the first gap: 1.json, 2.json and 4.json give 2. It does not wait, so a mail still
    // under way is not counted; mail(n) waits for one.
    while (std::filesystem::exists(m_folder.file(std::to_string(n + 1) + ".json")))
        ++n;
    return n;
}

} // namespace ostrel::test
