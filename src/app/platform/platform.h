// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

// What the program asks of the operating system itself because Qt does not pass it on, behind one
// interface: platform_windows.cpp on Windows, platform_wasm.cpp in the browser, platform_unix.cpp
// elsewhere.
namespace autoapp::platform {

// The decimal separator of the user's regional settings as the system holds it now, read afresh
// at every call.
QString decimalSeparator();

// From now on, 'handler' is called, once per change, when the user changes the regional settings
// while the program runs. Windows announces the change to every window (WM_SETTINGCHANGE
// "intl"), which Qt 6 does not hand on; a browser announces a new language ("languagechange");
// Linux desktops announce none, and Qt reads the locale once. Call once.
void onRegionalSettingsChange(std::function<void()> handler);

} // namespace autoapp::platform
