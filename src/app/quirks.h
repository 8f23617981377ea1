// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QWidget;

// What the program does only because a particular Qt, compositor or desktop needs it, kept in one
// place. Each entry names who needs it, the versions it was measured on and the condition under
// which it acts; when the last of those versions is no longer supported, the entry and its call
// go. Everything else in the program uses public Qt API the same way on every platform.
namespace autoapp::quirks {

// GNOME's mutter 43 (Debian 12) neither draws a title bar for Wayland clients nor places their
// dialogs, so Qt 6.4 would draw its own bar, with buttons a dialog must not have, and leave the
// prompts wherever mutter puts a new window; through Xwayland mutter frames the window and centres
// its modal dialogs, as for every X11 program. mutter 48 (Debian 13) still draws no title bar for
// Wayland clients: Qt 6.8 draws its own, with a shadow it reports as part of the frame, so the
// window would stand 376 x 363 instead of 396 x 383 (measured); its dialogs are parented and modal
// through xdg-dialog there. On a GNOME Wayland session with Xwayland at hand this is therefore
// "xcb;wayland" (Wayland if Xwayland turns out to be missing), else empty to leave the choice to
// Qt. QT_QPA_PLATFORM or a -platform argument stay the user's choice.
// 'variable' reads the environment, 'arguments' is the command line.
QByteArray desktopPlatform(const std::function<QByteArray(const char*)>& variable,
                           const QStringList& arguments);

// Call before the QApplication exists: hands desktopPlatform's choice, if any, to Qt.
void chooseDesktopPlatform(int argc, const char* const* argv);

// Qt's GTK 3 platform theme (Debian's qt6-gtk-platformtheme, which a GNOME desktop installs with
// Qt; measured with Qt 6.4 and GTK 3.24 on mutter 43) starts GTK inside the program, and GTK
// loads its own accessibility bridge: the program then registers twice on the accessibility bus
// under its name, once by Qt with its window and once by GTK with nothing, and a screen reader
// or a tool that finds the program by its name may take the empty one. GTK shows nothing here,
// so its bridge is kept out (NO_AT_BRIDGE=1, which the bridge honours); Qt's own is unaffected.
// A value the user set stays. Call before the QApplication exists.
void keepGtkOffTheAccessibilityBus();

// The width a title bar needs to show 'caption' whole. Qt cannot ask the window manager for its
// title font or its decoration, so both are estimated (see quirks.cpp), and KWin's numbering of
// a caption that another window of the program shows is allowed for (captionAsShown).
int captionWidth(const QString& caption);

// The caption a title bar will show for a new dialog: KWin (5.27 and 6) numbers a caption that a
// window of the program already shows, compared without the blanks around it, so next to the
// window "  Auto" a box captioned "Auto" is shown as "Auto <2>".
QString captionAsShown(const QString& caption);

// While a modal dialog is open, a click on the window it blocks makes Wayland compositors (KWin
// 5.27, mutter 43) activate that window, which then takes no key: what the user types is lost.
// The window hands the activation on to the dialog, so the keyboard focus comes back to it. X11
// window managers do this themselves; there it changes nothing.
void passActivationToModalDialog(QWidget* window);

// For a widget hidden when the window is created and shown later (the picture, the inspection
// notice): Qt's AT-SPI bridge (measured on 6.4) reports only the change of "showing" when a widget
// is shown, so a screen reader that saw the widget hidden keeps it as invisible and leaves it out
// of its review of the window. When the widget is first shown while a screen reader listens, the
// screen reader is told it is a new object instead, whose state it then reads afresh.
void reportAsShownLater(QWidget* widget);

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// Qt before 6.8 has no announcement event. Instead a widget with the notification role, which
// draws nothing, takes no room and no focus, is shown with 'text' as its name: screen readers
// (Orca 43) speak a notification as it appears, whatever has the focus.
void speakAsNotification(QWidget* window, const QString& text);
#endif

} // namespace autoapp::quirks
