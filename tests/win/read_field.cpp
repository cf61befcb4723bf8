// Reads what another program's window shows in its read-only field, as a
// screen reader would: it asks the control for its text, which Windows
// passes between processes, and reads none of the program's memory.
// Writes the text to standard output in UTF-8; exits 1 when no visible
// window has such a field.
//   read_field.exe
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

BOOL CALLBACK FindReadOnlyEdit(HWND child, LPARAM found)
{
    wchar_t name[16] = {};
    GetClassNameW(child, name, 16);
    if (lstrcmpiW(name, L"Edit") == 0 && (GetWindowLongW(child, GWL_STYLE) & ES_READONLY)) {
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindWindowWithField(HWND window, LPARAM found)
{
    if (!IsWindowVisible(window)) return TRUE;
    EnumChildWindows(window, FindReadOnlyEdit, found);
    return *reinterpret_cast<HWND*>(found) == nullptr;
}

}  // namespace

int main()
{
    HWND field = nullptr;
    EnumWindows(FindWindowWithField, reinterpret_cast<LPARAM>(&field));
    if (field == nullptr) return 1;
    const LRESULT length = SendMessageW(field, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT got = SendMessageW(field, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(got));
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size,
                        nullptr, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
}
