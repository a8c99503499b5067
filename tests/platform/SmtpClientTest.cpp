/*
 * Sends mails to small local servers and checks what arrives, and tests the message and address
 * types on their own. Most client tests build the same sample message, point the settings at a
 * sink and send. On success they read the mail back from the sink as JSON; on failure they expect
 * an SmtpError and, where a sink is used, that it holds no mail. The error's kind tells a failed
 * connection from a missed deadline.
 */
#include "platform/smtp/MailMessage.h"
#include "platform/smtp/SmtpClient.h"
#include "platform/smtp/SmtpError.h"
#include "platform/smtp/SmtpServerAddress.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/SmtpSink.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace ostrel;
using namespace ostrel::smtp;
using ostrel::test::SmtpSink;

namespace {

// The message most tests send. It has two To recipients and one each for Cc and Bcc, non-ASCII
// text in a name, the subject and the body, and an attachment. The delivery test compares these
// values literally, so a change here has to be made there too.
MailMessage sampleMessage()
{
    MailMessage message;
    message.from = { "Ostrel Runner", "runner@example.test" };
    // EXPECT and not ASSERT, because a failed ASSERT returns without a value, which a function
    // with a result does not allow.
    EXPECT_TRUE(message.addMultipleRecipients("Zoë Tester <zoe@example.test>; plain@example.test", RecipientType::To));
    message.addRecipient({ "", "copy@example.test" }, RecipientType::Cc);
    message.addRecipient({ "", "hidden@example.test" }, RecipientType::Bcc);
    message.subject = "Résultats du test ✓";
    // A line starting with a dot would end the data early without stuffing.
    message.setBody("Première ligne\n.\n.hidden dot line\nlast line with = and ?x=1\n");
    message.addAttachment({ "times.csv", "times.csv", "text/csv", "Time,\"a\"\n12:00:00,120,\n" });
    return message;
}

// Settings for a sink on this machine. The port is the one the sink reports, and its own
// certificate is given as the trusted one, without which a TLS connection to it would be refused.
SmtpSettings settingsFor(const SmtpSink& sink)
{
    SmtpSettings settings;
    settings.host = "127.0.0.1";
    settings.port = sink.port();
    settings.caFile = sink.caFile();
    return settings;
}

} // namespace

TEST(MailMessage, SplitsRecipientListsOrRefusesAnOpenBracket)
{
    MailMessage message;
    // Both ';' and ',' separate recipients, blanks around them are cut, and the empty pieces after
    // ",," add nobody, so two remain.
    EXPECT_TRUE(message.addMultipleRecipients(" Ann <ann@x.test> ;bob@x.test,, ", RecipientType::To));
    ASSERT_EQ(message.getRecipients(RecipientType::To).size(), 2u);
    EXPECT_EQ(message.getRecipients(RecipientType::To)[0].regularFormat(), "Ann <ann@x.test>");
    EXPECT_EQ(message.getRecipients(RecipientType::To)[1].regularFormat(), "bob@x.test");
    // Dan's '<' is not closed, so the call returns false, but Carl was added before that. A caller
    // that gets false must not take the list to be unchanged.
    EXPECT_FALSE(message.addMultipleRecipients("carl@x.test; Dan <dan@x.test", RecipientType::Cc));
    EXPECT_EQ(message.getRecipients(RecipientType::Cc).size(), 1u); // the part before the fault stays
}

// A header ends at a line break, so a break inside a value would make the rest of it a header of
// its own, such as a further Bcc. Rendering throws for these values, and it does so for a lone LF
// as well as for CR LF.
TEST(MailMessage, RefusesLineBreaksInEveryHeaderValue)
{
    struct Case {
        const char* what;
        void (*spoil)(MailMessage&);
    };
    const Case cases[] = {
        { "subject", [](MailMessage& m) { m.subject = "Report\r\nBcc: victim@example.test"; } },
        { "subject LF", [](MailMessage& m) { m.subject = "Report\nX-Evil: 1"; } },
        { "recipient",
            [](MailMessage& m) {
                m.addRecipient({ "", "a@x.test\r\nBcc: b@x.test" }, RecipientType::To);
            } },
        { "recipient name",
            [](MailMessage& m) {
                m.addRecipient({ "A\nB", "a@x.test" }, RecipientType::Cc);
            } },
        { "sender", [](MailMessage& m) { m.from.name = "Runner\r\nReply-To: x@evil.test"; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new message for each case, so that just one value is spoiled at a time and the
        // exception can be traced to it.
        MailMessage message = sampleMessage();
        c.spoil(message);
        EXPECT_THROW((void)message.render(0), SmtpError);
    }
}

TEST(MailMessage, DateCarriesTheLocalOffsetWithEnglishNames)
{
    const ostrel::test::ScopedTimeZone zone("Asia/Kolkata");
    // Time 0 is midnight UTC. Five and a half hours ahead that is 05:30 on the same day; three and
    // a half hours behind, in the second zone, it is 20:30 on the day before, so the weekday,
    // month and year change too. Both offsets have half hours, which a whole-hour calculation
    // would get wrong.
    EXPECT_EQ(MailMessage::formatDate(0), "Thu, 01 Jan 1970 05:30:00 +0530");
    const ostrel::test::ScopedTimeZone west("America/St_Johns");
    EXPECT_EQ(MailMessage::formatDate(0), "Wed, 31 Dec 1969 20:30:00 -0330");
}

TEST(SmtpClient, DeliversRecipientsTextAndAttachmentIntactOverPlainSmtp)
{
    const SmtpSink sink;
    SmtpClient(settingsFor(sink)).send(sampleMessage());

    const nlohmann::json mail = sink.mail(1);
    EXPECT_EQ(mail["mail_from"], "runner@example.test");
    // The envelope names all four recipients, To, then Cc, then Bcc. The hidden one gets the mail
    // this way, while the check on the header names makes sure that no Bcc header gives the
    // address away.
    EXPECT_EQ(mail["rcpt_tos"],
        (nlohmann::json { "zoe@example.test", "plain@example.test", "copy@example.test", "hidden@example.test" }));
    EXPECT_FALSE(mail["tls"].get<bool>());
    EXPECT_EQ(mail["subject"], "Résultats du test ✓");
    // The header is built anew from the parsed recipients: the ';' of the input has become a
    // comma.
    EXPECT_EQ(mail["to"], "Zoë Tester <zoe@example.test>, plain@example.test");
    EXPECT_EQ(mail["cc"], "copy@example.test");
    for (const auto& name : mail["header_names"])
        EXPECT_NE(name, "Bcc");

    const nlohmann::json& message = mail["message"];
    EXPECT_EQ(message["content_type"], "multipart/mixed");
    EXPECT_TRUE(message["defects"].empty());
    ASSERT_EQ(message["parts"].size(), 2u);
    const nlohmann::json& body = message["parts"][0];
    EXPECT_EQ(body["content_type"], "text/plain");
    EXPECT_EQ(body["charset"], "utf-8");
    EXPECT_NE(body["transfer_encoding"], "quoted-printable");
    // The lone dot and the line that starts with one arrive as written. On the wire such lines get
    // a second dot, which the server takes off again.
    EXPECT_EQ(body["text"], "Première ligne\n.\n.hidden dot line\nlast line with = and ?x=1\n");
    const nlohmann::json& attachment = message["parts"][1];
    EXPECT_EQ(attachment["content_type"], "text/csv");
    EXPECT_EQ(attachment["filename"], "times.csv");
    EXPECT_EQ(attachment["text"], "Time,\"a\"\n12:00:00,120,\n");
}

TEST(SmtpClient, UsesStartTlsWhenOfferedAndLogsInOnlyOverTls)
{
    // The server's login is given as "user:password". Where delivered is false, the send has to
    // throw and the sink must stay empty.
    struct Case {
        const char* name;
        SmtpSink::Tls tls;
        std::string serverLogin;
        std::string user, password;
        bool delivered;
    };
    const Case cases[] = {
        { "offered, no login", SmtpSink::Tls::StartTls, "", "", "", true },
        { "offered, login", SmtpSink::Tls::StartTls, "mailer:s3cret", "mailer", "s3cret", true },
        { "offered, wrong password", SmtpSink::Tls::StartTls, "mailer:s3cret", "mailer", "guess", false },
        // A password never goes out in the clear: without TLS the client refuses to log in.
        { "not offered, login", SmtpSink::Tls::Off, "", "mailer", "s3cret", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new sink, so mail 1 and the count of 0 refer to this case alone.
        const SmtpSink sink(c.tls, c.serverLogin);
        SmtpSettings settings = settingsFor(sink);
        settings.user = c.user;
        settings.password = c.password;
        MailMessage message = sampleMessage();
        if (c.delivered) {
            SmtpClient(settings).send(message);
            const nlohmann::json mail = sink.mail(1);
            EXPECT_TRUE(mail["tls"].get<bool>());
            if (!c.user.empty()) {
                EXPECT_EQ(mail["login"], c.user);
            }
            EXPECT_EQ(mail["subject"], "Résultats du test ✓");
        } else {
            EXPECT_THROW(SmtpClient(settings).send(message), SmtpError);
            EXPECT_EQ(sink.count(), 0);
        }
    }
}

TEST(SmtpClient, RefusesAnUntrustedCertificate)
{
    const SmtpSink sink(SmtpSink::Tls::StartTls);
    SmtpSettings settings = settingsFor(sink);
    settings.caFile.clear(); // the sink's self-signed certificate is not in the system's store
    EXPECT_THROW(SmtpClient(settings).send(sampleMessage()), SmtpError);
    // The refusal comes before any mail is handed over, so the client does not fall back to
    // sending in the clear.
    EXPECT_EQ(sink.count(), 0);
}

TEST(SmtpServerAddress, ReadsHostAndPortOrRefusesWhatIsNoAddress)
{
    struct Case {
        const char* text;
        std::optional<SmtpServerAddress> expected;
    };
    const auto at = [](const char* host, int port) { return std::optional(SmtpServerAddress { host, port }); };
    // Ports run from 1 to 65535, so 65535 is read and both 0 and 65536 are refused. An address
    // with several colons and no brackets is taken as a host as a whole: in 2001:db8::25 the 25 is
    // part of the address, and the port is the default.
    const Case cases[] = {
        { "mail.example.test", at("mail.example.test", 587) }, // no port: the default given
        { "mail.example.test:2525", at("mail.example.test", 2525) },
        { " 127.0.0.1:25 ", at("127.0.0.1", 25) },
        { "[::1]:2525", at("::1", 2525) },
        { "[fe80::1]", at("fe80::1", 587) },
        { "::1", at("::1", 587) }, // a bare IPv6 address has no port
        { "2001:db8::25", at("2001:db8::25", 587) },
        { "relay_1.example.test:65535", at("relay_1.example.test", 65535) },
        { "", std::nullopt },
        { ":25", std::nullopt },
        { "[]:25", std::nullopt },
        { "host:", std::nullopt },
        { "host:0", std::nullopt },
        { "host:65536", std::nullopt },
        { "host:025x", std::nullopt },
        { "host:-1", std::nullopt },
        { "host: 25", std::nullopt },
        { "[::1]x", std::nullopt },
        { "[::1", std::nullopt },
        { "[host]:25", std::nullopt }, // brackets hold IPv6 addresses only
        { "user@host:25", std::nullopt }, // nothing that a URL reads as more than a host
        { "host/path", std::nullopt },
        { "host?x=1", std::nullopt },
        { "host#25", std::nullopt },
        { "ho st", std::nullopt },
        { "[::1%25eth0]:25", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<SmtpServerAddress> read = parseSmtpServerAddress(c.text, 587);
        // ASSERT ends the test when one side has a value and the other has none, so expected can
        // be read below whenever read is set.
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (read) {
            EXPECT_EQ(read->host, c.expected->host);
            EXPECT_EQ(read->port, c.expected->port);
        }
    }
}

TEST(SmtpClient, ConnectsToAnIpv6AddressInBrackets)
{
    // Nothing listens on this port of IPv6 loopback: the client fails to connect, not to read
    // the address (an unbracketed one makes a URL that names no port).
    MailMessage message = sampleMessage();
    SmtpSettings settings;
    settings.host = "::1";
    settings.port = 1;
    settings.timeoutMs = 2000;
    try {
        SmtpClient(settings).send(message);
        FAIL() << "sent to a closed port";
    } catch (const SmtpError& e) {
        EXPECT_EQ(e.getKind(), SmtpError::Kind::Transport);
        // The blank after the 1 belongs to the check: without it, port 1 would also match a longer
        // number such as 10.
        EXPECT_NE(e.getDetail().find("smtp://[::1]:1 "), std::string::npos) << e.getDetail();
        EXPECT_EQ(e.getDetail().find("URL"), std::string::npos) << e.getDetail();
    }
}

TEST(SmtpClient, GivesUpAtTheSendsDeadlineOnAServerThatHoldsItUp)
{
    // Each reply may take a minute, but the whole send only one and a half seconds: a greeting
    // that never ends and a server that stops reading the message both end at that deadline.
    for (const char* mode : { "trickle", "nodata" }) {
        SCOPED_TRACE(mode);
        ostrel::test::HttpFixtureServer server(ostrel::test::fixturesDir() / "servers" / "smtp_stall.py", { mode });
        SmtpSettings settings;
        settings.host = "127.0.0.1";
        settings.port = server.port();
        // With a minute for each reply and 1500 ms for the whole send, the deadline is the limit
        // that has to end it.
        settings.timeoutMs = 60000;
        settings.deadlineMs = 1500;
        const auto started = std::chrono::steady_clock::now();
        try {
            SmtpClient(settings).send(sampleMessage());
            // ADD_FAILURE notes the failure and goes on, so the second mode is still tried; FAIL
            // would leave the test.
            ADD_FAILURE() << "a stalled send succeeded";
        } catch (const SmtpError& e) {
            EXPECT_EQ(e.getKind(), SmtpError::Kind::Timeout);
            EXPECT_NE(e.getDetail().find("took longer than 1500 ms"), std::string::npos) << e.getDetail();
        }
        // Five seconds leave a slow machine room beyond the 1.5 second deadline, yet stay far
        // below the 60 seconds that a single reply may take.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    }
}
