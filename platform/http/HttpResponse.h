#pragma once
// What HttpClient returns. Any status is an ordinary response, 4xx and 5xx included.

#include "platform/http/Headers.h"

#include <chrono>
#include <string>
#include <vector>

namespace ostrel::http {

// One followed redirect: the URL that answered, its status and the Location it gave.
struct RedirectHop {
    std::string url;
    int status = 0;
    std::string location;
};

// Measured from the start of the exchange (of the first request when redirects are followed).
struct Timing {
    std::chrono::microseconds total { 0 };
    std::chrono::microseconds connect { 0 }; // TCP connection established (0 when reused)
    std::chrono::microseconds firstByte { 0 }; // first byte of the final response arrived
};

struct HttpResponse {
    int status = 0;
    std::string reason; // "OK", "Not Found"; empty over HTTP/2
    Headers headers; // of the final response, in received order
    // Bytes as received: no charset conversion; content encodings are undone only when the request
    // accepted them (HttpRequest::acceptEncoding), and the headers stay the ones received.
    std::string body;
    bool bodyTruncated = false; // the body was cut at HttpRequest::maxBodyBytes
    std::string finalUrl; // the URL that gave this response
    std::vector<RedirectHop> redirects; // followed redirects, in order; empty when none
    Timing timing;

    [[nodiscard]] std::optional<std::string> header(std::string_view name) const { return findHeader(headers, name); }
};

} // namespace ostrel::http
