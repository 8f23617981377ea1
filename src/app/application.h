// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Start-up of the program around its window: everything the window expects to be in place before
// it is created, shared by the executable and the tests.
namespace autoapp {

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
