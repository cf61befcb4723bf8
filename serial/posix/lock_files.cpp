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
#include <sys/stat.h>
#include <unistd.h>

#include "comm_state.h"

namespace {

const char kPrefix[] = "LCK..";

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

// The process number on the lock's first line: 0 when there is none to
// read (a binary lock, an empty file, text), -1 when the file is gone.
long LockPid(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? -1 : 0;
    char text[128];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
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

bool Stale(long pid) { return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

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
    return names;
}

LockHolder FindLockHolder(const std::string& devicePath)
{
    const std::string dir = comm::LockDirectory();
    for (const std::string& name : LockFileNames(devicePath)) {
        const long pid = LockPid(dir + "/" + name);
        if (pid < 0 || Stale(pid)) continue;
        return LockHolder{true, pid};
    }
    return LockHolder{};
}

bool MakeLockFile(const std::string& devicePath, std::string* made)
{
    made->clear();
    const std::string path = comm::LockDirectory() + "/" + kPrefix + BaseName(devicePath);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno != EEXIST) return true;  // no lock folder we may write
            const long pid = LockPid(path);
            if (pid < 0) continue;  // gone meanwhile
            if (!Stale(pid)) return false;
            // Its process has gone: the lock is ours to take over.
            if (unlink(path.c_str()) != 0 && errno != ENOENT) return false;
            continue;
        }
        // The format both the UUCP programs and Qt's read: the number right
        // aligned in ten places, then the program and the host.
        char host[256] = "";
        gethostname(host, sizeof host - 1);
        char text[512];
        const int length = snprintf(text, sizeof text, "%10ld\n%s\n%s\n",
                                    static_cast<long>(getpid()), program_invocation_short_name, host);
        const bool written = fchmod(fd, 0644) == 0 &&
                             write(fd, text, static_cast<size_t>(length)) == length;
        if (close(fd) != 0 || !written) {
            unlink(path.c_str());
            return true;
        }
        *made = path;
        return true;
    }
    return false;
}

void RemoveLockFile(const std::string& path)
{
    if (!path.empty()) unlink(path.c_str());
}
