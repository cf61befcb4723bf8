#include "own_home.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

void RemoveTree(const std::string& path)
{
    std::error_code error;
    std::filesystem::remove_all(path, error);
}

// The machine's fonts as they are, with a cache folder of the home's
// before the machine's: fontconfig writes a cache it lacks into the first
// of them it may write to, and reads valid ones from all.
bool WriteFontsConf(const std::string& file, const std::string& cache)
{
    FILE* f = fopen(file.c_str(), "w");
    if (f == nullptr) return false;
    const bool written =
        fprintf(f,
                "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                "<fontconfig>\n  <cachedir>%s</cachedir>\n"
                "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n</fontconfig>\n",
                cache.c_str()) > 0;
    return fclose(f) == 0 && written;
}

[[noreturn]] void Stop(const std::string& home)
{
    fprintf(stderr, "cannot make a home of the tests' own, %s: %s\n", home.c_str(), strerror(errno));
    exit(1);
}

}  // namespace

OwnHome::OwnHome()
{
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tessal-home.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) Stop(pattern);
    const std::string home = name.data();
    const struct {
        const char* variable;
        std::string value;
    } places[] = {{"HOME", home},
                  {"XDG_CONFIG_HOME", home + "/.config"},
                  {"XDG_DATA_HOME", home + "/.local/share"},
                  {"XDG_CACHE_HOME", home + "/.cache"},
                  {"XDG_STATE_HOME", home + "/.local/state"}};
    bool set = true;
    for (const auto& place : places) set = set && setenv(place.variable, place.value.c_str(), 1) == 0;
    const char* fonts = getenv("FONTCONFIG_FILE");
    if (set && (fonts == nullptr || *fonts == '\0')) {
        const std::string file = home + "/fonts.conf";
        set = WriteFontsConf(file, home + "/.cache/fontconfig") &&
              setenv("FONTCONFIG_FILE", file.c_str(), 1) == 0;
    }
    if (!set) {
        RemoveTree(home);
        Stop(home);
    }
    path_ = home;
    owner_ = getpid();
}

OwnHome::~OwnHome()
{
    if (!path_.empty() && getpid() == owner_) RemoveTree(path_);
}
