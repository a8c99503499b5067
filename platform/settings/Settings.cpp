/*
 * Keeps named values over a stack of INI files: lookups go through the files in order and take the
 * first hit, while changes go to the first file. A change is only noted in memory, in a state that
 * the objects of this process on that file share, and is seen there at once. Syncing puts the
 * noted changes on disk: under a lock file it reads the file again, applies them to what it finds
 * and replaces the file. Constructors sync once to load the values, and the destructor syncs when
 * its own object has changes pending. Errors met on the way are kept as a status, which only the
 * explicit sync turns into an exception.
 */
#include "platform/settings/Settings.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"
#include "base/UniqueFd.h"
#include "platform/settings/IniFormat.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::settings {

log4cpp::Category& Settings::log = logCategory("Settings");

namespace {

// Where the system's settings lie, below the user's in the order values are looked for.
constexpr const char* SYSTEM_FOLDER = "/etc/xdg";
// A lock file older than this whose holder does not answer is left over from a crash.
constexpr auto STALE_LOCK_AGE = std::chrono::seconds(30);
// With a retry every 20 ms, 60 seconds come to at most about 3000 attempts before a writer gives
// up.
constexpr auto LOCK_GIVE_UP = std::chrono::seconds(60);
constexpr auto LOCK_RETRY = std::chrono::milliseconds(20);

// AccessError: a file could not be read, locked or written. FormatError: it was read, but held
// malformed lines.
enum class Status { NoError, AccessError, FormatError };

// One file's keys as read, with the changes not yet written. Shared by every Settings object of
// the process on that file, as the desktop program has always had it: a change made through one
// is seen by the others at once.
struct FileState {
    explicit FileState(std::filesystem::path file)
        : path(std::move(file))
    {
    }
    // Never changes after construction, so it is read without the mutex.
    const std::filesystem::path path;
    // Guards the members below, which Settings objects in several threads may share.
    std::mutex mutex;
    // What the file held when last read or written; changes not yet written are kept apart from it
    // in the next two members.
    ini::Keys original;
    // A key is never in both `added` and `removed`: setting it takes it out of `removed`, removing
    // it takes it out of `added`.
    std::map<std::wstring, ini::Value> added;
    std::set<std::wstring> removed;
    bool read = false;
    // Size and time of the file as last read or written; a difference from the disk makes the next
    // sync read it again.
    std::uintmax_t size = 0;
    std::int64_t modified = 0;
};

// Hands out the one state per path. The registry holds weak pointers, so a state lives as long as
// some Settings object uses it, and an expired slot is filled anew. The guard spans lookup and
// creation, or two threads could each make a state for the same file. Callers pass paths through
// absoluteClean() first, because the path's spelling is the key.
std::shared_ptr<FileState> fileState(const std::filesystem::path& path)
{
    static std::mutex lock;
    static std::map<std::filesystem::path, std::weak_ptr<FileState>> files;
    const std::lock_guard guard(lock);
    std::weak_ptr<FileState>& slot = files[path];
    std::shared_ptr<FileState> state = slot.lock();
    if (!state) {
        state = std::make_shared<FileState>(path);
        slot = state;
    }
    return state;
}

// Gives one file one spelling: in /home/u, "conf/../x.ini" becomes "/home/u/x.ini". This works on
// the text alone, so symbolic links are not resolved and a linked path counts as another file.
std::filesystem::path absoluteClean(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        absolute = path;
    absolute = absolute.lexically_normal();
    // A trailing slash leaves an empty file name, so "/a/b/" is cut to "/a/b"; the root stays as
    // it is.
    if (absolute.filename().empty() && absolute.has_parent_path() && absolute != absolute.root_path())
        absolute = absolute.parent_path();
    return absolute;
}

// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path userFolder()
{
    // An empty variable counts as unset, here and for HOME below; without either the folder is
    // "/.config".
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return config;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/") / ".config";
}

std::string toUtf8Path(std::wstring_view text)
{
    std::string out;
    // A wchar_t is 32 bits wide on Linux and holds a whole code point, so there are no surrogate
    // pairs to join.
    for (const wchar_t ch : text)
        appendUtf8(out, static_cast<char32_t>(ch));
    return out;
}

struct FileStamp {
    bool exists = false;
    std::uintmax_t size = 0;
    std::int64_t modified = 0;
};

// The time is in nanoseconds since the epoch, so two writes within one second can still be told
// apart. A failing stat() for whatever reason gives the stamp of a missing file.
FileStamp stamp(const std::filesystem::path& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return { true, static_cast<std::uintmax_t>(info.st_size),
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec };
}

// Reads the file into the state (a missing or empty file has no keys). False when it exists but
// cannot be read.
bool readInto(FileState& state, bool& wellFormed)
{
    wellFormed = true;
    // Taken before reading: if the file changes in between, the stored stamp is the older one and
    // the next sync reads again instead of missing the change.
    const FileStamp now = stamp(state.path);
    state.original.clear();
    if (now.exists) {
        std::ifstream in(state.path, std::ios::binary);
        if (!in)
            return false;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        state.original = ini::parse(bytes.str(), wellFormed);
    }
    state.read = true;
    state.size = now.size;
    state.modified = now.modified;
    return true;
}

// The lock the desktop program's settings writers take beside the file ("<file>.lock", made
// exclusively, holding the holder's process id, program name and host), so that two programs
// saving at once do not lose each other's changes. A lock whose holder has gone, or that is
// old and not held, is taken over.
class FileLock {
public:
    explicit FileLock(std::filesystem::path file)
        : m_path(std::move(file))
    {
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock()
    {
        // Only a lock this object made is removed; after a failed lock() the file belongs to
        // someone else. The name goes while the descriptor is still held, since members are
        // destroyed after this body.
        if (m_fd.isValid())
            ::unlink(m_path.c_str());
    }

    bool lock()
    {
        const auto giveUp = std::chrono::steady_clock::now() + LOCK_GIVE_UP;
        while (true) {
            // O_EXCL makes creating and testing one atomic step, so of several programs trying at
            // once just one succeeds.
            m_fd = UniqueFd(::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (m_fd.isValid()) {
                const std::string text = holder();
                // A lock without its holder's text is withdrawn at once. Resetting m_fd keeps the
                // destructor from unlinking the name again, when another program may already have
                // made its own file there.
                if (::write(m_fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
                    ::unlink(m_path.c_str());
                    m_fd = UniqueFd();
                    return false;
                }
                // Marks the lock as held by a living process, which stale() tests for once the
                // file is old. The result is ignored, as the file's existence is the lock proper.
                static_cast<void>(::flock(m_fd.get(), LOCK_EX | LOCK_NB));
                return true;
            }
            // Other errors, such as a missing folder or no write permission, will not pass by
            // waiting.
            if (errno != EEXIST)
                return false;
            // A stale lock is removed and the next turn tries to create it at once, without the
            // pause.
            if (stale())
                ::unlink(m_path.c_str());
            else if (std::chrono::steady_clock::now() > giveUp)
                return false;
            else
                std::this_thread::sleep_for(LOCK_RETRY);
        }
    }

private:
    static std::string holder()
    {
        std::error_code error;
        const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
        // One byte is kept back so that the name ends in a zero even when gethostname() cuts it
        // short.
        char host[256] = {};
        static_cast<void>(::gethostname(host, sizeof host - 1));
        return std::to_string(::getpid()) + "\n" + program + "\n" + host + "\n";
    }

    bool stale() const
    {
        std::ifstream in(m_path);
        std::string pid, program, host;
        std::getline(in, pid);
        std::getline(in, program);
        std::getline(in, host);
        char ownHost[256] = {};
        static_cast<void>(::gethostname(ownHost, sizeof ownHost - 1));
        // A lock just made and not yet filled in gives an empty line, thus 0, and is judged by its
        // age alone.
        const long id = std::strtol(pid.c_str(), nullptr, 10);
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH means it is gone,
        // while EPERM would mean it runs under another user. The id says something only on the
        // machine it came from, hence the host comparison.
        if (id > 0 && (host.empty() || host == ownHost) && ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH)
            return true;
        const FileStamp lockStamp = stamp(m_path);
        // The wall clock, because file times are wall clock times. A lock dated in the future has
        // a negative age and so counts as fresh.
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        if (!lockStamp.exists
            || std::chrono::nanoseconds(now) - std::chrono::nanoseconds(lockStamp.modified) < STALE_LOCK_AGE)
            return false;
        // Old: stale unless its holder still holds it.
        const UniqueFd fd(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC));
        // Getting the flock proves that no process has it, since it conflicts between separate
        // opens of a file. It is wanted just for this test.
        return fd.isValid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
    }

    std::filesystem::path m_path;
    UniqueFd m_fd;
};

} // namespace

struct Settings::Impl {
    // The file written first, then those values are looked for in when it has none.
    std::vector<std::shared_ptr<FileState>> files;
    // The first error met stays; see setStatus().
    Status status = Status::NoError;
    // Whether this object made changes since its last sync, which is what the destructor goes by;
    // the changes themselves lie in the shared state.
    bool pendingChanges = false;

    void setStatus(Status next)
    {
        if (status == Status::NoError)
            status = next;
    }

    // Reads a file the first time, and again when it changed on disk; writes it when it holds
    // changes (under the lock, merged with what the file holds by then).
    void sync(FileState& file)
    {
        // Held for the whole read or write, so lookups from other threads never see a half-updated
        // state.
        const std::lock_guard guard(file.mutex);
        const bool readOnly = file.added.empty() && file.removed.empty();
        if (readOnly && file.read) {
            const FileStamp now = stamp(file.path);
            // A missing file does not take this way out: it is read again, which empties
            // `original` after a deletion.
            if (now.exists && now.size == file.size && now.modified == file.modified)
                return;
        }
        if (readOnly) {
            bool wellFormed = true;
            if (!readInto(file, wellFormed))
                setStatus(Status::AccessError);
            else if (!wellFormed)
                setStatus(Status::FormatError);
            return;
        }
        std::error_code error;
        // The lock file lies in the same folder, so the folder must come first. A failure here
        // shows up as a failure to lock.
        std::filesystem::create_directories(file.path.parent_path(), error);
        FileLock lock(file.path.string() + ".lock");
        if (!lock.lock()) {
            setStatus(Status::AccessError);
            return;
        }
        bool wellFormed = true;
        // Read again under the lock, so that others' changes survive. If A/x=1 was read, A/x set
        // to 2 here and A/y=5 written by another program meanwhile, the result holds A/x=2 and
        // A/y=5.
        if (!readInto(file, wellFormed)) {
            setStatus(Status::AccessError);
            return;
        }
        if (!wellFormed)
            setStatus(Status::FormatError);
        ini::Keys merged = file.original;
        for (const std::wstring& key : file.removed)
            merged.erase(key);
        for (const auto& [key, value] : file.added)
            merged[key] = value;
        try {
            MiscUtils::writeFileReplacing(file.path, ini::write(merged));
        } catch (const GenericException& e) {
            // `added` and `removed` are left as they are, so a later sync of this state tries the
            // same changes again.
            logWarn(log, L"%s", e.what());
            setStatus(Status::AccessError);
            return;
        }
        file.original = std::move(merged);
        file.added.clear();
        file.removed.clear();
        // Taken while the lock file still exists, so that the program's own write is not mistaken
        // for a foreign change.
        const FileStamp now = stamp(file.path);
        file.size = now.size;
        file.modified = now.modified;
    }

    // As states are shared, this also writes changes that another object made to one of these
    // files.
    void syncAll()
    {
        for (const auto& file : files)
            sync(*file);
        pendingChanges = false;
    }

    // The value of a key: the first file's change, else what it read, else the next file's.
    std::optional<ini::Value> find(const std::wstring& key) const
    {
        for (const auto& file : files) {
            const std::lock_guard guard(file->mutex);
            if (const auto at = file->added.find(key); at != file->added.end())
                return at->second;
            // `removed` hides a key in its own file only: after a removal from the user's file, a
            // value in a later file shows through.
            if (const auto at = file->original.find(key); at != file->original.end() && !file->removed.contains(key))
                return at->second;
        }
        return std::nullopt;
    }

    // The names below `prefix` ("Section/" or empty): values (no '/' after the prefix) or groups.
    std::vector<std::wstring> children(const std::wstring& prefix, bool groups) const
    {
        std::set<std::wstring> names;
        const auto take = [&](const std::wstring& key) {
            if (key.compare(0, prefix.size(), prefix) != 0 || key.size() == prefix.size())
                return;
            const std::wstring rest = key.substr(prefix.size());
            const std::size_t slash = rest.find(L'/');
            if (groups && slash != std::wstring::npos)
                names.insert(rest.substr(0, slash));
            else if (!groups && slash == std::wstring::npos)
                names.insert(rest);
        };
        for (const auto& file : files) {
            const std::lock_guard guard(file->mutex);
            for (const auto& [key, entry] : file->original) {
                if (!file->removed.contains(key))
                    take(key);
            }
            for (const auto& [key, value] : file->added)
                take(key);
        }
        return { names.begin(), names.end() };
    }

    void set(const std::wstring& key, ini::Value value)
    {
        FileState& file = *files.front();
        {
            const std::lock_guard guard(file.mutex);
            file.removed.erase(key);
            file.added[key] = std::move(value);
        }
        pendingChanges = true;
    }

    // The key and every key below it.
    void remove(const std::wstring& key)
    {
        FileState& file = *files.front();
        {
            const std::lock_guard guard(file.mutex);
            // The slash keeps neighbours apart: removing "Main" takes "Main/x" but not "Main
            // Window/x".
            const std::wstring prefix = key + L'/';
            const auto below
                = [&](const std::wstring& name) { return name == key || name.compare(0, prefix.size(), prefix) == 0; };
            std::erase_if(file.added, [&](const auto& entry) { return below(entry.first); });
            // Only names that the file was read with need noting; one that was merely added is
            // gone with the line above.
            for (const auto& [name, entry] : file.original) {
                if (below(name))
                    file.removed.insert(name);
            }
        }
        pendingChanges = true;
    }
};

namespace {

// An empty section gives "/name", which normalizes to "name", the form of the general section.
std::wstring key(std::wstring_view section, std::wstring_view name)
{
    return ini::normalizedKey(std::wstring(section) + L'/' + std::wstring(name));
}

} // namespace

Settings::Settings()
    : m_impl(std::make_unique<Impl>())
{
    // The program's own file, the organisation's beside it, then the system's two.
    const std::string organisation = toUtf8Path(ORGANISATION);
    const std::string application = toUtf8Path(APPLICATION) + ".ini";
    for (const std::filesystem::path& folder : { userFolder(), std::filesystem::path(SYSTEM_FOLDER) }) {
        m_impl->files.push_back(fileState(absoluteClean(folder / organisation / application)));
        m_impl->files.push_back(fileState(absoluteClean(folder / (organisation + ".ini"))));
    }
    // Loads the values. An error is not thrown here but kept in the status until sync() is called.
    m_impl->syncAll();
}

Settings::Settings(const std::filesystem::path& iniFile)
    : m_impl(std::make_unique<Impl>())
{
    // A relative path is resolved against the current folder now, so changing that folder later
    // does not move the file.
    m_impl->files.push_back(fileState(absoluteClean(iniFile)));
    m_impl->syncAll();
}

Settings::~Settings()
{
    if (!m_impl->pendingChanges)
        return;
    // Not sync(), which throws: an exception leaving a destructor would end the program.
    m_impl->syncAll();
    if (m_impl->status == Status::AccessError)
        logWarn(log, L"The settings cannot be written to %s", getFilePath().string());
}

std::wstring Settings::getString(
    std::wstring_view section, std::wstring_view name, std::wstring_view defaultValue) const
{
    const std::optional<ini::Value> value = m_impl->find(key(section, name));
    std::wstring text;
    // The default also serves for a value that toText() gives no text for.
    return value && ini::toText(*value, text) ? text : std::wstring(defaultValue);
}

void Settings::setString(std::wstring_view section, std::wstring_view name, std::wstring_view value)
{
    m_impl->set(key(section, name), ini::fromText(value));
}

int Settings::getInt(std::wstring_view section, std::wstring_view name, int defaultValue) const
{
    const std::optional<ini::Value> value = m_impl->find(key(section, name));
    std::wstring text;
    if (!value || !ini::toText(*value, text))
        return defaultValue;
    // A whole decimal number in 32 bits, white space around it allowed.
    const auto space
        = [](wchar_t ch) { return ch == L' ' || (ch >= L'\t' && ch <= L'\r') || ch == 0x85 || ch == 0xA0; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && space(text[begin]))
        ++begin;
    while (end > begin && space(text[end - 1]))
        --end;
    std::size_t i = begin;
    const bool negative = i < end && text[i] == L'-';
    if (i < end && (text[i] == L'-' || text[i] == L'+'))
        ++i;
    // Empty text, white space alone or a lone sign.
    if (i == end)
        return defaultValue;
    long long number = 0;
    for (; i < end; ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return defaultValue;
        number = number * 10 + (text[i] - L'0');
        // The bound is one above the largest int so that "-2147483648" passes; "2147483648" is
        // turned down after the sign is applied. Stopping here also keeps `number` far from
        // overflowing, however many digits follow.
        if (number > 2147483648LL)
            return defaultValue;
    }
    number = negative ? -number : number;
    if (number > 2147483647LL)
        return defaultValue;
    return static_cast<int>(number);
}

void Settings::setInt(std::wstring_view section, std::wstring_view name, int value)
{
    // Digits with an optional minus never start with '@', so the value needs no escaping through
    // fromText().
    m_impl->set(key(section, name), ini::Value { { std::to_wstring(value) }, false });
}

bool Settings::contains(std::wstring_view section, std::wstring_view name) const
{
    return m_impl->find(key(section, name)).has_value();
}

void Settings::remove(std::wstring_view section, std::wstring_view name) { m_impl->remove(key(section, name)); }

// An empty section does not match the names of the general section, so it does not clear them.
void Settings::removeSection(std::wstring_view section) { m_impl->remove(ini::normalizedKey(section)); }

std::vector<std::wstring> Settings::getNames(std::wstring_view section) const
{
    const std::wstring prefix = ini::normalizedKey(section);
    // Without a section the prefix stays empty, which lists the names of the general section.
    return m_impl->children(prefix.empty() ? prefix : prefix + L'/', false);
}

std::vector<std::wstring> Settings::getSections() const { return m_impl->children({}, true); }

void Settings::sync()
{
    m_impl->syncAll();
    switch (m_impl->status) {
    case Status::NoError:
        return;
    case Status::AccessError:
        throw GenericException(L"The settings file %s cannot be written", getFilePath().string());
    case Status::FormatError:
        break;
    }
    throw GenericException(L"The settings file %s is not a readable settings file", getFilePath().string());
}

std::filesystem::path Settings::getFilePath() const { return m_impl->files.front()->path; }

std::filesystem::path Settings::defaultFilePath()
{
    // Must build the same path as the first file of the default constructor; it needs no object
    // and reads nothing.
    return absoluteClean(userFolder() / toUtf8Path(ORGANISATION) / (toUtf8Path(APPLICATION) + ".ini"));
}

} // namespace ostrel::settings
