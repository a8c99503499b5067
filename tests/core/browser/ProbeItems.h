#pragma once
// Stand-ins for the error and message-box items a browse collects: plain script items of classes
// registered by name, so that cloning them through an archive works as it will for the real ones.

#include "core/model/ScriptItem.h"

namespace ostrel::test {

class ProbeError : public ScriptItem {
    OSTREL_DECLARE_SERIAL(ProbeError)
public:
    ProbeError() = default;
    explicit ProbeError(ScriptDocument* document)
        : ScriptItem(document)
    {
    }
    ~ProbeError() override;
    static int s_destroyed;
};

class ProbeMessageBox : public ScriptItem {
    OSTREL_DECLARE_SERIAL(ProbeMessageBox)
public:
    ProbeMessageBox() = default;
};

} // namespace ostrel::test
