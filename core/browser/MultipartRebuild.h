#pragma once
// Writes anew the multipart/form-data body of a submitted form that uploads a file: the body the
// browser reports to the recorder is cut short at the file, so the recorder rebuilds it from the
// form as it stands in the page. The rebuilt body holds what a browser submits for the form: the
// entries of the form's entry list (no disabled controls, no unticked boxes or unselected radio
// buttons, of the buttons only the one that submitted), strings with line breaks as CR LF in the
// charset of the form's document (UTF-8, or that page's code page with "&#N;" for what it lacks).
//
// A file part's bytes are read only from a path the user chose in the file dialog while
// recording (ChosenFiles); the page names files, it never names the paths read. A file part
// without such a path, or whose chosen file's name differs from the name the page holds, is sent
// empty after a warning.

#include "core/browser/FormPopulator.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;
class BrowseContext;

// The paths the user chose for the file inputs of the page, by input name, in the order chosen.
using ChosenFiles = std::map<std::wstring, std::vector<std::wstring>>;

// The script that lets the rebuild send what the browser sends for the button that submitted a
// form (its name and value; an image button's click point as name.x and name.y): run in every
// frame of a page being recorded before the page's own scripts (running it again does nothing),
// it remembers each form's last submitter. Without it a rebuilt body has no button entry, as
// when a script submits the form.
[[nodiscard]] const std::wstring& submitterHookScript();

// The name of the file input that the recorded (cut) body uploads: the name="..." of the part
// that carries the first filename="...". Throws GenericException ("Error parsing headers: ...")
// when the body has no such part.
[[nodiscard]] std::wstring parseUploadFieldName(std::string_view postData);

// The multipart body of the form at `form` with the boundary, closing delimiter included.
// Throws GenericException when the page cannot be read.
[[nodiscard]] std::string buildMultipartBody(
    Browser& browser, const FormLocation& form, const std::string& boundary, const ChosenFiles& chosen);

// The same from the form's entries as the page lists them (the JSON of formEntriesFunction called
// with the form): for a page hook that reads them as the form is submitted, before the page
// goes. Throws GenericException when the text is no list.
[[nodiscard]] std::string multipartBodyOfEntries(
    std::string_view entriesJson, const std::string& boundary, const ChosenFiles& chosen);
// JavaScript function text: the entry list of the form it is given, as a browser builds it for a
// submission: [name, value] for strings, [name, null, file name, type] for files.
[[nodiscard]] std::wstring_view formEntriesFunction();

// The whole rebuild for a recorded navigation: the upload field is read from the reported body,
// its form searched in the context's page and then in its opener's, the boundary taken from the
// recorded request headers. Throws GenericException when any of these fails (the caller then
// keeps the body as reported).
[[nodiscard]] std::string generateMultipartPostData(std::string_view headers, std::string_view postData,
    const std::shared_ptr<BrowseContext>& context, const ChosenFiles& chosen);

// The reported body with the bytes of the chosen files put into its file parts. Chromium reports
// an upload's body whole but for the files' bytes, so this needs no page: the recorder can use it
// after the page has gone. A file part that already holds bytes, or names no file, is kept as it
// is; one whose file was not chosen stays empty (as in buildMultipartBody, with its warning).
// Throws GenericException when the headers name no boundary.
[[nodiscard]] std::string fillChosenFileParts(
    std::string_view headers, std::string_view postData, const ChosenFiles& chosen);

log4cpp::Category& multipartRebuildLog();

} // namespace ostrel
