// Port discovery: which of COM1 ... COM9 it lists, in what form, and that it
// never opens the devices it finds.
#include <cstring>
#include <grp.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "comm_api.h"
#include "comm_testing.h"
#include "descriptors.h"
#include "emulation.h"
#include "port_listing.h"
#include "pty_pair.h"
#include "serial.h"
#include "tty_description.h"

namespace {

TEST(Discovery, OverriddenPathMustBeACharacterDevice)
{
    char dir[] = "/tmp/tessal-discovery-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/regular";
    close(open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    OverrideComDevice(2, file.c_str());
    OverrideComDevice(3, dir);
    // A character device that no other process has open (unlike /dev/null).
    OverrideComDevice(5, "/dev/full");

    Listing list;
    EXPECT_EQ(list.Written(), std::vector<std::string>{"COM5"});
    DetachAllComPorts();
    unlink(file.c_str());
    rmdir(dir);
}

TEST(Discovery, NeverOpensTheDeviceItFinds)
{
    PtyPair pty;
    pty.AttachAs(4);
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, pty.slavePath().c_str(), IN_OPEN), 0);
    char events[4096];

    const Listing list;
    EXPECT_EQ(list.Written(), std::vector<std::string>{"COM4"});
    EXPECT_EQ(list.survey.described[3], 1);
    EXPECT_LT(read(watch, events, sizeof events), 0) << "discovery opened the device";

    SKIP_WHERE_EMULATION_LACKS_TTY_IOCTLS();
    // The watch does see a real open.
    ASSERT_EQ(SerialOpen(3, 9600), 0);
    EXPECT_GT(read(watch, events, sizeof events), 0);
    SerialClose(3);
    close(watch);
}

TEST(Discovery, BothNameFormsReachTheSamePort)
{
    PtyPair pty;
    pty.AttachAs(3);
    for (const char* name : {"COM3", "\\\\.\\COM3", "com3"}) {
        HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        EXPECT_EQ(GetLastError(), 0u) << name;
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << name;
        EXPECT_TRUE(CloseHandle(h)) << name;
    }
    for (const char* name : {"COM4", "\\\\.\\COM4", "COM0", "COM03", "COM17", "LPT1", "COM",
                             "COM3x", "\\\\.\\", "", "/dev/null"}) {
        HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << name;
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << name;
        EXPECT_FALSE(CloseHandle(h));
    }
}

TEST(Describe, NamesTheDeviceOfEachComNumber)
{
    PtyPair pty;
    pty.AttachAs(4);
    const SerialPortInfo info = Described(3);
    EXPECT_EQ(info.device, pty.slavePath());
    // A pseudo-terminal has no sysfs entry to say what it is.
    EXPECT_STREQ(info.description, "");
    if (geteuid() == 0) {
        EXPECT_EQ(info.accessible, 1);
    }
}

// The access check as the unprivileged user "nobody" sees a node: root
// passes every check, so the case runs in a child that has dropped root.
DeviceAccess AccessAsNobody(const std::string& path)
{
    int out[2];
    if (pipe(out) != 0) return {true, "pipe failed"};
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 ||
                               setuid(65534) != 0)) {
            _exit(2);
        }
        const DeviceAccess access = CheckDeviceAccess(path);
        const std::string answer = (access.accessible ? "1" : "0") + access.group;
        _exit(write(out[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size())
                  ? 0
                  : 3);
    }
    close(out[1]);
    char buf[128];
    const ssize_t n = read(out[0], buf, sizeof buf);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {true, "child failed"};
    return {buf[0] == '1', std::string(buf + 1, static_cast<size_t>(n - 1))};
}

TEST(DeviceAccess, AUserWithoutRightsIsToldWhichGroupOfTheNodeToJoin)
{
    if (geteuid() != 0) GTEST_SKIP() << "making device nodes of another group needs root";
    // Not dialout, so that the group is seen to come from the node.
    const group* uucp = getgrnam("uucp");
    ASSERT_NE(uucp, nullptr);
    char dir[] = "/tmp/tessal-access-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_EQ(chmod(dir, 0755), 0);
    const struct {
        const char* name;
        mode_t mode;
        bool accessible;
        const char* group;
    } cases[] = {
        {"group-rw", 0660, false, "uucp"},
        {"group-r", 0640, false, ""},  // joining would not give write access
        {"owner-only", 0600, false, ""},
        {"everyone", 0666, true, ""},
    };
    for (const auto& c : cases) {
        const std::string node = std::string(dir) + "/" + c.name;
        // The same device as /dev/null: never opened here, only looked at.
        ASSERT_EQ(mknod(node.c_str(), S_IFCHR | c.mode, makedev(1, 3)), 0) << c.name;
        ASSERT_EQ(chmod(node.c_str(), c.mode), 0);
        ASSERT_EQ(chown(node.c_str(), 0, uucp->gr_gid), 0);
        const DeviceAccess seen = AccessAsNobody(node);
        EXPECT_EQ(seen.accessible, c.accessible) << c.name;
        EXPECT_EQ(seen.group, c.group) << c.name;
        // Root may open every one of them.
        EXPECT_TRUE(CheckDeviceAccess(node).accessible) << c.name;
        unlink(node.c_str());
    }
    rmdir(dir);
}

}  // namespace
