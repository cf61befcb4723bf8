// Times a program's start as its user sees it on an X display: from the
// exec to the map of its first top-level window, and to the first frame the
// program draws into that window (the X server's first damage report on it
// after the map), with the program's peak memory at the map.
//
//   window_clock [--leave] <program> [argument ...]
//
// Prints one line, "map_ms frame_ms peak_rss_kb pid window", and then ends
// the program, or with --leave lets it run on (its pid and its window's id
// are on the line).
//
// Damage is asked for on every new top-level window as it is created, before
// it can be mapped, so that no drawing is missed; a window list or a window
// manager would see the map at the same moment.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPatienceSeconds = 60;

// Windows may be gone before a request about them arrives.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long PeakRssKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:" && status >> value) return value;
    }
    return 0;
}

bool WaitForEvent(Display* display, Clock::time_point start)
{
    const int fd = ConnectionNumber(display);
    while (XPending(display) == 0) {
        const double left = kPatienceSeconds * 1000.0 - MillisecondsSince(start);
        if (left <= 0) return false;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval wait{static_cast<time_t>(left / 1000), static_cast<suseconds_t>(0)};
        if (select(fd + 1, &readable, nullptr, nullptr, &wait) < 0 && errno != EINTR) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int first = 1;
    bool leave = false;
    if (argc > 1 && strcmp(argv[1], "--leave") == 0) {
        leave = true;
        ++first;
    }
    if (first >= argc) {
        fprintf(stderr, "usage: window_clock [--leave] <program> [argument ...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        fprintf(stderr, "window_clock: no display\n");
        return 1;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        fprintf(stderr, "window_clock: the display has no DAMAGE extension\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        perror("window_clock: fork");
        return 1;
    }
    if (pid == 0) {
        close(ConnectionNumber(display));
        execvp(argv[first], argv + first);
        perror("window_clock: exec");
        _exit(127);
    }

    Window shown = 0;
    double mapMs = -1, frameMs = -1;
    long peakKb = 0;
    while (frameMs < 0 && WaitForEvent(display, start)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify && !event.xcreatewindow.override_redirect) {
            XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
        } else if (event.type == MapNotify && shown == 0 && !event.xmap.override_redirect) {
            mapMs = MillisecondsSince(start);
            peakKb = PeakRssKb(pid);
            shown = event.xmap.window;
        } else if (event.type == damageEvent + XDamageNotify) {
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            if (shown != 0 && damage.drawable == shown) frameMs = MillisecondsSince(start);
            XDamageSubtract(display, damage.damage, None, None);
        }
    }
    XCloseDisplay(display);
    int status = 0;
    if (frameMs < 0) {
        fprintf(stderr, "window_clock: %s showed no window within %d s\n", argv[first],
                kPatienceSeconds);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return 1;
    }
    printf("%.1f %.1f %ld %d 0x%lx\n", mapMs, frameMs, peakKb, static_cast<int>(pid), shown);
    fflush(stdout);
    if (!leave) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return 0;
}
