// SPDX-License-Identifier: MIT
#include "quirks.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFocusEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#ifdef Q_OS_WASM
#include <emscripten/val.h>

#include <string>
#endif

namespace autoapp::quirks {
namespace {

const QString kWindowFont = QStringLiteral("MS Sans Serif");

// The names of XDG_CURRENT_DESKTOP, upper case, as Qt compares them.
QList<QByteArray> desktopNames(const Circumstances& circumstances) {
    return circumstances.desktops.toUpper().split(':');
}

bool loadsGtkTheme(const Circumstances& circumstances) {
    if (!circumstances.platformTheme.isEmpty()) {
        return circumstances.platformTheme.split(';').contains("gtk3");
    }
    static const QList<QByteArray> gtkDesktops{"GNOME", "X-CINNAMON", "UNITY",
                                               "MATE",  "XFCE",       "LXDE"};
    const QList<QByteArray> names = desktopNames(circumstances);
    return std::any_of(names.begin(), names.end(),
                       [](const QByteArray& name) { return gtkDesktops.contains(name); });
}

} // namespace

Circumstances current() {
    Circumstances circumstances;
#ifdef Q_OS_WIN
    circumstances.windows = true;
#endif
    circumstances.desktops = qgetenv("XDG_CURRENT_DESKTOP");
    circumstances.platformTheme = qgetenv("QT_QPA_PLATFORMTHEME");
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        circumstances.platform = QGuiApplication::platformName();
        circumstances.screenReader = QAccessible::isActive();
        circumstances.windowFontThere = QFontDatabase::hasFamily(kWindowFont);
    }
    return circumstances;
}

bool applies(Quirk quirk, const Circumstances& circumstances) {
    switch (quirk) {
    case Quirk::GtkAccessibilityBridgeOff:
        return !circumstances.windows && loadsGtkTheme(circumstances);
    case Quirk::KWinCaptionNumbering:
        return !circumstances.windows && desktopNames(circumstances).contains("KDE");
    case Quirk::ModalActivationHandOver:
        return circumstances.platform.startsWith(QStringLiteral("wayland"));
    case Quirk::AccessibleRenewal:
        return !circumstances.windows && circumstances.platform != QStringLiteral("wasm") &&
               circumstances.screenReader;
    case Quirk::AnnouncementWithoutFocus:
        return circumstances.platform == QStringLiteral("xcb");
    case Quirk::WindowFontSubstitute:
        return !circumstances.windowFontThere;
    case Quirk::BrowserFocus:
    case Quirk::BrowserWindowState:
    case Quirk::BrowserEndsWithWindow:
        return circumstances.platform == QStringLiteral("wasm");
    }
    return false;
}

QByteArray desktopPlatform(const std::function<QByteArray(const char*)>& variable,
                           const QStringList& arguments) {
    // Qt reads "-platform" and "--platform" alike.
    const bool platformArgument = arguments.contains(QStringLiteral("-platform")) ||
                                  arguments.contains(QStringLiteral("--platform"));
    if (platformArgument || !variable("QT_QPA_PLATFORM").isEmpty() ||
        variable("XDG_SESSION_TYPE") != "wayland" || variable("DISPLAY").isEmpty()) {
        return {};
    }
    // A list such as "ubuntu:GNOME" or "GNOME-Classic:GNOME"; names are compared without case.
    for (const QByteArray& desktop : variable("XDG_CURRENT_DESKTOP").split(':')) {
        if (desktop.compare("GNOME", Qt::CaseInsensitive) == 0) {
            return QByteArrayLiteral("xcb;wayland");
        }
    }
    return {};
}

void chooseDesktopPlatform(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    const QByteArray platform =
        desktopPlatform([](const char* name) { return qgetenv(name); }, arguments);
    if (!platform.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", platform);
    }
}

void keepGtkOffTheAccessibilityBus() {
    if (applies(Quirk::GtkAccessibilityBridgeOff, current()) &&
        !qEnvironmentVariableIsSet("NO_AT_BRIDGE")) {
        qputenv("NO_AT_BRIDGE", "1");
    }
}

// The caption in the desktop's title font (QFontDatabase::TitleFont, the application font where
// the platform names none) plus 112 px for the decoration, assumed to be four 24 px squares (icon
// and three buttons) and 8 px of padding on each side, about what Openbox's default theme draws at
// 1x; Breeze (KWin) and mutter's title bars were measured to fit within it. sway draws no buttons
// but a monospace caption, wider than the title font; the allowance is assumed to cover the
// difference for captions as short as this program's.
int captionWidth(const QString& caption) {
    constexpr int kDecorationAllowance = 4 * 24 + 2 * 8;
    const QFontMetrics title(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    return title.horizontalAdvance(captionAsShown(caption)) + kDecorationAllowance;
}

QString captionAsShown(const QString& caption) {
    const QString trimmed = caption.trimmed();
    if (trimmed.isEmpty() || !applies(Quirk::KWinCaptionNumbering, current())) {
        return caption;
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    const bool taken = std::any_of(windows.begin(), windows.end(), [&trimmed](QWidget* window) {
        return window->isVisible() && window->windowTitle().trimmed() == trimmed;
    });
    return taken ? trimmed + QStringLiteral(" <2>") : caption;
}

namespace {

// Wayland leaves the focus to the client, which asks for the dialog's activation (xdg-activation,
// with the click's serial as the proof that the user acted). Asked after the activation has been
// handled, not inside it.
class ModalActivation : public QObject {
public:
    explicit ModalActivation(QWidget* window) : QObject(window) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) {
            QPointer<QWidget> modal = QApplication::activeModalWidget();
            if (modal && modal != watched) {
                QMetaObject::invokeMethod(
                    modal,
                    [modal] {
                        if (modal && modal->isVisible() && !modal->isActiveWindow()) {
                            modal->activateWindow();
                        }
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }
};

// Once the screen reader has seen the widget shown, the showing changes Qt reports suffice, so
// this happens once only (Qt keeps a connection for every accessible object it ever made for a
// widget, so renewing at every show would grow).
class Renewer : public QObject {
public:
    explicit Renewer(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Show comes before Qt reports the widget as showing.
        if (event->type() == QEvent::Show && !renewed_ &&
            applies(Quirk::AccessibleRenewal, current())) {
            renewed_ = true;
            if (QAccessibleInterface* old = QAccessible::queryAccessibleInterface(watched)) {
                QAccessibleEvent gone(old, QAccessible::ObjectDestroyed);
                QAccessible::updateAccessibility(&gone);
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
            }
            QAccessibleEvent made(watched, QAccessible::ObjectCreated);
            QAccessible::updateAccessibility(&made);
        }
        return false;
    }

private:
    bool renewed_ = false;
};

} // namespace

void passActivationToModalDialog(QWidget* window, const Circumstances& circumstances) {
    if (applies(Quirk::ModalActivationHandOver, circumstances)) {
        new ModalActivation(window);
    }
}

void reportAsShownLater(QWidget* widget) {
    // A screen reader may start listening after the window was made, so whether one listens is
    // asked when the widget is shown.
    Circumstances possible = current();
    possible.screenReader = true;
    if (applies(Quirk::AccessibleRenewal, possible)) {
        new Renewer(widget);
    }
}

void substituteWindowFont() {
    // A browser lends the page none of its fonts: the browser build carries the substitute in its
    // resources (src/app/web), which no other build has.
    static const QString carried = QStringLiteral(":/fonts/LiberationSans-Regular.ttf");
    if (QFile::exists(carried)) {
        QFontDatabase::addApplicationFont(carried);
    }
    if (applies(Quirk::WindowFontSubstitute, current())) {
        QFont::insertSubstitutions(kWindowFont,
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    }
}

namespace {

// Gives the widget chosen before a window was shown its focus back once the window is shown and
// active; the text field among them then takes the typing (the platform focuses the page's input
// element for it).
class ChosenFocusKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr) {
            return false;
        }
        if (event->type() == QEvent::WindowActivate && widget->isWindow()) {
            // The window is told before Qt places the focus; what it places then, in this round
            // of events, is the activation's.
            activated_ = widget;
            chosen_ = widget->focusWidget();
            QTimer::singleShot(0, this, [this] {
                activated_ = nullptr;
                chosen_ = nullptr;
            });
        } else if (event->type() == QEvent::FocusIn && activated_ != nullptr &&
                   widget->window() == activated_ && chosen_ != nullptr && widget != chosen_ &&
                   static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason) {
            // Once the window is shown; a focus the program sets meanwhile has another reason.
            QTimer::singleShot(0, chosen_, [chosen = chosen_] {
                if (chosen != nullptr && chosen->isVisible()) {
                    chosen->setFocus(Qt::ActiveWindowFocusReason);
                }
            });
        }
        return false;
    }

private:
    QPointer<QWidget> activated_;
    QPointer<QWidget> chosen_;
};

} // namespace

void showMainWindow(QWidget* window) {
    const Circumstances now = current();
#ifdef Q_OS_WASM
    if (applies(Quirk::BrowserEndsWithWindow, now)) {
        // The page is told (src/app/web/Auto.html.in). The runtime stays: ended, it would be
        // called all the same by what Qt left listening in the page, and read freed memory.
        QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [] {
            const emscripten::val window = emscripten::val::global("window");
            window.call<void>("dispatchEvent",
                              emscripten::val::global("Event").new_(std::string("autoended")));
        });
    }
#endif
    if (applies(Quirk::BrowserWindowState, now)) {
        window->showNormal();
    } else {
        window->show();
    }
}

void keepChosenFocus() {
    if (applies(Quirk::BrowserFocus, current())) {
        qApp->installEventFilter(new ChosenFocusKeeper(qApp));
    }
}

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
namespace {

class Notification : public QWidget {
public:
    explicit Notification(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("Ansage"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 0, 0);
    }
};

QAccessibleInterface* notificationFactory(const QString&, QObject* object) {
    if (auto* notification = dynamic_cast<Notification*>(object)) {
        return new QAccessibleWidget(notification, QAccessible::Notification);
    }
    return nullptr;
}

} // namespace

void speakAsNotification(QWidget* window, const QString& text) {
    static const bool installed = [] {
        QAccessible::installFactory(notificationFactory);
        return true;
    }();
    Q_UNUSED(installed);
    auto* notification = dynamic_cast<Notification*>(
        window->findChild<QWidget*>(QStringLiteral("Ansage"), Qt::FindDirectChildrenOnly));
    if (notification == nullptr) {
        notification = new Notification(window);
    }
    // Hidden and shown again: a screen reader speaks a notification when it appears.
    notification->hide();
    notification->setAccessibleName(text);
    notification->show();
}
#endif

} // namespace autoapp::quirks
