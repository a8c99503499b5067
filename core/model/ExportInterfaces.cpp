// Out-of-line destructors of the export interfaces that the item writer uses for its filter.
// FIXME: weak, because the document writers define the same destructors; delete this file once
// both are in one tree.
#include "core/model/ExportSource.h"
#include "core/model/SerializationFilter.h"

namespace ostrel {

[[gnu::weak]] ExportItem::~ExportItem() = default;
[[gnu::weak]] ExportSource::~ExportSource() = default;
[[gnu::weak]] SerializationFilter::~SerializationFilter() = default;

} // namespace ostrel
