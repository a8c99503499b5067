#pragma once
// A loopback SMTP server (aiosmtpd) for tests that keeps what it receives; each received mail
// comes back as the record the server wrote: envelope, TLS, login, and the message as Python's
// email package parsed it.

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace ostrel::test {

class SmtpSink {
public:
    enum class Tls { Off, StartTls };
    // `login` "user:password" makes the server require it (and TLS before it); empty: no login.
    explicit SmtpSink(Tls tls = Tls::Off, const std::string& login = {});

    [[nodiscard]] int port() const { return m_server->port(); }
    // The certificate to trust for STARTTLS (empty without TLS).
    [[nodiscard]] std::string caFile() const;
    // The record of the n-th mail (from 1), waiting at most 10 s for it; throws when none came.
    [[nodiscard]] nlohmann::json mail(int n) const;
    // How many mails arrived so far.
    [[nodiscard]] int count() const;

private:
    TempDir m_folder;
    std::unique_ptr<HttpFixtureServer> m_server;
};

} // namespace ostrel::test
