// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Start-up of the program around its window: everything the window expects to be in place before
// it is created, shared by the executable and the tests.
namespace autoapp {

// The platform to ask Qt for where its own choice serves the user worse, or empty to leave it to
// Qt. On a GNOME Wayland session with Xwayland at hand this is X11 ("xcb;wayland": Wayland if
// Xwayland turns out to be missing): mutter neither draws a title bar for Wayland clients nor
// places their dialogs, so Qt would draw its own bar with buttons a dialog must not have and leave
// the prompts wherever mutter puts a new window; through Xwayland mutter frames the window and
// centres its modal dialogs, as for every X11 program. QT_QPA_PLATFORM or a -platform argument
// stay the user's choice. 'variable' reads the environment, 'arguments' is the command line.
QByteArray desktopPlatform(const std::function<QByteArray(const char*)>& variable,
                           const QStringList& arguments);

// Call before the QApplication exists: hands desktopPlatform's choice, if any, to Qt.
void chooseDesktopPlatform(int argc, const char* const* argv);

// Call once, right after the QApplication exists and before the window is created: sets the
// application title, loads Qt's German texts, maps the window's font to an installed one with the
// same metrics, reads the decimal separator and routes the car's messages to a modal box.
void initialiseApplication();

// The title rule: the program file's name without directory and without everything from its
// first ".", every character after the first in lower case ("AUTO.EXE" -> "Auto").
QString applicationTitleFromPath(const QString& programPath);

// The decimal separator of the user's regional settings when it is one character, else ".".
QString regionalDecimalSeparator();

// Where the regional separator is read from: the system locale unless replaced. Qt on Linux reads
// the locale once, so tests replace the source to exercise a change of regional settings.
using SeparatorSource = QString (*)();
void setDecimalSeparatorSource(SeparatorSource source);

// Hands the regional separator to the car's number text; called at start and on LocaleChange.
void updateDecimalSeparator();

} // namespace autoapp
