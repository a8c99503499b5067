#pragma once
// How both archive forms have an object read itself. A load fails only with ArchiveException:
// whatever else an object throws on a value it rejects (an unknown status name, a number out of
// range) is damaged data too, and callers (the fuzz targets among them) catch only that type.
// Running out of memory stays what it is.

namespace ostrel {

class CXArchive;
class Persistent;

void loadSerialized(Persistent& object, CXArchive& archive);

} // namespace ostrel
