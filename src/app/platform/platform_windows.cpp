// SPDX-License-Identifier: MIT
#include "platform.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QLocale>
#include <QWidget>

#include <windows.h>

#include <cwchar>
#include <iterator>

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
// the widgets are told once, after the messages of this round have been handled.
class RegionalSettingsFilter final : public QAbstractNativeEventFilter {
public:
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
                qApp,
                [this] {
                    pending_ = false;
                    const QWidgetList windows = QApplication::topLevelWidgets();
                    for (QWidget* window : windows) {
                        QEvent change(QEvent::LocaleChange);
                        QCoreApplication::sendEvent(window, &change);
                    }
                },
                Qt::QueuedConnection);
        }
        return false; // Qt and the other windows see the message as well
    }

private:
    bool pending_ = false;
};

} // namespace

void forwardRegionalSettingsChanges() {
    static RegionalSettingsFilter filter;
    static bool installed = false;
    if (!installed) {
        qApp->installNativeEventFilter(&filter);
        installed = true;
    }
}

} // namespace autoapp::platform
