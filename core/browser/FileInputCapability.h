#pragma once
// Choosing files for a file input as the tester would in the file dialog: the off-screen engine
// (through DevTools, which takes local paths). Thread: the browser's.

#include "core/browser/BrowserCapability.h"
#include "core/browser/BrowserHandles.h"

#include <string>
#include <vector>

namespace ostrel {

class FileInputCapability {
public:
    static constexpr BrowserCapability KIND = BrowserCapability::FileInputs;

    FileInputCapability() = default;
    FileInputCapability(const FileInputCapability&) = delete;
    FileInputCapability& operator=(const FileInputCapability&) = delete;
    virtual ~FileInputCapability() = default;

    // Gives a file input the files (absolute paths of existing files) as a user's choice in the
    // file dialog would, with the input and change events that choice fires. Throws "element is
    // gone" when the element's document has gone. Blocks.
    virtual void setInputFiles(const ElementHandle& element, const std::vector<std::wstring>& paths) = 0;
};

} // namespace ostrel
