#pragma once
// The results protocol between load-test workers and a results listener: each TCP connection
// carries one archived ThreadResult from the worker, then one archived reply from the listener,
// a StopThreadCommand or the null object. Each direction is its own binary archive without a
// file header (class and object numbers start again at 1), and nothing frames the objects: a
// reader learns where an object ends only by parsing it.
//
// What a listener accepts from the network is limited to the protocol's classes and the result
// item classes allowed here; what a worker accepts as a reply, to StopThreadCommand.

#include "core/model/Forward.h"

#include <memory>
#include <string>
#include <string_view>

namespace ostrel {

class ByteStream;
class ThreadCommand;
class ThreadResult;

// Archive buffer of each direction.
inline constexpr std::size_t RESULTS_ARCHIVE_BUFFER = 4096;

// Writes the result as one object and flushes. Throws ArchiveException or the stream's errors.
void writeResult(ByteStream& stream, ThreadResult& result);
// Reads one object as the listener does: only allowed classes, received items take new ids. The
// object may be of another allowed class than ThreadResult (it is then ignored by the caller).
// Throws ArchiveException for anything malformed or not allowed.
// FIXME: pass the document to the archive once archives carry one, so that items read here take
// their ids from it; until then routing gives them ids when they are attached.
[[nodiscard]] std::unique_ptr<Persistent> readRequest(ByteStream& stream);

// Writes the reply: the command, or the null object.
void writeReply(ByteStream& stream, ThreadCommand* reply);
// Reads the reply as a worker does: null, or a StopThreadCommand; anything else fails (badClass).
[[nodiscard]] std::unique_ptr<ThreadCommand> readReply(ByteStream& stream);

// Lets items of that class travel inside results (any thread; normally at start-up). The result
// records are allowed from the start: "Response", "ResponseError", "RequestInfo", "PlayContext",
// "AssertionFailure", "CaptureItem".
void allowResultItemClass(std::string className);
// True for the protocol's own classes and the allowed item classes.
[[nodiscard]] bool isResultClassAllowed(std::string_view className);

} // namespace ostrel
