#pragma once
// Decides what an archive or export leaves out of a document it writes.

namespace ostrel {

class ExportItem;
struct RuntimeClass;

class SerializationFilter {
public:
    virtual ~SerializationFilter();
    // True: objects of this class are left out whole (playable items ask it for the class of
    // their execution records and then store none of them).
    [[nodiscard]] virtual bool excludesClass(const RuntimeClass& runtimeClass) const = 0;
    // True: this child is left out; writers lower the stored child count accordingly.
    [[nodiscard]] virtual bool excludes(const ExportItem& item) const = 0;
};

} // namespace ostrel
