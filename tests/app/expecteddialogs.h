// SPDX-License-Identifier: MIT
#pragma once

#include "dialogdriver.h"

#include <QCoreApplication>
#include <QString>

// The program's dialogs as the user reads them, in the terms DialogDriver records.
namespace expected {

using Seen = DialogDriver::Seen;

inline Seen prompt(const QString& title, const QString& text) {
    return {QStringLiteral("prompt"), title, text};
}
inline Seen message(const QString& text) {
    return {QStringLiteral("message"), QCoreApplication::applicationName(), text};
}
inline Seen error(const QString& text) {
    return {QStringLiteral("error"), QCoreApplication::applicationName(), text};
}
inline Seen question(const QString& text) {
    return {QStringLiteral("question"), QStringLiteral("Bestätigung"), text};
}

inline const Seen kModellPrompt =
    prompt(QStringLiteral("Erzeugung eines neuen Autos"), QStringLiteral("Modellname: "));
// An empty caption shows as a blank: Qt would put the application's name into an empty one.
inline const QString kBlankCaption = QStringLiteral(" ");
inline const Seen kVolumenPrompt = prompt(kBlankCaption, QStringLiteral("Tankvolumen: "));
inline const Seen kVerbrauchPrompt = prompt(kBlankCaption, QStringLiteral("Verbrauch: "));
inline const Seen kTankenPrompt = prompt(QStringLiteral("Tanken"), QStringLiteral("Menge: "));
inline const Seen kFahrenPrompt = prompt(QStringLiteral("Fahren"), QStringLiteral("Entfernung: "));
inline const Seen kReplace = question(QStringLiteral("Dann wird das bisherige Auto vernichtet!"));

} // namespace expected
