// SPDX-License-Identifier: MIT
#include "messages.h"

#include <iostream>
#include <utility>

namespace autocore {
namespace {

// Routes message texts through one replaceable handler, which both public functions reach by
// reference through currentHandler().
void writeToStandardError(const std::string& text) {
    std::cerr << text << '\n';
}

MessageHandler& currentHandler() {
    // Built on the first call, so it exists even for callers running during static initialisation.
    static MessageHandler handler = writeToStandardError;
    return handler;
}

} // namespace

MessageHandler setMessageHandler(MessageHandler handler) {
    // An empty std::function stored here would make showMessage throw std::bad_function_call.
    if (!handler) {
        handler = writeToStandardError;
    }
    return std::exchange(currentHandler(), std::move(handler));
}

void showMessage(const std::string& text) {
    currentHandler()(text);
}

} // namespace autocore
