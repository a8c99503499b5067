#pragma once
// Writes one object through an archive (binary CXArchive or CXMLArchive) and reads it back by
// class name, as a script file would hold it.

#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"

#include <memory>
#include <string>

namespace ostrel::test {

// The object read back (null when the archive held none); `stored` receives the archive's bytes.
template <typename Archive, typename T> std::unique_ptr<T> roundTripObject(T& object, std::string* stored = nullptr)
{
    CByteArrayStream stream;
    {
        Archive out(stream, ArchiveMode::Store);
        out.out(&object);
        out.tail();
        out.close();
    }
    if (stored)
        stored->assign(stream.GetBytes().begin(), stream.GetBytes().end());
    stream.seek(0, SeekOrigin::Begin);
    Archive in(stream, ArchiveMode::Load);
    std::unique_ptr<T> back;
    in.in(back);
    return back;
}

} // namespace ostrel::test
