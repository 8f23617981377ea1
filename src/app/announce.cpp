// SPDX-License-Identifier: MIT
#include "announce.h"

#include "quirks.h"

#include <QAccessible>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace autoapp {
namespace {

constexpr std::chrono::milliseconds kLongestWaitForFocus{500};

class Announcer : public QObject {
    Q_OBJECT

public:
    explicit Announcer(QWidget* window) : QObject(window), window_(window) {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &Announcer::speak);
        window->installEventFilter(this);
    }

    void say(const QString& text) {
        pending_ = text;
        // Right away in an active window; else when it is active again (eventFilter), and where
        // the focus may not come back, not later than kLongestWaitForFocus.
        if (window_->isActiveWindow()) {
            timer_.start(0);
        } else if (quirks::applies(quirks::Quirk::AnnouncementWithoutFocus, quirks::current())) {
            timer_.start(kLongestWaitForFocus);
        }
    }

    const QString& last() const { return last_; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::WindowActivate && !pending_.isNull()) {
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
        last_ = pending_;
        pending_ = QString();
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        QAccessibleAnnouncementEvent event(window_, last_);
        QAccessible::updateAccessibility(&event);
#else
        quirks::speakAsNotification(window_, last_);
#endif
    }

    QWidget* window_;
    QString pending_;
    QString last_;
    QTimer timer_;
};

} // namespace

void announce(QWidget* window, const QString& text) {
    auto* announcer = window->findChild<Announcer*>(QString(), Qt::FindDirectChildrenOnly);
    if (announcer == nullptr) {
        announcer = new Announcer(window);
    }
    announcer->say(text);
}

QString lastAnnouncement(const QWidget* window) {
    const auto* announcer = window->findChild<Announcer*>(QString(), Qt::FindDirectChildrenOnly);
    return announcer != nullptr ? announcer->last() : QString();
}

} // namespace autoapp

#include "announce.moc"
