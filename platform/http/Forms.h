#pragma once
// Request bodies for HTML forms: application/x-www-form-urlencoded and multipart/form-data.

#include <string>
#include <string_view>
#include <vector>

namespace ostrel::http {

struct FormField {
    std::string name;
    std::string value;
};

// One component as a form encodes it: letters, digits and "*-._" stay, space becomes "+",
// every other byte "%XX".
[[nodiscard]] std::string urlEncodeFormComponent(std::string_view text);
// "name=value&name=value", in the given order.
[[nodiscard]] std::string encodeUrlEncodedForm(const std::vector<FormField>& fields);

struct MultipartPart {
    std::string name;
    std::string data;
    std::string fileName; // empty: an ordinary field; otherwise a file upload
    std::string contentType; // empty: none for fields, "application/octet-stream" for files
};

struct MultipartBody {
    std::string contentType; // "multipart/form-data; boundary=..." for the Content-Type header
    std::string body;
};

// A boundary that does not occur in any part's data. Throws GenericException when a given
// boundary does occur in the data, or is empty or longer than 70 characters.
[[nodiscard]] MultipartBody encodeMultipart(const std::vector<MultipartPart>& parts, std::string boundary = {});

} // namespace ostrel::http
