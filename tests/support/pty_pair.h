// Pseudo-terminal pairs standing in for serial devices, and the checks that
// tests make around them.
#pragma once

#include <string>

// A master/slave pair. COM numbers reach the slave end through
// OverrideComDevice; the test plays the device on the master end.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

    // Makes COMn reach this pair's slave until the pair is destroyed.
    void AttachAs(int comNumber);
    // The device goes away (a USB adapter unplugged).
    void CloseMaster();

    void Write(const std::string& bytes);
    // Reads until `count` bytes have come or `timeoutMs` passed.
    std::string Read(size_t count, int timeoutMs = 2000);

private:
    int master_ = -1;
    std::string slavePath_;
    int attached_[17] = {};
    int attachedCount_ = 0;
};

// Waits until the slave end, as this process holds it open, has `count`
// bytes waiting to be read. False when they did not come in time.
bool WaitForInput(const std::string& slavePath, size_t count, int timeoutMs = 2000);

// Another program holding a device: flock(1) with an exclusive lock on it,
// as terminal programs take. Released when destroyed.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& device);
    ~OtherProgram() { Release(); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Whether COMn was seen held within two seconds.
    bool Holds(int comNumber) const;
    void Release();

private:
    int pid_ = -1;
};

// Number of descriptors this process has open.
int OpenDescriptorCount();

// The descriptor of this process that has `path` open, or -1.
int DescriptorOpenOn(const std::string& path);

// Points every COM number at a path that does not exist, so that no test
// reaches a real device of the machine by accident.
void DetachAllComPorts();
