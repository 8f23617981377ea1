// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QFontMetrics;
class QWidget;

// The program's modal dialogs, all with German buttons. Each runs a nested event loop and returns
// when the user has answered.
namespace autoapp {

// The window every dialog belongs to: each dialog is transient for it, so no window manager lets
// the window cover an open dialog. The dialogs are still centred on the screen, not on the window.
// Held weakly: once the window is gone the dialogs have no owner.
void setDialogOwner(QWidget* window);

// Caption (an empty one shows as blank, not as the application's name), word-wrapped prompt,
// one line holding the default fully selected (at most 255 characters), "OK" on Enter and
// "Abbrechen" on Esc. Returns the typed text on "OK" and the default in every other case.
QString inputPrompt(const QString& caption, const QString& prompt, const QString& defaultText);

// "Bestätigung" with a question mark; true only when "OK" is pressed.
bool confirm(const QString& message);

// The car's messages: the application title as caption, no icon, one "OK".
void showMessageBox(const QString& text);

// Every error of a command: stop icon, the application title, the text with a period added
// unless it already ends in punctuation (see withPeriod).
// All boxes wrap their text at half the screen's width, a word too long for a line anywhere
// within it, so every character can be read.
void showErrorBox(const QString& text);

// 'text' with invisible break hints (U+200B) between the characters of every run without spaces
// that is wider than 'width' in 'metrics', so word wrapping can break it; other text unchanged.
QString breakableText(const QString& text, const QFontMetrics& metrics, int width);

// Appends "." unless the text is empty or its last character's code is not above that of ".".
QString withPeriod(const QString& text);

} // namespace autoapp
