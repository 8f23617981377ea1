// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

// The car talks to the user through a modal message box, but the car must not know the toolkit.
// The window installs a handler that shows a modal box and returns when it is dismissed; tests
// install a recorder. showMessage returns normally once the handler has returned.
namespace autocore {

using MessageHandler = std::function<void(const std::string& text)>;

// Installs a process-wide handler and returns the previous one. An empty handler restores the
// default, which writes the text to standard error.
MessageHandler setMessageHandler(MessageHandler handler);

void showMessage(const std::string& text);

} // namespace autocore
