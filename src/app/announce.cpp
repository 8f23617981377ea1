// SPDX-License-Identifier: MIT
#include "announce.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace autoapp {
namespace {

constexpr std::chrono::milliseconds kLongestWaitForFocus{500};

// Draws nothing and takes no room and no focus; only its accessible side exists.
class Announcement : public QWidget {
    Q_OBJECT

public:
    explicit Announcement(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("Ansage"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 0, 0);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &Announcement::speak);
        window->installEventFilter(this);
    }

    void say(const QString& text) {
        pending_ = text;
        // Right away in an active window; else when it is active again (eventFilter), but not
        // later than kLongestWaitForFocus, for a window system that does not give the focus back.
        timer_.start(window()->isActiveWindow() ? std::chrono::milliseconds(0)
                                                : kLongestWaitForFocus);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window() && event->type() == QEvent::WindowActivate && !pending_.isNull()) {
            // On the next turn of the event loop: after the focus event the activation brings,
            // so the focus is announced first.
            timer_.start(0);
        }
        return false;
    }

private:
    void speak() {
        if (pending_.isNull()) {
            return;
        }
        // Hidden and shown again: a screen reader speaks a notification when it appears.
        hide();
        setAccessibleName(pending_);
        pending_ = QString();
        show();
    }

    QString pending_;
    QTimer timer_;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* announcement = qobject_cast<Announcement*>(object)) {
        return new QAccessibleWidget(announcement, QAccessible::Notification);
    }
    return nullptr;
}

void installFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Screen readers keep what they learnt of an object; Qt 6.4 tells them only that a shown widget
// is now "showing", not that it is "visible", so a widget they met hidden stays invisible to them.
// When such a widget is first shown while a screen reader listens, it is told that the old object
// is gone and a new one has come in its place, which it then asks for its state. Once it has seen
// the widget shown, the showing changes Qt reports suffice. (Once only: Qt keeps a connection for
// every accessible object it ever made for a widget, so renewing at every show would grow.)
class Renewer : public QObject {
public:
    explicit Renewer(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Show comes before Qt reports the widget as showing.
        if (event->type() == QEvent::Show && !renewed_ && QAccessible::isActive()) {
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

void announce(QWidget* window, const QString& text) {
    installFactory();
    auto* announcement = window->findChild<Announcement*>(QString(), Qt::FindDirectChildrenOnly);
    if (announcement == nullptr) {
        announcement = new Announcement(window);
    }
    announcement->say(text);
}

QString lastAnnouncement(const QWidget* window) {
    const auto* announcement =
        window->findChild<Announcement*>(QString(), Qt::FindDirectChildrenOnly);
    return announcement != nullptr ? announcement->accessibleName() : QString();
}

void reportAsShownLater(QWidget* widget) {
    new Renewer(widget);
}

} // namespace autoapp

#include "announce.moc"
