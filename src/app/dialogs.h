// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QFontMetricsF;
class QInputDialog;
class QLabel;
class QLineEdit;
class QMessageBox;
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
// All boxes wrap their text at half the screen's width at most, and a word too wide for the
// width the box's label really gets anywhere within it, so every character can be read; Ctrl+C
// copies the exact message. Boxes and prompts are at least as wide as their caption needs.
void showErrorBox(const QString& text);

// 'text' with invisible break hints (U+200B) between the characters of every run without spaces
// that is wider than 'width' in 'metrics', so word wrapping can break it; other text unchanged.
QString breakableText(const QString& text, const QFontMetricsF& metrics, qreal width);

// The parts of Qt's dialogs that Qt offers no public access to, found by type and text; null
// when a Qt version builds its dialogs otherwise, which the tests check.
QLabel* messageLabel(const QMessageBox& box); // the label showing box.text()
QLineEdit* promptLineEdit(const QInputDialog& dialog);
QLabel* promptLabel(const QInputDialog& dialog); // the label showing dialog.labelText()

// Appends "." unless the text is empty or its last character's code is not above that of ".".
QString withPeriod(const QString& text);

} // namespace autoapp
