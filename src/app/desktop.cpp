// SPDX-License-Identifier: MIT
#include "desktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace autoapp {
namespace {

// The frame arrives after the window: an X11 window manager reparents the mapped window and
// announces its extents, a compositor with client-side decorations reports them at creation.
// Either way Qt follows with a show, move or resize event, and the extents are known from then on.
// mutter 44 and later withdraw the window to frame it and map it again: Qt calls it minimised
// meanwhile, so the frame counts once its state is back to normal.
// Measured with Qt 6.4 and 6.8 under openbox 3.6, mutter 43 and 48 (Xwayland), KWin 5.27 and 6.3
// and sway 1.7 and 1.10; a platform that reports no frame leaves the window at the whole rectangle.
class OuterSizeKeeper : public QObject {
public:
    OuterSizeKeeper(QWidget* window, QRect outer) : QObject(window), outer_(outer) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            apply(static_cast<QWidget*>(watched));
            break;
        default:
            break;
        }
        return false;
    }

private:
    void apply(QWidget* window) {
        if (applied_ || !window->isVisible() || window->windowState() != Qt::WindowNoState) {
            return;
        }
        const QSize frameExtent = window->frameGeometry().size() - window->size();
        if (frameExtent.width() <= 0 && frameExtent.height() <= 0) {
            return; // no frame yet, or none at all: the client area is the whole window
        }
        // Once only: a window manager that drops the frame of a maximised window, or a user who
        // drags the window to another size, must not be undone.
        applied_ = true;
        window->resize(outer_.size() - frameExtent);
        // A shown window's position is its frame's; platforms that placed the client at the
        // corner before the frame was known are corrected here.
        if (window->pos() != outer_.topLeft()) {
            window->move(outer_.topLeft());
        }
    }

    QRect outer_;
    bool applied_ = false;
};

// The window's QWindow exists only once the widget is made native, which Qt announces with
// WinIdChange; the screen is followed from then on.
class ScreenFollower : public QObject {
public:
    ScreenFollower(QWidget* window, std::function<void()> handler)
        : QObject(window), handler_(std::move(handler)) {
        window->installEventFilter(this);
        follow(window);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show) {
            follow(static_cast<QWidget*>(watched));
        }
        return false;
    }

private:
    void follow(QWidget* window) {
        QWindow* handle = window->windowHandle();
        if (handle == nullptr || handle == followed_) {
            return;
        }
        followed_ = handle;
        connect(handle, &QWindow::screenChanged, this, [this] { handler_(); });
    }

    std::function<void()> handler_;
    QWindow* followed_ = nullptr;
};

class ReturnPresses : public QObject {
public:
    explicit ReturnPresses(QAbstractButton* button) : QObject(button) {
        button->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!isReturn || key->modifiers() & ~Qt::KeypadModifier) {
            return false;
        }
        // A held key repeats; one press is one command, as with Space.
        if (!key->isAutoRepeat()) {
            static_cast<QAbstractButton*>(watched)->click();
        }
        return true;
    }
};

} // namespace

void keepOuterGeometry(QWidget* window, QRect outer) {
    new OuterSizeKeeper(window, outer);
}

void onScreenChange(QWidget* window, std::function<void()> handler) {
    new ScreenFollower(window, std::move(handler));
}

void pressOnReturn(QAbstractButton* button) {
    new ReturnPresses(button);
}

} // namespace autoapp
