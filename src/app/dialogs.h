// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// The program's modal dialogs, all with German buttons. Each runs a nested event loop and returns
// when the user has answered.
namespace autoapp {

// Caption, word-wrapped prompt, one line holding the default fully selected (at most 255
// characters), "OK" on Enter and "Abbrechen" on Esc. Returns the typed text on "OK" and the
// default in every other case.
QString inputPrompt(const QString& caption, const QString& prompt, const QString& defaultText);

// "Bestätigung" with a question mark; true only when "OK" is pressed.
bool confirm(const QString& message);

// The car's messages: the application title as caption, no icon, one "OK".
void showMessageBox(const QString& text);

// Every error of a command: stop icon, the application title, the text with a period added
// unless it already ends in punctuation (see withPeriod).
void showErrorBox(const QString& text);

// Appends "." unless the text is empty or its last character's code is not above that of ".".
QString withPeriod(const QString& text);

} // namespace autoapp
