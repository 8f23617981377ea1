// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QWidget;

// What the program does only because a particular Qt, compositor, desktop or platform needs it,
// kept in one place. Each entry names who needs it, the versions it was measured on and the
// condition under which it acts, which the code checks (applies() below, or the entry's own
// test); everywhere else it does nothing. When the last of those versions is no longer
// supported, the entry and its call go.
//
// Workarounds that cannot live here, because they act where Qt or the build is configured, are
// listed with their place:
// - src/app/CMakeLists.txt, "--no-zstd": the Windows build compiles its resources with the
//   host's rcc (Debian's Qt 6.4, built with zstd), whose zstd output the Qt built for Windows
//   without zstd cannot read; only in the Windows and the browser build (Debian 13's rcc and
//   Qt for WebAssembly, built without zstd likewise).
// - src/app/desktop.cpp, OuterSizeKeeper: mutter 44 and later (measured with mutter 48, Debian
//   13) withdraw the window to frame it and map it again, and Qt calls it minimised meanwhile;
//   the frame counts once the window's state is back to normal, which changes nothing where a
//   window manager frames a window without withdrawing it.
// - tests/app/testsupport.h, AUTO_TRY_VERIFY and AUTO_TRY_COMPARE: Qt 6.8's QTRY_ macros narrow
//   their std::chrono timeout to int at every use, which -Wconversion reports in the test's code.
// - src/app/announce.cpp, speakAsNotification below: Qt before 6.8 has no announcement event
//   (a compile-time switch, as the event's class does not exist there).
namespace autoapp::quirks {

// Where the program runs, as far as a workaround's condition asks: current() reads it from Qt
// and the environment, a test gives its own.
struct Circumstances {
    bool windows = false;        // a Windows program (on Windows, or under Wine)
    QString platform;            // Qt's platform plugin: "xcb", "wayland", "windows", "wasm", …
    QByteArray desktops;         // XDG_CURRENT_DESKTOP, names separated by ':'
    QByteArray platformTheme;    // QT_QPA_PLATFORMTHEME, the user's choice of Qt's theme
    bool screenReader = false;   // an assistive technology listens to Qt
    bool windowFontThere = true; // the window's font, "MS Sans Serif", is installed
};

// What is known now; before the QApplication exists, without the platform, the screen reader
// and the fonts.
Circumstances current();

enum class Quirk {
    // Qt's GTK 3 platform theme (Debian's qt6-gtk-platformtheme, which a GNOME desktop installs
    // with Qt; measured with Qt 6.4 and GTK 3.24 on mutter 43) starts GTK inside the program, and
    // GTK loads its own accessibility bridge: the program then registers twice on the
    // accessibility bus under its name, once by Qt with its window and once by GTK with nothing,
    // and a screen reader or a tool that finds the program by its name may take the empty one.
    // Where Qt loads that theme (QT_QPA_PLATFORMTHEME=gtk3, or unset on the desktops Qt gives it:
    // GNOME, Cinnamon, Unity, MATE, Xfce, LXDE) GTK's bridge is kept out.
    GtkAccessibilityBridgeOff,
    // KWin (5.27 and 6.3) numbers a caption that a window of the program already shows, compared
    // without the blanks around it: next to the window "  Auto" a box captioned "Auto" is shown
    // as "Auto <2>", and the box must be wide enough for that. On KDE Plasma desktops.
    KWinCaptionNumbering,
    // While a modal dialog is open, a click on the window it blocks makes Wayland compositors
    // (KWin 5.27, mutter 43) activate that window, which then takes no key: what the user types
    // is lost. The window hands the activation on to the dialog. X11 window managers and Windows
    // do this themselves. On Wayland.
    ModalActivationHandOver,
    // Qt's AT-SPI bridge reports only the change of "showing" when a widget hidden at start is
    // shown, so a screen reader that saw it hidden keeps it as invisible and leaves it out of its
    // review of the window; the screen reader is told it is a new object instead. Measured on
    // Qt 6.4 with Orca 43 and Qt 6.8 with Orca 48: without it, flat review misses the picture
    // and the notice on both. Through AT-SPI (not on Windows, not in the browser), while a screen
    // reader listens.
    AccessibleRenewal,
    // After a dialog closes, the window that opened it gets the focus back, and an announcement
    // waits for that (see announce.h). An X server without a window manager gives it to nobody
    // (measured with Qt 6.4 on Xvfb; openbox, KWin, mutter, sway and the offscreen platform give
    // it back): there the announcement is made after 500 ms without it. On X11.
    AnnouncementWithoutFocus,
    // The window's layout is measured for "MS Sans Serif", which Linux lacks; fontconfig would
    // fall back to a wider face and clip the captions. Where it is missing, Liberation Sans,
    // which has the same metrics, stands in (Arial after it). The browser has no fonts to give:
    // there the page brings Liberation Sans along.
    WindowFontSubstitute,
    // Qt for WebAssembly (6.8.2, measured in Chromium 156) activates a window before its
    // widgets are shown, and so moves the focus from the widget chosen to another one: the main
    // window's "Erzeugen" loses it to the "Modell" field, a prompt's field to its "OK", and what
    // the user types into the prompt is lost. Once the window is shown, the widget that had the
    // focus when the window was activated gets it back from the activation (not from the
    // program, which may move it meanwhile). In the browser.
    BrowserFocus,
    // Qt for WebAssembly (6.8.2) shows every main window full screen, filling the page, as its
    // platform asks (ShowIsFullScreen): the window's fixed layout would sit in a corner of an
    // empty page without its title bar. It is shown as a window instead, at its place, as on a
    // desktop. In the browser.
    BrowserWindowState,
    // Qt for WebAssembly (6.8.2) runs its event loop as the browser's, so QApplication::exec()
    // never returns: once the window is closed the program would go on with nothing, and the
    // page stay empty. When the last window is closed the page is told, and says that the
    // program has ended. In the browser.
    BrowserEndsWithWindow,
};

bool applies(Quirk quirk, const Circumstances& circumstances);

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

// GtkAccessibilityBridgeOff: NO_AT_BRIDGE=1, which GTK's bridge honours; Qt's own is unaffected.
// A value the user set stays. Call before the QApplication exists.
void keepGtkOffTheAccessibilityBus();

// The width a title bar needs to show 'caption' whole. Qt cannot ask the window manager for its
// title font or its decoration, so both are estimated (see quirks.cpp), and KWin's numbering is
// allowed for (captionAsShown).
int captionWidth(const QString& caption);

// The caption a title bar will show for a new dialog: with KWinCaptionNumbering, "… <2>" where a
// visible window of the program shows the same caption; elsewhere the caption itself.
QString captionAsShown(const QString& caption);

// ModalActivationHandOver for 'window', where 'circumstances' call for it.
void passActivationToModalDialog(QWidget* window, const Circumstances& circumstances = current());

// AccessibleRenewal for a widget hidden when the window is created and shown later (the picture,
// the inspection notice).
void reportAsShownLater(QWidget* widget);

// WindowFontSubstitute. Call once the QApplication exists, before the window is created.
void substituteWindowFont();

// BrowserFocus, from now on. Call once the QApplication exists.
void keepChosenFocus();

// Shows the main window, as a window where BrowserWindowState applies, and ends the program
// with it where BrowserEndsWithWindow does.
void showMainWindow(QWidget* window);

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// Qt before 6.8 has no announcement event. Instead a widget with the notification role, which
// draws nothing, takes no room and no focus, is shown with 'text' as its name: screen readers
// (Orca 43) speak a notification as it appears, whatever has the focus.
void speakAsNotification(QWidget* window, const QString& text);
#endif

} // namespace autoapp::quirks
