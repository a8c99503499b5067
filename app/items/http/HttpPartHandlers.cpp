/*
 * Gives a request's parameters and form parts their tree nodes and the commands that act on them.
 * A parameter can be turned into a variable: the user confirms it, the variable joins the
 * document, the parameter is tied to it, and then the views are updated. A form part dropped into
 * a request that is not multipart rewrites that request's Content-Type header and boundary. Labels
 * are stored text, rebuilt by updateLabel.
 */
#include "app/items/http/HttpPartHandlers.h"

#include "app/items/http/FormPartItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "core/archive/Secrets.h"
#include "base/Logging.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "base/Text.h"
#include "app/tree/HandlerRegistry.h"
#include "app/tree/ValueVariables.h"
#include "core/model/ScriptDocument.h"
#include "core/model/Variable.h"

#include <boost/algorithm/string/trim.hpp>

#include <regex>

namespace ostrel {

OSTREL_REGISTER_HANDLER(Parameter, ParameterHandler)
OSTREL_REGISTER_HANDLER(FormPartItem, FormPartItemHandler)

namespace {
constexpr std::wstring_view DISPOSITION = L"Content-Disposition: form-data;";
// Where the field name's text starts, counted from the start of the disposition phrase.
constexpr std::size_t NAME_OFFSET = 30;
} // namespace

ParameterHandler::ParameterHandler(HandlerFactory& factory, Parameter& parameter)
    : ItemHandler(factory, parameter, DESCRIPTION)
    , m_parameter(parameter)
{
    updateLabel();
}

void ParameterHandler::updateLabel()
{
    // shownValue gets the password flag so that the label of a password parameter shows the masked
    // text.
    m_label = format(L"%s=%s", m_parameter.getName(), shownValue(m_parameter.getValue(), m_parameter.isPassword()));
}

std::shared_ptr<Variable> ParameterHandler::createVariable(bool autoLink)
{
    ScriptDocument* document = getDocument();
    if (!document)
        return nullptr;
    return valuevariables::askForVariable(
        getHost(), *document, m_parameter.getName(), m_parameter.getValue(), autoLink);
}

bool ParameterHandler::onCommand(unsigned command)
{
    if (command != COMMAND_ADD_AS_VARIABLE && command != COMMAND_ADD_LINKED_VARIABLE)
        return ItemHandler::onCommand(command);
    const bool linked = command == COMMAND_ADD_LINKED_VARIABLE;
    const std::shared_ptr<Variable> variable = createVariable(linked);
    ScriptDocument* document = getDocument();
    // True means the command was handled: after a cancel nothing has changed, and the command must
    // not go on to the base class.
    if (!variable || !document)
        return true;
    if (linked) {
        valuevariables::addLinkedVariable(getHost(), *document, variable, m_parameter.getValue());
        if (m_parameter.getValue().empty())
            m_parameter.setValue(valuevariables::referenceTo(*variable));
    } else {
        document->addVariable(variable);
        static_cast<void>(m_parameter.linkTo(*variable));
    }
    m_parameter.setModified(m_parameter.getId());
    getHost().setDocumentModified();
    document->updateViews(linked ? valuevariables::HINT_LINKED : HINT_REFRESH, nullptr);
    return true;
}

FormPartItemHandler::FormPartItemHandler(HandlerFactory& factory, FormPartItem& part)
    : ItemHandler(factory, part, DESCRIPTION)
    , m_part(part)
{
    updateLabel();
}

bool FormPartItemHandler::onCommand(unsigned command)
{
    if (command != COMMAND_VIEW)
        return ItemHandler::onCommand(command);
    static_cast<void>(showProperties(nullptr, WithUndo::Yes));
    return true;
}

void FormPartItemHandler::afterDrop()
{
    // A parent that is no request, or one that is multipart already, is left alone, so an existing
    // boundary is kept.
    auto* request = dynamic_cast<Request*>(m_part.getParent());
    if (!request || request->isMultipart())
        return;
    // The question is asked only when there are POST parameters to be ignored; any answer but OK
    // leaves the request unchanged.
    if (request->hasPostParameters()
        && MiscUtils::showMessage(
               std::wstring(MULTIPART_QUESTION), MessageStyle::OK_CANCEL | MessageStyle::ICON_QUESTION)
            != IDOK) {
        logInfo(log, L"Ignoring multipart form item %d inside non-multipart request %d", getItemId(), request->getId());
        return;
    }
    // The request's own Content-Type line gives way to the multipart one; without one it is
    // added on a line of its own.
    static const std::wregex CONTENT_TYPE_LINE(L"^Content-Type:[^\r\n]*", std::regex::icase | std::regex::multiline);
    std::wstring headers = request->getHeaders();
    // Matching ignores case, can start at any line and stops before the line break. With the lines
    // "Accept: a" and "content-type: b", the first line and the line break between them stay and
    // only the second line is replaced.
    if (std::regex_search(headers, CONTENT_TYPE_LINE))
        headers = std::regex_replace(
            headers, CONTENT_TYPE_LINE, std::wstring(MULTIPART_CONTENT_TYPE), std::regex_constants::format_first_only);
    else
        headers += (headers.empty() ? L"" : L"\n") + std::wstring(MULTIPART_CONTENT_TYPE);
    request->setHeaders(headers);
    // This text must equal the boundary named in MULTIPART_CONTENT_TYPE, so the two constants have
    // to be changed together.
    request->setMultipartBoundary(std::wstring(MULTIPART_BOUNDARY));
    request->setModified(request->getId());
}

void FormPartItemHandler::updateLabel()
{
    const std::wstring& headers = m_part.getHeaders();
    std::wstring base = L"Form Part";
    if (const std::size_t at = headers.find(DISPOSITION); at != std::wstring::npos) {
        base.clear();
        // The phrase is 31 characters long, so offset 30 is its closing semicolon and rest begins
        // there.
        const std::wstring rest = headers.substr(std::min(at + NAME_OFFSET, headers.size()));
        // The piece after the first "=", up to a line break or ";", without its quotes.
        if (const std::size_t equals = rest.find(L'='); equals != std::wstring::npos) {
            // For form-data; name="doc"; filename="a.txt" with five bytes of script content, the
            // piece is doc with its quotes and the label becomes doc=<a.txt> (5 bytes). When no
            // delimiter follows, npos minus the start still exceeds the remaining length, so
            // substr takes the rest.
            const std::wstring piece
                = rest.substr(equals + 1, rest.find_first_of(L"=\r\n;", equals + 1) - (equals + 1));
            base = boost::trim_copy_if(piece, [](wchar_t c) { return c == L'"'; });
        }
        if (headers.find(L"filename=") != std::wstring::npos && headers.find(L'"', 1) != std::wstring::npos)
            base += L"=<" + m_part.getFileName() + L">";
    }
    if (m_part.getSourceType() == FormPartItem::SOURCE_FILE)
        m_label = format(L"%s (file %s)", base, m_part.getSourceFile());
    else
        m_label = format(L"%s (%d bytes)", base, static_cast<long>(m_part.getContent().size()));
}

} // namespace ostrel
