#pragma once
// Requests with their parameters, form parts and sub-requests through either archive form. Scripts
// come from anywhere: any bytes must load or end in an exception, never crash, hang or allocate
// without bound. Included by one fuzz target and one replay test.

#include "app/items/http/FormPartItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "core/browser/FrameStack.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXMLArchive.h"
#include "base/GenericException.h"
#include "core/model/WrittenFormat.h"
#include "tests/support/TestDocument.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel::fuzz {

inline std::unique_ptr<CXArchive> openHttpArchive(bool xml, ByteStream& stream, ArchiveMode mode)
{
    if (xml)
        return std::make_unique<CXMLArchive>(stream, mode);
    return std::make_unique<CXArchive>(stream, mode);
}

inline std::vector<std::uint8_t> storeHttpItem(bool xml, ScriptItem& item)
{
    CByteArrayStream stream;
    {
        auto archive = openHttpArchive(xml, stream, ArchiveMode::Store);
        archive->out(&item);
        archive->tail();
        archive->close();
    }
    return stream.GetBytes();
}

// A request holding a parameter, a binary form part and a sub-request, with an opener.
inline std::vector<std::uint8_t> sampleHttpItems(bool xml)
{
    test::TestDocument document;
    Request request(&document);
    request.setHost(L"example.org:8080");
    request.setPath(L"/upload");
    request.setHeaders(L"Referer: http://example.org/\nContent-Type: multipart/form-data; boundary=b");
    request.setMultipartBoundary(L"b");
    request.setOpener(std::make_shared<FrameStack>());
    request.addItem(std::make_unique<Parameter>(&document, L"q", L"a b/c", true, 1));
    auto& part = static_cast<FormPartItem&>(*request.addItem(std::make_unique<FormPartItem>(&document,
        std::string_view("Content-Disposition: form-data; name=\"f\"; filename=\"x\"\r\n\r\n\0\xff z", 62))));
    part.setSourceType(L"file");
    auto& sub = static_cast<Request&>(*request.addItem(std::make_unique<Request>(&document)));
    sub.setActive(false);
    return storeHttpItem(xml, request);
}

// The first byte picks the form (odd: XML); the rest is the archive. True when an item loaded;
// it is then stored again and exported.
inline bool checkHttpItems(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return false;
    const bool xml = (data[0] & 1) != 0;
    test::TestDocument document;
    document.setVersion(WrittenFormat::CURRENT_DOCUMENT_VERSION);
    CByteArrayStream stream;
    stream.write(data + 1, size - 1);
    stream.seek(0, SeekOrigin::Begin);
    std::unique_ptr<Persistent> object;
    try {
        auto archive = openHttpArchive(xml, stream, ArchiveMode::Load);
        archive->setDocument(&document);
        archive->in(object);
    } catch (const GenericException&) {
        return false;
    }
    auto* item = dynamic_cast<ScriptItem*>(object.get());
    if (!item)
        return false;
    static_cast<void>(storeHttpItem(xml, *item));
    static_cast<void>(item->toXml());
    return true;
}

} // namespace ostrel::fuzz
