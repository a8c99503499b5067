#pragma once
// The check of the engine items fuzz target, shared with the test that replays its seeds: the
// first byte picks the archive form (odd: XML), the rest is read as one object of any registered
// class (script files hold steps, suites, increments, responses, errors, execution records and
// play contexts). Any bytes must end in an object or a refusal (ArchiveException, or the
// GenericException of a record status outside the table), never a crash or a hang.

#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/archive/CXMLArchive.h"
#include "base/GenericException.h"
#include "core/archive/Persistent.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel::fuzz {

// True when an object was read.
inline bool checkEngineItems(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return false;
    CByteArrayStream stream(std::vector<std::uint8_t>(data + 1, data + size));
    try {
        std::unique_ptr<CXArchive> archive;
        if ((data[0] & 1) != 0)
            archive = std::make_unique<CXMLArchive>(stream, ArchiveMode::Load);
        else
            archive = std::make_unique<CXArchive>(stream, ArchiveMode::Load);
        CXArchive::Header header;
        archive->in(header);
        std::unique_ptr<Persistent> object;
        archive->in(object);
        return object != nullptr;
    } catch (const ArchiveException&) {
        return false;
    } catch (const GenericException&) {
        return false;
    }
}

} // namespace ostrel::fuzz
