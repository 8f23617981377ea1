// SPDX-License-Identifier: MIT
#include "platform.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QLocale>

#include <windows.h>

#include <cwchar>
#include <iterator>
#include <utility>

namespace autoapp::platform {

QString decimalSeparator() {
    // Qt's system locale keeps the locale it found at start: after the user picks another format,
    // it would still answer with the old one's separator. The system's own answer is current.
    wchar_t buffer[LOCALE_NAME_MAX_LENGTH] = {};
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buffer,
                                       static_cast<int>(std::size(buffer)));
    if (length <= 1) {
        return QLocale::system().decimalPoint();
    }
    return QString::fromWCharArray(buffer, length - 1);
}

namespace {

// Every top-level window of the program gets the broadcast, so one change arrives several times:
// the handler is called once, after the messages of this round have been handled.
class RegionalSettingsFilter final : public QAbstractNativeEventFilter {
public:
    explicit RegionalSettingsFilter(std::function<void()> handler) : handler_(std::move(handler)) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message,
                           qintptr* /*result*/) override {
        if (eventType != "windows_generic_MSG") {
            return false;
        }
        const auto* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_SETTINGCHANGE && msg->lParam != 0 &&
            std::wcscmp(reinterpret_cast<const wchar_t*>(msg->lParam), L"intl") == 0 && !pending_) {
            pending_ = true;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this] {
                    pending_ = false;
                    handler_();
                },
                Qt::QueuedConnection);
        }
        return false; // Qt and the other windows see the message as well
    }

private:
    std::function<void()> handler_;
    bool pending_ = false;
};

} // namespace

void onRegionalSettingsChange(std::function<void()> handler) {
    // Lives as long as the program: Qt keeps the filter until the application ends.
    static RegionalSettingsFilter filter(std::move(handler));
    static const bool installed = [] {
        QCoreApplication::instance()->installNativeEventFilter(&filter);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace autoapp::platform
