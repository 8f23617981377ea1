// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// What a screen reader needs beyond what the window shows, without changing what it shows.
namespace autoapp {

// Speaks 'text' through the user's screen reader, unasked: a widget with the notification role,
// which draws nothing, is shown with it as its name. Screen readers speak a notification as it
// appears, whatever has the focus (Orca does; a changed name or description of the focused
// control it does not speak). Spoken once the window is active again, after the focus has come
// back from a dialog, so the announcement of the focus does not cut it off.
void announce(QWidget* window, const QString& text);

// The text announced last in 'window', empty when none; for tests.
QString lastAnnouncement(const QWidget* window);

// For a widget hidden when the window is created and shown later (the picture, the inspection
// notice): Qt 6.4 reports only the change of "showing" when a widget is shown, so a screen reader
// that saw the widget hidden would keep it as invisible and leave it out of its review of the
// window. When the widget is first shown while a screen reader listens, the screen reader is told
// it is a new object instead, whose state it then reads afresh.
void reportAsShownLater(QWidget* widget);

} // namespace autoapp
