// Processes that stand for a busy machine's: each holds a number of open
// files, half of them (rounded down) on /dev/null, as a daemon's standard
// streams and spares are, and the rest on regular files, and waits; some
// may hold a port as well. They end with the crowd, and also when the
// process that made them ends in any way, so none outlives a test or a
// benchmark that was killed. The holder scan's tests and its benchmarks
// share it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The members, by their place in the crowd, that also hold the port at
// `path`, each with two descriptors on it.
struct CrowdPort {
    std::string path;
    std::vector<int> holders;
};

class Crowd {
public:
    // Makes `processes` processes of `filesEach` open files each, the
    // regular files in a folder of the crowd's own under `folderParent`.
    // Returns once every one holds its files; throws std::runtime_error,
    // with the crowd already ended, when the machine would not give them.
    Crowd(int processes, int filesEach, const std::string& folderParent, const CrowdPort& port = {});
    ~Crowd();
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

    const std::vector<pid_t>& pids() const { return pids_; }

private:
    void End();

    std::vector<pid_t> pids_;
    std::string folder_;
    int files_ = 0;
};

// What this process can see of the machine: processes in /proc, and the
// open files of those whose descriptors it may read.
struct MachineCount {
    long processes = 0;
    long openFiles = 0;
};
MachineCount CountMachine();
