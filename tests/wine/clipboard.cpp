// SPDX-License-Identifier: MIT
// Prints the text on the Windows clipboard in UTF-8 and empties the clipboard, so that the next
// call shows only what was copied after this one; exit status 1 when it holds no text. The tests
// of the Windows program under Wine read what a user copies with it (tests/e2e/wine.py).
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

int main() {
    // Another program may hold the clipboard for a moment (Wine's own X11 bridge does).
    for (int attempt = 0; !OpenClipboard(nullptr); ++attempt) {
        if (attempt == 100) {
            std::fputs("clipboard: cannot open the clipboard\n", stderr);
            return 2;
        }
        Sleep(20);
    }
    std::string text;
    bool found = false;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
            const int size =
                WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
            if (size > 0) {
                text.resize(static_cast<std::size_t>(size));
                WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
                text.pop_back(); // the terminating zero
                found = true;
            }
            GlobalUnlock(data);
        }
    }
    EmptyClipboard();
    CloseClipboard();
    if (!found) {
        return 1;
    }
    _setmode(_fileno(stdout), _O_BINARY); // the text as copied, line ends included
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
