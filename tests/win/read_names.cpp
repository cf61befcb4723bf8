// Reads another program's window as a screen reader on Windows does,
// through the system's accessibility API: for the first visible window of
// the program's class and each window inside it, the accessible object of
// its client area, its role, its name and its description. One line per
// window, in UTF-8, with the description's line ends as "\n":
//   <classes>\t<role>\t<name>\t<description>
// where <classes> is "frame" for the window itself, and for a window inside
// it the class names from the frame's child down to it, joined by ">".
// Exits 1 when there is no such window.
//   read_names.exe
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <string>

namespace {

// The toolkit's class for its windows.
const wchar_t kFrameClass[] = L"wxWindowNR";

std::string Utf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size,
                        nullptr, nullptr);
    return bytes;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

void PrintAccessible(HWND window, const std::wstring& classes)
{
    IAccessible* accessible = nullptr;
    std::wstring role = L"?", name, description;
    if (SUCCEEDED(AccessibleObjectFromWindow(window, OBJID_CLIENT, IID_IAccessible,
                                             reinterpret_cast<void**>(&accessible))) &&
        accessible != nullptr) {
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        VARIANT roleId;
        VariantInit(&roleId);
        if (SUCCEEDED(accessible->get_accRole(self, &roleId)) && roleId.vt == VT_I4) {
            wchar_t text[64] = {};
            GetRoleTextW(static_cast<DWORD>(roleId.lVal), text, 64);
            role = text;
        }
        VariantClear(&roleId);
        BSTR accName = nullptr;
        if (accessible->get_accName(self, &accName) == S_OK && accName != nullptr) {
            name = accName;
        }
        SysFreeString(accName);
        BSTR accDescription = nullptr;
        if (accessible->get_accDescription(self, &accDescription) == S_OK &&
            accDescription != nullptr) {
            for (const wchar_t* c = accDescription; *c != L'\0'; ++c) {
                if (*c == L'\n') description += L"\\n";
                else if (*c != L'\r') description += *c;
            }
        }
        SysFreeString(accDescription);
        accessible->Release();
    }
    printf("%s\t%s\t%s\t%s\n", Utf8(classes).c_str(), Utf8(role).c_str(), Utf8(name).c_str(),
           Utf8(description).c_str());
}

struct Walk {
    HWND frame;
};

BOOL CALLBACK PrintChild(HWND child, LPARAM data)
{
    const HWND frame = reinterpret_cast<Walk*>(data)->frame;
    std::wstring classes = ClassOf(child);
    for (HWND parent = GetParent(child); parent != nullptr && parent != frame;
         parent = GetParent(parent)) {
        classes = ClassOf(parent) + L">" + classes;
    }
    PrintAccessible(child, classes);
    return TRUE;
}

BOOL CALLBACK FindFrame(HWND window, LPARAM found)
{
    if (!IsWindowVisible(window) || ClassOf(window) != kFrameClass) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

}  // namespace

int main()
{
    CoInitialize(nullptr);
    HWND frame = nullptr;
    EnumWindows(FindFrame, reinterpret_cast<LPARAM>(&frame));
    if (frame == nullptr) return 1;
    PrintAccessible(frame, L"frame");
    Walk walk{frame};
    EnumChildWindows(frame, PrintChild, reinterpret_cast<LPARAM>(&walk));
    fflush(stdout);
    CoUninitialize();
    return 0;
}
