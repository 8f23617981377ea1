// SPDX-License-Identifier: MIT
#include "application.h"

#include "dialogs.h"
#include "platform/platform.h"
#include "quirks.h"

#include "messages.h"
#include "regional.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

namespace autoapp {

QString applicationTitleFromPath(const QString& programPath) {
    QString name = QFileInfo(programPath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        name.truncate(dot);
    }
    if (name.size() > 1) {
        name = name.left(1) + name.mid(1).toLower();
    }
    return name;
}

namespace {

SeparatorSource separatorSource = platform::decimalSeparator;

} // namespace

void setDecimalSeparatorSource(SeparatorSource source) {
    separatorSource = source != nullptr ? source : platform::decimalSeparator;
}

QString regionalDecimalSeparator() {
    const QString separator = separatorSource();
    // One character, counted in code points so a separator outside the BMP counts as one.
    return separator.toUcs4().size() == 1 ? separator : QStringLiteral(".");
}

void updateDecimalSeparator() {
    autocore::setDecimalSeparator(regionalDecimalSeparator().toStdString());
}

void initialiseApplication() {
    // In the browser the program is no file of the file system Qt sees: its name is the one
    // the page starts it under (Auto.html).
    QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty()) {
        program = QCoreApplication::arguments().value(0);
    }
    QCoreApplication::setApplicationName(applicationTitleFromPath(program));
    // The name of the installed desktop entry (packaging/): Wayland compositors and task bars
    // match the window to it for its name and icon. Not the display name, which would change
    // the window title on some platforms.
    QGuiApplication::setDesktopFileName(QStringLiteral(AUTO_APP_ID));
    // The window icon is for title bars and task switchers, which show it at 64 px at the most;
    // launchers take the larger sizes from the installed icon theme (Linux) or the program
    // file's icon (Windows), so the program carries only these.
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64}) {
        icon.addFile(QStringLiteral(":/images/auto-icon-%1.png").arg(size), QSize(size, size));
    }
    QGuiApplication::setWindowIcon(icon);

    // The interface is German whatever the user's language, the toolkit's own texts included
    // (context menus, standard buttons). A Qt linked into the program (Windows) has no
    // translations directory: the program carries them itself.
    auto* translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral("qtbase_de"), QStringLiteral(":/translations")) ||
        translator->load(QStringLiteral("qtbase_de"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }

    quirks::substituteWindowFont();
    quirks::keepChosenFocus();

    updateDecimalSeparator();
    platform::onRegionalSettingsChange(updateDecimalSeparator);
    autocore::setMessageHandler(
        [](const std::string& text) { showMessageBox(QString::fromStdString(text)); });
}

} // namespace autoapp
