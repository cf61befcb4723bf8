// Other programs beside the test: one holding a device, as terminal
// programs do, and a live process that is not this one.
#pragma once

#include <string>
#include <sys/types.h>

// flock(1) with an exclusive lock on the device (or any file). Released
// when destroyed.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& device);
    ~OtherProgram() { Release(); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Whether the port list saw COMn (1-9) held within two seconds.
    bool Holds(int comNumber) const;
    // Whether the flock on `path` was seen taken, as another open of it
    // that tries to lock it finds, within two seconds.
    bool HoldsFlockOn(const std::string& path) const;
    // Ends the program and returns once its lock is gone.
    void Release();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string device_;
};

// sleep(1): a live process other than this one, with nothing open, or with
// `device` open as its standard input, as a forgotten `cat` or `screen` has
// it (then it is ok() once it has the device open). Ended when destroyed.
class SleepingProgram {
public:
    SleepingProgram();
    explicit SleepingProgram(const std::string& device);
    ~SleepingProgram();
    SleepingProgram(const SleepingProgram&) = delete;
    SleepingProgram& operator=(const SleepingProgram&) = delete;

    bool ok() const { return ok_; }
    pid_t pid() const { return pid_; }

private:
    void Start(const char* device);

    pid_t pid_ = -1;
    bool ok_ = false;
};
