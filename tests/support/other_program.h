// Another program holding a device, as terminal programs do.
#pragma once

#include <string>
#include <sys/types.h>

// flock(1) with an exclusive lock on the device. Released when destroyed.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& device);
    ~OtherProgram() { Release(); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Whether COMn was seen held within two seconds.
    bool Holds(int comNumber) const;
    // Ends the program and returns once its lock is gone.
    void Release();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string device_;
};
