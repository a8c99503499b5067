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

// A worker proves it belongs to the run: every result starts with the run's secret, these many
// characters, which the listener checks before it reads anything else. The secret is made per
// listener and reaches runner processes through this environment variable, never their command
// line (which every local user can read).
inline constexpr std::size_t RESULTS_SECRET_LENGTH = 64;
inline constexpr const char* RESULTS_SECRET_VARIABLE = "OSTREL_RESULTS_SECRET";
// The listener's local socket, which runner processes on its machine report through (its folder
// is the user's alone), reaches them through this environment variable.
inline constexpr const char* RESULTS_SOCKET_VARIABLE = "OSTREL_RESULTS_SOCKET";
// A new secret: 32 bytes of the system's randomness as lower-case hex. Throws GenericException
// when the system has none to give.
[[nodiscard]] std::string makeResultsSecret();
// Writes the secret as the first RESULTS_SECRET_LENGTH bytes (a shorter one padded with zero
// bytes, which no listener's secret matches).
void writeSecret(ByteStream& stream, std::string_view secret);
// Reads RESULTS_SECRET_LENGTH bytes; true when they are the expected secret. Compares in
// constant time. Throws the stream's errors.
[[nodiscard]] bool readSecret(ByteStream& stream, std::string_view expected);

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
