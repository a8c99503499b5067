#include "core/browser/MultipartRebuild.h"
#include "core/browser/PageCapability.h"

#include "core/browser/BrowseContext.h"
#include "core/browser/Browser.h"
#include "core/browser/FormSearch.h"
#include "core/browser/RequestUtils.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"
#include "base/Text.h"

#include <boost/algorithm/string/predicate.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace ostrel {

namespace {

constexpr std::wstring_view NO_NEW_LINE = L"Error parsing headers:  file upload header has no new line preceding it.";
constexpr std::wstring_view NO_NAME = L"Error parsing headers:  file upload header does not have a name attribute";
constexpr std::wstring_view BAD_NAME
    = L"Error parsing headers:  file upload header does not have a valid name attribute";
constexpr std::wstring_view NO_FORM
    = L"Cannot find form submitted for file upload (no form with element name %s found)";
constexpr std::wstring_view NO_BOUNDARY = L"Cannot rebuild the file upload body: the request names no boundary";
constexpr std::wstring_view GENERATED = L"Generated %d bytes of post data to replace IE's";
constexpr std::wstring_view BLANK_FILE = L"File upload has blank file name";
constexpr std::wstring_view UNREADABLE = L"Could not read file [%s] for upload.  Recording blank content.";
constexpr std::wstring_view NOT_CHOSEN
    = L"File [%s] of upload field %s was not chosen by the user while recording.  Recording blank content.";
constexpr std::wstring_view NO_ENTRIES = L"Unable to read the fields of the submitted form";

// The form's entry list as the browser builds it for a submission (FormData runs the same
// algorithm, formdata event included): [name, value] for strings, [name, null, file name, type]
// for files; with the charset the browser sends the form in: the first label of its accept-charset
// (split at spaces and commas only, as Chromium splits it) that names an encoding the browser
// knows, else its document's; UTF-16 and the labels of the "replacement" encoding, which has no
// encoder, are sent as UTF-8. The button that submitted the form, as the submitter hook
// remembered it, adds its entries where it stands in the form: FormData here takes no submitter,
// so stand-in hidden inputs carry them for the moment of the read.
constexpr std::wstring_view ENTRIES_FUNCTION = LR"js((f) => {
  const find = window[Symbol.for('ostrel.submission')];
  const submission = typeof find === 'function' ? find(f) : null;
  const added = [];
  if (submission) {
    const button = submission.submitter;
    const entries = [];
    if (button instanceof HTMLInputElement && button.type === 'image') {
      const prefix = button.name ? button.name + '.' : '';
      entries.push([prefix + 'x', String(submission.x)], [prefix + 'y', String(submission.y)]);
    } else if (button.name) {
      const defaultLabel = button instanceof HTMLInputElement && !button.hasAttribute('value');
      entries.push([button.name, defaultLabel ? 'Submit' : button.value]);
    }
    for (const [name, value] of entries) {
      const input = document.createElement('input');
      input.type = 'hidden';
      input.name = name;
      input.value = value;
      if (button.hasAttribute('form')) input.setAttribute('form', button.getAttribute('form'));
      button.before(input);
      added.push(input);
    }
  }
  try {
    const rows = [];
    for (const [name, value] of new FormData(f))
      rows.push(typeof value === 'string' ? [name, value] : [name, null, value.name, value.type]);
    const replacement = ['csiso2022kr', 'hz-gb-2312', 'iso-2022-cn', 'iso-2022-cn-ext', 'iso-2022-kr', 'replacement'];
    let charset = f.ownerDocument.characterSet;
    for (const label of f.acceptCharset.split(/[ ,]+/)) {
      if (!label) continue;
      if (replacement.includes(label.trim().toLowerCase())) { charset = 'UTF-8'; break; }
      try { charset = new TextDecoder(label).encoding; break; } catch (e) { }
    }
    return { charset: /^utf-16/i.test(charset) ? 'UTF-8' : charset, rows };
  } finally {
    for (const input of added) input.remove();
  }
})js";

// Remembers, per form, the button of its last submission that went ahead (a submit event nobody
// cancelled) and, for an image button, the point clicked in it; a script's form.submit(), which
// sends no button, forgets it. Trusted clicks carry a position; a click by script or keyboard
// activates an image button at (0, 0), as the browser counts it.
constexpr std::wstring_view SUBMITTER_HOOK = LR"js((() => {
  const key = Symbol.for('ostrel.submission');
  if (window[key]) return;
  const submissions = new WeakMap();
  let clicked = null;
  addEventListener('click', (event) => {
    const target = event.target;
    if (!(target instanceof HTMLInputElement) || target.type !== 'image') return;
    const positioned = event.isTrusted && event.detail > 0;
    clicked = { target, x: positioned ? Math.trunc(event.offsetX) : 0, y: positioned ? Math.trunc(event.offsetY) : 0 };
  }, true);
  addEventListener('submit', (event) => {
    const submitter = event.submitter;
    const point = submitter && clicked && clicked.target === submitter ? clicked : { x: 0, y: 0 };
    submissions.set(event.target, { event, submitter, x: point.x, y: point.y });
    clicked = null;
  }, true);
  const submit = HTMLFormElement.prototype.submit;
  HTMLFormElement.prototype.submit = function () {
    submissions.delete(this);
    return submit.call(this);
  };
  Object.defineProperty(window, key, { value: (form) => {
    const last = submissions.get(form);
    return last && last.submitter && !last.event.defaultPrevented ? last : null;
  } });
})())js";

// Lone CR and lone LF become CR LF, as the multipart encoding sends names and values.
std::string crlf(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

// UTF-8 text from the page as the bytes the browser sends in a document of the charset.
std::string inCharset(const std::string& text, const std::wstring& charset)
{
    if (boost::algorithm::iequals(charset, L"UTF-8"))
        return text;
    std::optional<std::string> bytes = RequestUtils::encodeFormText(fromUtf8(text), charset);
    return bytes ? std::move(*bytes) : text;
}

// A quoted header parameter cannot hold a quote or a line break: the browser sends them escaped.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out + "\"";
}

std::string unquoted(std::string text)
{
    for (const auto& [escaped, plain] : { std::pair { "%22", "\"" }, { "%0D", "\r" }, { "%0A", "\n" } })
        for (std::size_t at = text.find(escaped); at != std::string::npos; at = text.find(escaped, at + 1))
            text.replace(at, 3, plain);
    return text;
}

// The file name of a path, without std::filesystem: its wide conversions follow the process
// locale and throw on a non-ASCII name under the C locale.
std::wstring baseName(const std::wstring& path)
{
    const std::size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::string fileBytes(const ChosenFiles& chosen, std::map<std::wstring, std::size_t>& used, const std::wstring& name,
    const std::wstring& fileName)
{
    log4cpp::Category& log = multipartRebuildLog();
    if (fileName.empty()) {
        logWarn(log, BLANK_FILE);
        return {};
    }
    const std::size_t slot = used[name]++;
    const auto paths = chosen.find(name);
    if (paths == chosen.end() || slot >= paths->second.size() || baseName(paths->second[slot]) != fileName) {
        logWarn(log, NOT_CHOSEN, fileName, name);
        return {};
    }
    std::string bytes;
    try {
        MiscUtils::readFile(paths->second[slot], bytes);
    } catch (const GenericException&) {
        logWarn(log, UNREADABLE, paths->second[slot]);
        return {};
    }
    return bytes;
}

// The value of the quoted parameter `key` ("name", "filename") of a part's header block; none
// when the block does not have it.
std::optional<std::string> parameterOf(std::string_view headers, std::string_view key)
{
    const std::string wanted = std::string(key) + "=\"";
    for (std::size_t at = headers.find(wanted); at != std::string_view::npos; at = headers.find(wanted, at + 1)) {
        // "name=" inside "filename=" is not the name.
        if (at > 0 && headers[at - 1] != ' ' && headers[at - 1] != ';')
            continue;
        const std::size_t begin = at + wanted.size();
        const std::size_t end = headers.find('"', begin);
        if (end == std::string_view::npos)
            return std::nullopt;
        return unquoted(std::string(headers.substr(begin, end - begin)));
    }
    return std::nullopt;
}

} // namespace

std::string fillChosenFileParts(std::string_view headers, std::string_view postData, const ChosenFiles& chosen)
{
    const std::string boundary = RequestUtils::parseBoundary(headers);
    if (boundary.empty())
        throw GenericException(std::wstring(NO_BOUNDARY));
    const std::string delimiter = "\r\n--" + boundary;
    std::string body;
    std::map<std::wstring, std::size_t> used;
    // Each part: its header block up to the blank line, then its content up to the next delimiter.
    std::size_t at = 0;
    while (at < postData.size()) {
        const std::size_t blank = postData.find("\r\n\r\n", at);
        const std::size_t next
            = blank == std::string_view::npos ? std::string_view::npos : postData.find(delimiter, blank + 4);
        if (next == std::string_view::npos)
            break;
        const std::string_view partHeaders = postData.substr(at, blank - at);
        const std::optional<std::string> fileName = parameterOf(partHeaders, "filename");
        const std::optional<std::string> name = parameterOf(partHeaders, "name");
        body.append(postData.substr(at, next - at));
        if (fileName && name && !fileName->empty()) {
            if (next == blank + 4)
                body += fileBytes(chosen, used, fromUtf8(*name), fromUtf8(*fileName));
            else
                ++used[fromUtf8(*name)]; // the browser sent its bytes: the next chosen file is the next part's
        }
        at = next + 2; // the delimiter's own line break belongs to the next part's start
        body += "\r\n";
    }
    body.append(postData.substr(std::min(at, postData.size())));
    return body;
}

const std::wstring& submitterHookScript()
{
    static const std::wstring script(SUBMITTER_HOOK);
    return script;
}

log4cpp::Category& multipartRebuildLog()
{
    static log4cpp::Category& log = logCategory("MultipartRebuild");
    return log;
}

std::wstring parseUploadFieldName(std::string_view postData)
{
    const std::size_t file = postData.find("filename=\"");
    const std::size_t lineStart = file == std::string_view::npos ? std::string_view::npos : postData.rfind('\n', file);
    if (lineStart == std::string_view::npos)
        throw GenericException(std::wstring(NO_NEW_LINE));
    constexpr std::string_view NAME = "name=\"";
    const std::size_t name = postData.find(NAME, lineStart);
    if (name == std::string_view::npos)
        throw GenericException(std::wstring(NO_NAME));
    const std::size_t begin = name + NAME.size();
    const std::size_t end = postData.find('"', begin);
    if (end == std::string_view::npos || end == begin)
        throw GenericException(std::wstring(BAD_NAME));
    return fromUtf8(unquoted(std::string(postData.substr(begin, end - begin))));
}

std::string buildMultipartBody(
    Browser& browser, const FormLocation& form, const std::string& boundary, const ChosenFiles& chosen)
{
    const std::wstring entries
        = L"(" + std::wstring(ENTRIES_FUNCTION) + L")(document.forms[" + std::to_wstring(form.position) + L"])";
    return multipartBodyOfEntries(
        browser.require<PageCapability>(BrowserCapability::Scripts).evaluate(form.frame, entries), boundary, chosen);
}

std::wstring_view formEntriesFunction() { return ENTRIES_FUNCTION; }

std::string multipartBodyOfEntries(std::string_view entriesJson, const std::string& boundary, const ChosenFiles& chosen)
{
    // {charset, rows} as the entries function reads them; a bare list of rows is UTF-8.
    const nlohmann::json read = nlohmann::json::parse(entriesJson, nullptr, false);
    const bool wrapped = read.is_object() && read.contains("rows");
    const nlohmann::json& rows = wrapped ? read["rows"] : read;
    if (!rows.is_array())
        throw GenericException(std::wstring(NO_ENTRIES));
    const std::wstring charset = wrapped && read.contains("charset") && read["charset"].is_string()
        ? fromUtf8(read["charset"].get<std::string>())
        : std::wstring(L"UTF-8");
    const auto encode = [&charset](const std::string& text) { return inCharset(text, charset); };
    std::string body;
    std::map<std::wstring, std::size_t> used;
    for (const nlohmann::json& row : rows) {
        if (!row.is_array() || row.size() < 2 || !row[0].is_string())
            continue;
        const std::string& name = row[0].get_ref<const std::string&>();
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quoted(encode(crlf(name)));
        if (row[1].is_string()) {
            body += "\r\n\r\n" + encode(crlf(row[1].get_ref<const std::string&>())) + "\r\n";
            continue;
        }
        const std::string fileName = row.size() > 2 && row[2].is_string() ? row[2].get<std::string>() : "";
        std::string type = row.size() > 3 && row[3].is_string() ? row[3].get<std::string>() : "";
        if (type.empty() || type.find_first_of("\r\n") != std::string::npos)
            type = "application/octet-stream";
        body += "; filename=" + quoted(encode(fileName)) + "\r\nContent-Type: " + type + "\r\n\r\n";
        body += fileBytes(chosen, used, fromUtf8(name), fromUtf8(fileName)) + "\r\n";
    }
    return body + "--" + boundary + "--\r\n";
}

std::string generateMultipartPostData(std::string_view headers, std::string_view postData,
    const std::shared_ptr<BrowseContext>& context, const ChosenFiles& chosen)
{
    const std::wstring fieldName = parseUploadFieldName(postData);
    const FormSearch search = FormSearch::byElement(fieldName);
    std::optional<FormLocation> form;
    Browser* browser = context ? context->getBrowser() : nullptr;
    if (browser)
        form = search.find(*browser);
    if (!form && context)
        if (const auto opener = context->getOpenerContext(); opener && opener->getBrowser()) {
            browser = opener->getBrowser();
            form = search.find(*browser);
        }
    if (!form || !browser)
        throw GenericException(NO_FORM, fieldName);
    const std::string boundary = RequestUtils::parseBoundary(headers);
    if (boundary.empty())
        throw GenericException(std::wstring(NO_BOUNDARY));
    std::string body = buildMultipartBody(*browser, *form, boundary, chosen);
    logInfo(multipartRebuildLog(), GENERATED, static_cast<int>(body.size()));
    return body;
}

} // namespace ostrel
