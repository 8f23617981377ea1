// SPDX-License-Identifier: MIT
#include "platform.h"

#include <QLocale>

namespace autoapp::platform {

QString decimalSeparator() {
    return QLocale::system().decimalPoint();
}

void onRegionalSettingsChange(std::function<void()> /*handler*/) {
    // Nothing announces a change of the locale to a running program here.
}

} // namespace autoapp::platform
