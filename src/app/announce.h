// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// What a screen reader needs beyond what the window shows, without changing what it shows.
namespace autoapp {

// Speaks 'text' through the user's screen reader, unasked (an accessibility announcement; on Qt
// before 6.8 see quirks::speakAsNotification). Spoken once the window is active again, after the
// focus has come back from a dialog, so the screen reader's announcement of the focus does not
// cut it off.
void announce(QWidget* window, const QString& text);

// The text announced last in 'window', empty when none; for tests.
QString lastAnnouncement(const QWidget* window);

} // namespace autoapp
