// Pseudo-terminal pairs standing in for serial devices.
#pragma once

#include <string>
#include <vector>

#include "patience.h"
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
    std::string Read(size_t count, int timeoutMs = kPatienceMs);

private:
    int master_ = -1;
    std::string slavePath_;
    std::vector<int> attached_;
};

// Waits until the slave end, as this process holds it open, has `count`
// bytes waiting to be read. False when they did not come in time.
bool WaitForInput(const std::string& slavePath, size_t count, int timeoutMs = kPatienceMs);

// Points COMn, or every COM number, at a path that does not exist, so that
// no test reaches a real device of the machine by accident. The second also
// sends the layer's lock files to a folder of this test process's own.
void DetachComPort(int comNumber);
void DetachAllComPorts();

// That folder.
std::string TestLockFolder();
