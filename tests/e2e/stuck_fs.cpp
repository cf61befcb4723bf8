// A file system that answers until its one file has been opened, and never
// again after that, as a network mount whose server has gone away does.
//     stuck_fs <mount point>
// Runs in the foreground until it is killed: once stuck, it waits in its own
// request for good, which no signal but SIGKILL ends, as on a dead server.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> opened{false};

void StuckOnceOpened()
{
    if (!opened) return;
    for (;;) pause();
}

void* Init(fuse_conn_info*, fuse_config* config)
{
    // Nothing cached: every look at the file asks the file system.
    config->attr_timeout = 0;
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*)
{
    StuckOnceOpened();
    std::memset(st, 0, sizeof *st);
    st->st_atime = st->st_mtime = st->st_ctime = std::time(nullptr);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, "/file") == 0) {
        st->st_mode = S_IFREG | 0644;
        st->st_nlink = 1;
        return 0;
    }
    return -ENOENT;
}

int ReadDir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags)
{
    StuckOnceOpened();
    for (const char* name : {".", "..", "file"}) fill(buffer, name, nullptr, 0, fuse_fill_dir_flags{});
    return 0;
}

int Open(const char*, fuse_file_info*)
{
    opened = true;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: stuck_fs <mount point>\n", stderr);
        return 2;
    }
    fuse_operations operations{};
    operations.init = Init;
    operations.getattr = GetAttr;
    operations.readdir = ReadDir;
    operations.open = Open;
    // In the foreground, one request at a time: the one that sticks holds
    // the file system, as a server that has gone does.
    char foreground[] = "-f", single[] = "-s";
    char* args[] = {argv[0], foreground, single, argv[1], nullptr};
    return fuse_main(4, args, &operations, nullptr);
}
