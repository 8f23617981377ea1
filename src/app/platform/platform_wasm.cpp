// SPDX-License-Identifier: MIT
#include "platform.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <string>
#include <utility>

namespace autoapp::platform {

namespace {

using emscripten::val;

std::function<void()>& regionalSettingsHandler() {
    static std::function<void()> handler;
    return handler;
}

// Called by the browser for every "languagechange" event, with the event.
void languageChanged(val /*event*/) {
    if (const auto& handler = regionalSettingsHandler()) {
        handler();
    }
}

} // namespace

// The page's regional settings are the browser's language: the separator is the one the
// browser's own number format uses for it, asked afresh, as the user may change the language
// while the page is open. Qt's system locale keeps the language it found at start.
QString decimalSeparator() {
    const val language = val::global("navigator")["language"];
    const val parts =
        val::global("Intl")["NumberFormat"].new_(language).call<val>("formatToParts", 1.5);
    const int count = parts["length"].as<int>();
    for (int i = 0; i < count; ++i) {
        const val part = parts[i];
        if (part["type"].as<std::string>() == "decimal") {
            return QString::fromStdString(part["value"].as<std::string>());
        }
    }
    return QStringLiteral(".");
}

void onRegionalSettingsChange(std::function<void()> handler) {
    regionalSettingsHandler() = std::move(handler);
    static const bool listening = [] {
        val::global("window").call<void>("addEventListener", std::string("languagechange"),
                                         val::module_property("autoLanguageChanged"));
        return true;
    }();
    (void)listening;
}

} // namespace autoapp::platform

EMSCRIPTEN_BINDINGS(auto_platform) {
    emscripten::function("autoLanguageChanged", &autoapp::platform::languageChanged);
}
