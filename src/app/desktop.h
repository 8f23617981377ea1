// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>
#include <QString>

#include <functional>

class QAbstractButton;
class QWidget;

// How the main window fits into the user's desktop, whichever window manager or compositor
// draws it. Each helper attaches a small watcher to the widget and lives as long as it does.
namespace autoapp {

// Places the window so that its outer rectangle, frame included, is 'outer': once the window
// system reports the frame it draws around the window, the client area shrinks by the frame's
// extents and the frame stands at the rectangle's corner. Without a frame the client area is the
// whole rectangle. It happens once, when the frame first becomes known; later a user may move
// and resize the window as they like.
void keepOuterGeometry(QWidget* window, QRect outer);

// Calls 'handler' whenever the window moves to another screen (QWindow::screenChanged), from the
// moment the window system has made the window.
void onScreenChange(QWidget* window, std::function<void()> handler);

// Return and Enter on the keypad press the button while it has the keyboard focus, as Space does,
// without the button becoming a default button of its window.
void pressOnReturn(QAbstractButton* button);

} // namespace autoapp
