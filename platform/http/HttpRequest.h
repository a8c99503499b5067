#pragma once
// What HttpClient sends. Bodies are bytes built by the caller (see Forms.h for form encodings).

#include "platform/http/Headers.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>

namespace ostrel::http {

// A user name and password that answer one authentication challenge (Basic, Digest or NTLM,
// whichever the server offers), sent only to the host of the request's URL, not to hosts it
// redirects to. AnswerChallenge waits for the server to ask (one more round trip); SendBasic
// sends them as Basic with the request itself, for a protection space known to want them.
struct Credentials {
    enum class Use { AnswerChallenge, SendBasic };
    std::string user;
    std::string password;
    Use use = Use::AnswerChallenge;
};

enum class Redirects { DontFollow, Follow };

// Server certificate checks over https. IgnoreNameAndDate still wants a certificate from a trusted
// issuer but takes one made out for another host or outside its validity dates (test systems);
// whoever holds such a certificate can then read the exchange, so it is never the default.
enum class CertificateCheck { Full, IgnoreNameAndDate };

struct HttpRequest {
    std::string method = "GET"; // GET, HEAD, POST or any other verb (sent as given)
    std::string url; // http or https only
    // Sent in this order after the ones curl adds (Host, Accept) and the client's User-Agent and
    // Accept-Encoding; a header of the same name as one of those replaces it. A header with an
    // empty value is sent empty.
    Headers headers;
    std::string body; // sent for any method but GET and HEAD when not empty; POST sends it even empty
    std::chrono::milliseconds timeout { 0 }; // whole exchange; 0: none
    Redirects redirects = Redirects::DontFollow;
    int maxRedirects = 20; // with Redirects::Follow; one more is a transport failure
    std::size_t maxBodyBytes = 0; // keep at most this many body bytes, then stop reading; 0: no limit
    // Sent as Accept-Encoding ("" lists every encoding the library can undo), and a body encoded
    // accordingly is decoded before it is returned. None: no such header, the body as received.
    std::optional<std::string> acceptEncoding;
    std::optional<Credentials> serverCredentials; // answers a 401
    std::optional<Credentials> proxyCredentials; // answers a 407
    CertificateCheck certificateCheck = CertificateCheck::Full;
    // A stop requested here ends the exchange with a transport failure: at once in a transfer loop,
    // within about a second otherwise (curl looks at it while it waits); a token that cannot stop
    // costs nothing.
    std::stop_token stop;
};

} // namespace ostrel::http
