// A keyboard and a pointer on a Wayland compositor, for the tests that
// drive a whole program as a user does: one virtual keyboard that stays
// plugged in for the whole run, with the keymap of a standard PC keyboard
// (evdev, pc105, us), and one virtual pointer.
//   wayland_input [keysym ...]
// Each keysym named goes on a key of its own that the standard keymap
// leaves empty, so that text beyond the keyboard's letters can be typed.
// Then one command a line on standard input, each answered on standard
// output by "done", or by "error: <why>":
//   map <keysym> ...        the standard keymap again, with these keysyms
//                           on empty keys instead; only before the program
//                           under test starts, for the reason below
//   key <combination> ...   each in turn, as "Tab", "alt+F4", "ctrl+a"
//   type <text>             the UTF-8 text, letter by letter
//   move <x> <y>            the pointer to that point of the output, in
//                           logical pixels of a <width> x <height> layout
//   size <width> <height>   the layout's size (1280 x 1024 until told)
//   click                   the left button pressed and released
//
// Why not a tool that makes a keyboard for each key it sends: a keymap
// that changes under a program makes GTK 3 miss accelerators and key
// bindings (it finds them by the hardware keycode the first keymap gave
// each key), and a keyboard that comes and goes takes the seat's keyboard
// away between keys, so the first press of the next one can arrive before
// the program has a keyboard to take it. A real keyboard does neither.
//
// The two protocols are the compositor's own extensions; their code is
// generated at build time from the descriptions in protocols/.
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT of linux/input-event-codes.h
constexpr uint32_t kReleased = 0;
constexpr uint32_t kPressed = 1;
// xkb keycodes are the kernel's key codes plus 8.
constexpr uint32_t kEvdevOffset = 8;

struct Globals {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    Globals* globals = static_cast<Globals*>(data);
    if (strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr) {
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        globals->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        globals->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

uint32_t Milliseconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// Where a keysym is: the key, and whether Shift reaches it.
struct KeyPlace {
    xkb_keycode_t key = XKB_KEYCODE_INVALID;
    bool shifted = false;
};

class Keymap {
public:
    Keymap() : context_(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES)) {}
    ~Keymap()
    {
        if (keymap_) xkb_keymap_unref(keymap_);
        if (context_) xkb_context_unref(context_);
    }
    Keymap(const Keymap&) = delete;
    Keymap& operator=(const Keymap&) = delete;

    // The standard keymap, with each extra keysym on an empty key.
    bool Build(const std::vector<std::string>& extra, std::string* why)
    {
        if (context_ == nullptr) return Fail(why, "no xkb context");
        const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
        xkb_keymap* standard = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (standard == nullptr) return Fail(why, "the standard keymap does not compile");
        char* text = xkb_keymap_get_as_string(standard, XKB_KEYMAP_FORMAT_TEXT_V1);
        std::string source = text ? text : "";
        free(text);
        std::string added;
        xkb_keycode_t next = xkb_keymap_min_keycode(standard);
        for (const std::string& name : extra) {
            const xkb_keysym_t sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
            if (sym == XKB_KEY_NoSymbol) {
                xkb_keymap_unref(standard);
                return Fail(why, "no keysym " + name);
            }
            // Not keycode 8: it is the kernel's key 0, which stands for no
            // key at all.
            while (next <= xkb_keymap_max_keycode(standard) &&
                   (next <= kEvdevOffset || xkb_keymap_key_get_name(standard, next) == nullptr ||
                    xkb_keymap_num_layouts_for_key(standard, next) != 0))
                ++next;
            if (next > xkb_keymap_max_keycode(standard)) {
                xkb_keymap_unref(standard);
                return Fail(why, "no free key for " + name);
            }
            added += "    key <" + std::string(xkb_keymap_key_get_name(standard, next)) + "> { [ " +
                     name + " ] };\n";
            ++next;
        }
        xkb_keymap_unref(standard);
        // Into the symbols section, before its closing brace.
        const size_t symbols = source.find("xkb_symbols");
        const size_t end = symbols == std::string::npos ? symbols : source.find("\n};", symbols);
        if (end == std::string::npos) return Fail(why, "the keymap has no symbols section");
        source.insert(end + 1, added);
        xkb_keymap* compiled = xkb_keymap_new_from_string(
            context_, source.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (compiled == nullptr) return Fail(why, "the keymap with the extra keys does not compile");
        // The one in use stays when the new one cannot be made.
        if (keymap_) xkb_keymap_unref(keymap_);
        keymap_ = compiled;
        text_ = source;
        return true;
    }

    const std::string& Text() const { return text_; }
    xkb_keymap* Compiled() const { return keymap_; }

    KeyPlace Find(xkb_keysym_t sym) const
    {
        KeyPlace place;
        for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap_);
             key <= xkb_keymap_max_keycode(keymap_); ++key) {
            if (xkb_keymap_num_layouts_for_key(keymap_, key) == 0) continue;
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap_, key, 0);
            for (xkb_level_index_t level = 0; level < levels && level < 2; ++level) {
                const xkb_keysym_t* syms = nullptr;
                const int n = xkb_keymap_key_get_syms_by_level(keymap_, key, 0, level, &syms);
                if (n == 1 && syms[0] == sym) {
                    place.key = key;
                    place.shifted = level == 1;
                    return place;
                }
            }
        }
        return place;
    }

private:
    static bool Fail(std::string* why, const std::string& what)
    {
        *why = what;
        return false;
    }

    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    std::string text_;
};

class Devices {
public:
    Devices(wl_display* display, const Globals& globals, const Keymap& keymap)
        : display_(display), keymap_(keymap)
    {
        keyboard_ =
            zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.keyboards, globals.seat);
        if (globals.pointers != nullptr)
            pointer_ =
                zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointers, globals.seat);
    }
    ~Devices()
    {
        if (state_) xkb_state_unref(state_);
        if (pointer_) zwlr_virtual_pointer_v1_destroy(pointer_);
        if (keyboard_) zwp_virtual_keyboard_v1_destroy(keyboard_);
        wl_display_roundtrip(display_);
    }
    Devices(const Devices&) = delete;
    Devices& operator=(const Devices&) = delete;

    bool SendKeymap(std::string* why)
    {
        const std::string& text = keymap_.Text();
        const int fd = memfd_create("tessal-keymap", MFD_CLOEXEC);
        if (fd < 0) return Fail(why, std::string("memfd_create: ") + strerror(errno));
        const size_t size = text.size() + 1;  // with its NUL, as the protocol asks
        bool written = true;
        for (size_t done = 0; written && done < size;) {
            const ssize_t n = write(fd, text.c_str() + done, size - done);
            if (n > 0) done += static_cast<size_t>(n);
            else if (n < 0 && errno == EINTR) continue;
            else written = false;
        }
        if (!written) {
            close(fd);
            return Fail(why, std::string("writing the keymap: ") + strerror(errno));
        }
        zwp_virtual_keyboard_v1_keymap(keyboard_, XKB_KEYMAP_FORMAT_TEXT_V1, fd,
                                       static_cast<uint32_t>(size));
        close(fd);
        if (state_) xkb_state_unref(state_);
        state_ = xkb_state_new(keymap_.Compiled());
        if (state_ == nullptr) return Fail(why, "no keyboard state for the keymap");
        return Settle(why);
    }

    // One combination such as "ctrl+shift+Tab": the modifiers held, the key
    // pressed and released, the modifiers let go in reverse order.
    bool Combination(const std::string& combination, std::string* why)
    {
        std::vector<std::string> parts;
        std::stringstream stream(combination);
        for (std::string part; std::getline(stream, part, '+');) parts.push_back(part);
        if (parts.empty() || parts.back().empty()) return Fail(why, "no key in " + combination);
        std::vector<xkb_keycode_t> held;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            const char* name = ModifierKey(parts[i]);
            if (name == nullptr) return Fail(why, "no modifier " + parts[i]);
            const KeyPlace place = keymap_.Find(xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS));
            if (place.key == XKB_KEYCODE_INVALID) return Fail(why, "no key for " + parts[i]);
            held.push_back(place.key);
        }
        const xkb_keysym_t sym =
            xkb_keysym_from_name(parts.back().c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
        KeyPlace place = keymap_.Find(sym);
        if (place.key == XKB_KEYCODE_INVALID) return Fail(why, "no key for " + parts.back());
        for (xkb_keycode_t key : held) Key(key, kPressed);
        Key(place.key, kPressed);
        Key(place.key, kReleased);
        for (auto key = held.rbegin(); key != held.rend(); ++key) Key(*key, kReleased);
        return Settle(why);
    }

    bool Type(const std::string& text, std::string* why)
    {
        const KeyPlace shift = keymap_.Find(XKB_KEY_Shift_L);
        for (size_t i = 0; i < text.size();) {
            uint32_t codepoint = 0;
            const size_t length = DecodeUtf8(text, i, &codepoint);
            if (length == 0) return Fail(why, "the text is not UTF-8");
            i += length;
            const KeyPlace place = keymap_.Find(xkb_utf32_to_keysym(codepoint));
            if (place.key == XKB_KEYCODE_INVALID) {
                char code[16];
                snprintf(code, sizeof code, "U+%04X", codepoint);
                return Fail(why, std::string("no key for ") + code + " (name it at the start)");
            }
            if (place.shifted) Key(shift.key, kPressed);
            Key(place.key, kPressed);
            Key(place.key, kReleased);
            if (place.shifted) Key(shift.key, kReleased);
            // A moment between letters, as a fast typist leaves: key repeat
            // and the program's own reading never see two at once.
            if (!Settle(why)) return false;
            usleep(20000);
        }
        return true;
    }

    bool Move(uint32_t x, uint32_t y, std::string* why)
    {
        if (pointer_ == nullptr) return Fail(why, "the compositor has no virtual pointers");
        zwlr_virtual_pointer_v1_motion_absolute(pointer_, Milliseconds(), x, y, width_, height_);
        zwlr_virtual_pointer_v1_frame(pointer_);
        return Settle(why);
    }

    bool Click(std::string* why)
    {
        if (pointer_ == nullptr) return Fail(why, "the compositor has no virtual pointers");
        for (uint32_t state : {kPressed, kReleased}) {
            zwlr_virtual_pointer_v1_button(pointer_, Milliseconds(), kLeftButton, state);
            zwlr_virtual_pointer_v1_frame(pointer_);
        }
        return Settle(why);
    }

    void Size(uint32_t width, uint32_t height)
    {
        width_ = width;
        height_ = height;
    }

private:
    static bool Fail(std::string* why, const std::string& what)
    {
        *why = what;
        return false;
    }

    static const char* ModifierKey(const std::string& name)
    {
        if (name == "ctrl" || name == "control") return "Control_L";
        if (name == "alt") return "Alt_L";
        if (name == "shift") return "Shift_L";
        if (name == "super") return "Super_L";
        return nullptr;
    }

    static size_t DecodeUtf8(const std::string& text, size_t at, uint32_t* codepoint)
    {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 0;
        if (length == 0 || at + length > text.size()) return 0;
        uint32_t value = length == 1 ? lead : lead & (0x7f >> length);
        for (size_t i = 1; i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(text[at + i]);
            if (next >> 6 != 2) return 0;
            value = value << 6 | (next & 0x3f);
        }
        *codepoint = value;
        return length;
    }

    // The compositor passes on the modifiers a virtual keyboard says it
    // holds, not those its keys would give, so they are said after every
    // key that changes them.
    void Key(xkb_keycode_t key, uint32_t state)
    {
        zwp_virtual_keyboard_v1_key(keyboard_, Milliseconds(), key - kEvdevOffset, state);
        const xkb_state_component changed =
            xkb_state_update_key(state_, key, state == kPressed ? XKB_KEY_DOWN : XKB_KEY_UP);
        if ((changed & (XKB_STATE_MODS_EFFECTIVE | XKB_STATE_LAYOUT_EFFECTIVE)) == 0) return;
        zwp_virtual_keyboard_v1_modifiers(keyboard_,
                                          xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    }

    // Returns once the compositor has handled every request so far.
    bool Settle(std::string* why)
    {
        if (wl_display_roundtrip(display_) < 0)
            return Fail(why, std::string("the compositor went away: ") + strerror(errno));
        return true;
    }

    wl_display* display_;
    const Keymap& keymap_;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    xkb_state* state_ = nullptr;
    uint32_t width_ = 1280;
    uint32_t height_ = 1024;
};

bool Run(Devices& devices, Keymap& keymap, const std::string& line, std::string* why)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "map") {
        std::vector<std::string> extra;
        for (std::string name; words >> name;) extra.push_back(name);
        return keymap.Build(extra, why) && devices.SendKeymap(why);
    }
    if (command == "key") {
        std::string combination;
        bool any = false;
        while (words >> combination) {
            if (!devices.Combination(combination, why)) return false;
            any = true;
        }
        if (!any) *why = "key: no key named";
        return any;
    }
    if (command == "type") {
        const size_t start = line.find("type ");
        return devices.Type(start == std::string::npos ? "" : line.substr(start + 5), why);
    }
    if (command == "move" || command == "size") {
        long x = -1;
        long y = -1;
        if (!(words >> x >> y) || x < 0 || y < 0) {
            *why = command + ": two numbers needed";
            return false;
        }
        if (command == "size") {
            devices.Size(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            return true;
        }
        return devices.Move(static_cast<uint32_t>(x), static_cast<uint32_t>(y), why);
    }
    if (command == "click") return devices.Click(why);
    *why = "unknown command " + command;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> extra(argv + 1, argv + argc);
    Keymap keymap;
    std::string why;
    if (!keymap.Build(extra, &why)) {
        fprintf(stderr, "wayland_input: %s\n", why.c_str());
        return 1;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        fprintf(stderr, "wayland_input: no Wayland display\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    if (globals.seat == nullptr || globals.keyboards == nullptr) {
        fprintf(stderr, "wayland_input: the compositor offers no seat or no virtual keyboards\n");
        wl_display_disconnect(display);
        return 1;
    }
    int status = 0;
    {
        Devices devices(display, globals, keymap);
        if (!devices.SendKeymap(&why)) {
            fprintf(stderr, "wayland_input: %s\n", why.c_str());
            status = 1;
        } else {
            std::cout << "ready" << std::endl;
            for (std::string line; std::getline(std::cin, line);) {
                if (line.empty()) continue;
                if (Run(devices, keymap, line, &why)) std::cout << "done" << std::endl;
                else std::cout << "error: " << why << std::endl;
            }
        }
    }
    if (globals.pointers) zwlr_virtual_pointer_manager_v1_destroy(globals.pointers);
    // The keyboards' manager has no destroy request: the proxy alone goes.
    zwp_virtual_keyboard_manager_v1_destroy(globals.keyboards);
    wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return status;
}
