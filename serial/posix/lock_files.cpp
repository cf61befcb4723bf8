#include "lock_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "proc_readers.h"
#include "serial_links.h"
#include "test_hooks.h"

namespace {

const char kPrefix[] = "LCK..";

// /proc gives the boot time in whole seconds, and the clock may have been
// set since a lock was written, so only a clear lead of the process's start
// over the lock's time says that its number was reused.
constexpr double kStartSlackSeconds = 2.0;

// Where programs put their UUCP-style lock files: /run/lock (which
// /var/lock points at), unless a test says otherwise.
std::string LockDirectory()
{
    std::string path;
    return hooks::OverriddenLockDirectory(&path) ? path : "/run/lock";
}

// Copies `text` into a mark's name; false when it does not fit.
bool Note(char (&name)[PATH_MAX], const std::string& text)
{
    if (text.size() >= sizeof name) return false;
    memcpy(name, text.c_str(), text.size() + 1);
    return true;
}

// Unlinks `path` when it names the file `held` is.
void UnlinkIfStill(const char* path, const struct stat& held)
{
    struct stat named;
    if (path[0] == '\0' || lstat(path, &named) != 0) return;
    if (named.st_ino == held.st_ino && named.st_dev == held.st_dev) unlink(path);
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string QtName(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '_');
    return kPrefix + path;
}

std::string Resolved(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

void AddName(std::vector<std::string>* names, const std::string& name)
{
    if (std::find(names->begin(), names->end(), name) == names->end()) names->push_back(name);
}

int OpenLock(const std::string& path)
{
    return open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// The process number on the lock's first line: 0 when there is none to
// read (a binary lock, an empty file, text). A lock with a NUL byte is a
// binary one, whatever its first bytes spell: the number of a binary lock
// whose low bytes happen to be digits must not be read as another, small
// one, whose process may be long gone.
long PidIn(int fd)
{
    char text[128];
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    if (memchr(text, '\0', static_cast<size_t>(n)) != nullptr) return 0;
    text[n] = '\0';
    const char* at = text;
    while (*at == ' ') ++at;
    char* end = nullptr;
    errno = 0;
    const long pid = strtol(at, &end, 10);
    if (end == at || errno != 0 || pid <= 0 || pid > INT_MAX) return 0;
    while (*end == ' ' || *end == '\r') ++end;
    return (*end == '\n' || *end == '\0') ? pid : 0;
}

// The process that a lock names is running and is the one that wrote it.
// A lock without a number to read counts as its writer's, whoever that is.
bool OwnerLive(long pid, const struct stat& lock)
{
    if (pid <= 0) return true;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    const double started = ProcessStartTime(pid);
    const double written = static_cast<double>(lock.st_mtim.tv_sec) + lock.st_mtim.tv_nsec / 1e9;
    return started < 0 || started <= written + kStartSlackSeconds;
}

bool WriteAll(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

enum class TakeOver { Again, Live };

// Removes the lock at `path` when it is stale. Whoever removes a stale lock
// holds its flock while doing so and checks that the name still stands for
// that very file, so that of several programs that found it stale only one
// removes it, and none removes the lock that another made in its place. A
// lock whose holder keeps an flock on it (ours, Qt's) is live whatever its
// age or number.
TakeOver RemoveIfStale(const std::string& path)
{
    const int fd = OpenLock(path);
    if (fd < 0) return errno == ENOENT ? TakeOver::Again : TakeOver::Live;
    TakeOver result = TakeOver::Live;
    struct stat held, named;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0) {
        if (lstat(path.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
            named.st_dev != held.st_dev) {
            result = TakeOver::Again;  // replaced or removed meanwhile
        } else if (!OwnerLive(PidIn(fd), held) && (unlink(path.c_str()) == 0 || errno == ENOENT)) {
            result = TakeOver::Again;
        }
    }
    close(fd);
    return result;
}

}  // namespace

std::vector<std::string> LockFileNames(const std::string& devicePath)
{
    std::vector<std::string> names;
    AddName(&names, kPrefix + BaseName(devicePath));
    AddName(&names, QtName(devicePath));
    const std::string node = Resolved(devicePath);
    for (const char* dir : {"/dev/serial/by-id", "/dev/serial/by-path"}) {
        DIR* links = opendir(dir);
        if (links == nullptr) continue;
        while (const dirent* ent = readdir(links)) {
            if (ent->d_name[0] == '.') continue;
            const std::string link = std::string(dir) + "/" + ent->d_name;
            if (node.empty() || Resolved(link) != node) continue;
            AddName(&names, kPrefix + std::string(ent->d_name));
            AddName(&names, QtName(link));
        }
        closedir(links);
    }
    // A Raspberry Pi's names for its UARTs, which its users give terminal
    // programs: picocom /dev/serial0 locks LCK..serial0.
    if (node.rfind("/dev/", 0) == 0) {
        for (const std::string& link : SerialLinksTo(BaseName(node))) {
            AddName(&names, kPrefix + link);
            AddName(&names, QtName("/dev/" + link));
        }
    }
    return names;
}

std::vector<LockFile> FindLockFiles(const std::string& devicePath)
{
    std::vector<LockFile> found;
    const std::string dir = LockDirectory();
    for (const std::string& name : LockFileNames(devicePath)) {
        const int fd = OpenLock(dir + "/" + name);
        if (fd < 0) {
            // One that is there but cannot be read still marks the port.
            if (errno != ENOENT) found.push_back(LockFile{});
            continue;
        }
        LockFile lock;
        struct stat node;
        if (fstat(fd, &node) == 0) {
            lock.pid = PidIn(fd);
            lock.ownerLive = OwnerLive(lock.pid, node);
            lock.filesystem = node.st_dev;
            lock.inode = node.st_ino;
        }
        close(fd);
        found.push_back(lock);
    }
    return found;
}

bool MakeLockFile(const std::string& devicePath, LockMark* mark)
{
    const std::string dir = LockDirectory();
    // The lock is written whole under a name of its own and then linked to
    // its real name, so that no reader ever meets it half-written.
    std::string temp = dir + "/LTMP.XXXXXX";
    // A folder whose names do not fit is one we cannot write.
    if (!Note(mark->path, dir + "/" + kPrefix + BaseName(devicePath)) ||
        temp.size() >= sizeof mark->temp) {
        return true;
    }
    const int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) return true;  // no lock folder we may write
    // From here on, whenever the process ends, the file is removed. Until
    // its first name is noted, the one noted there is an earlier lock's,
    // which no longer names this file, so an undo passes it by.
    mark->fd = fd;
    Note(mark->temp, temp);
    // The format both the UUCP programs and Qt's read: the number right
    // aligned in ten places, then the program and the host.
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    char text[512];
    const int length = snprintf(text, sizeof text, "%10ld\n%s\n%s\n",
                                static_cast<long>(getpid()), program_invocation_short_name, host);
    const bool written = length > 0 && static_cast<size_t>(length) < sizeof text &&
                         fchmod(fd, 0644) == 0 &&
                         WriteAll(fd, text, static_cast<size_t>(length)) &&
                         flock(fd, LOCK_EX | LOCK_NB) == 0;
    // A lock folder that takes no lock whole makes no lock; a live lock, or
    // one that others keep replacing, refuses the port.
    bool refused = written;
    for (int attempt = 0; written && attempt < 8; ++attempt) {
        if (link(mark->temp, mark->path) == 0) {
            unlink(mark->temp);
            return true;
        }
        if (errno != EEXIST) {
            refused = false;
            break;
        }
        if (RemoveIfStale(mark->path) == TakeOver::Live) break;
    }
    DropLockFile(mark);
    return !refused;
}

void RemoveLockFile(const LockMark& mark)
{
    const int fd = mark.fd.load();
    struct stat held;
    if (fd < 0 || fstat(fd, &held) != 0) return;
    UnlinkIfStill(mark.path, held);
    UnlinkIfStill(mark.temp, held);
}

void DropLockFile(LockMark* mark)
{
    RemoveLockFile(*mark);
    const int fd = mark->fd.exchange(-1);
    if (fd >= 0) close(fd);
}
