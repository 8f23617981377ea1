// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include "announce.h"
#include "application.h"
#include "desktop.h"
#include "dialogs.h"
#include "quirks.h"

#include "errors.h"
#include "fparith.h"
#include "numtext.h"
#include "regional.h"

#include <QApplication>
#include <QEvent>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <exception>

std::unique_ptr<TAuto> Auto;

namespace {

class NoCarError : public autocore::Error {
public:
    NoCarError() : Error("Noch kein Auto vorhanden – bitte zuerst „Erzeugen“ klicken") {}
};

TAuto& currentCar() {
    if (!Auto) {
        throw NoCarError();
    }
    return *Auto;
}

// Every number the window asks for comes from a prompt whose default is "0".
double askNumber(const QString& caption, const QString& prompt) {
    const QString text = autoapp::inputPrompt(caption, prompt, QStringLiteral("0"));
    return autocore::parseFloat(text.toStdString(), autocore::decimalSeparator());
}

// The one boundary between a command and Qt's event loop. Qt's GUI libraries are built without
// exception support, so nothing may propagate out of a slot: an error ends the command at the
// step where it arose, the steps before it stay done, and the user reads the error.
template <typename Command> void runCommand(Command&& command) noexcept {
    try {
        command();
    } catch (const std::exception& error) {
        autoapp::showErrorBox(QString::fromUtf8(error.what()));
    }
}

// The layout is drawn for 96 dots per inch with pixel-exact geometry, so the fonts must be pinned
// to pixels as well; in points they would grow with the desktop's font DPI and no longer fit.
void pinFontsToPixels(QWidget* widget) {
    QFont font = widget->font();
    if (font.pointSizeF() > 0) {
        font.setPixelSize(static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0)));
        widget->setFont(font);
    }
}

QColor buttonFace() {
    return QApplication::palette().color(QPalette::Button);
}

void setBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

// On a scaled display the picture comes from its twin drawn at twice the size (Qt takes the
// ratio 2 from the "@2x" name), so it stays sharp; at 1x it is the 200x200 picture the window
// description already holds, so it is only replaced when the scale asks for the other one.
void choosePicture(TForm1& form) {
    const bool scaled = form.devicePixelRatioF() > 1.0;
    if (scaled != (form.Bild->pixmap().devicePixelRatio() > 1.0)) {
        form.Bild->setPixmap(QPixmap(scaled ? QStringLiteral(":/images/auto@2x.png")
                                            : QStringLiteral(":/images/auto.png")));
    }
}

// The fill level in words, with the warning the label's colour gives: the tank label's accessible
// name, so a screen reader's review of the window reads it next to the bar, which it reads by
// role and value alone.
QString tankInWords(const TForm1& form) {
    QString words = QStringLiteral("Tank: %1 Prozent").arg(form.TankTrackBar->value());
    const QString warning = form.TankLabel->accessibleDescription();
    return warning.isEmpty() ? words : words + QStringLiteral(", ") + warning;
}

QString kmInWords(const TForm1& form) {
    return QStringLiteral("km-Stand: %1").arg(form.kmEdit->text());
}

// What a command changed, as the screen reader says it once the command is done.
void announceDisplay(TForm1& form, const QStringList& changes) {
    const QString text = changes.join(QStringLiteral(". "));
    autoapp::announce(&form, text.endsWith(QLatin1Char('!')) ? text : text + QLatin1Char('.'));
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setupUi(this);
    choosePicture(*this);
    pinFontsToPixels(this);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        pinFontsToPixels(child);
    }
    // Captions sized for the original bitmap font may need a few more pixels in its scalable
    // stand-in: labels grow to their caption but never shrink below the drawn layout.
    for (QLabel* label : {ModellLabel, kmStandLabel, TankLabel}) {
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    }
    // The window and the opaque tank label start in the button-face colour.
    // (Through the palette, not setBackgroundRole: that would turn every label's text into the
    // button-text role and paint the red inspection notice black.)
    setBackground(this, buttonFace());
    setAutoFillBackground(true);
    setBackground(TankLabel, buttonFace());
    // The drawn place and size are the outer ones, frame included, wherever a window manager or
    // compositor adds a frame.
    move(189, 106);
    autoapp::keepOuterGeometry(this, QRect(pos(), size()));
    for (QPushButton* button : {ErzeugeButton, TankenButton, FahrenButton, InspektionsButton}) {
        autoapp::pressOnReturn(button);
    }
    autoapp::setDialogOwner(this);
    autoapp::quirks::passActivationToModalDialog(this);
    // Moved to a screen of another scale: the picture follows, sharp at 2x and plain at 1x.
    autoapp::onScreenChange(this, [this] { choosePicture(*this); });
    // Hidden until due, yet found by a screen reader that looked at the window before.
    autoapp::quirks::reportAsShownLater(Bild);
    autoapp::quirks::reportAsShownLater(InspektionsLabel);
    ErzeugeButton->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::AnzeigeAktualisieren() {
    TAuto& car = currentCar();
    kmEdit->setText(QString::fromStdString(autocore::formatInteger(car.GetkmStand())));

    TankTrackBar->setValue(autocore::fillPercent(car.GetTankinhalt(), car.GetTankvolumen()));

    // The warning colour is repeated in words for screen readers and users who cannot tell red
    // from yellow; the text is not shown.
    const int position = TankTrackBar->value();
    if (position <= 2) {
        setBackground(TankLabel, QColor(255, 0, 0));
        TankLabel->setAccessibleDescription(QStringLiteral("Tank fast leer"));
    } else if (position <= 10) {
        setBackground(TankLabel, QColor(255, 255, 0));
        TankLabel->setAccessibleDescription(QStringLiteral("Tank auf Reserve"));
    } else {
        setBackground(TankLabel, buttonFace());
        TankLabel->setAccessibleDescription(QString());
    }
    TankLabel->setAccessibleName(tankInWords(*this));
}

void TForm1::ErzeugeButtonClick() {
    runCommand([this] {
        if (Auto) {
            if (!autoapp::confirm(QStringLiteral("Dann wird das bisherige Auto vernichtet!"))) {
                return;
            }
            Auto.reset();
            ModellEdit->clear();
            kmEdit->clear();
            TankTrackBar->setValue(0);
            TankLabel->setAccessibleName(tankInWords(*this));
            Bild->hide();
            InspektionsLabel->hide();
        }
        const QString modell = autoapp::inputPrompt(QStringLiteral("Erzeugung eines neuen Autos"),
                                                    QStringLiteral("Modellname: "), QString());
        const double tankvolumen = askNumber(QString(), QStringLiteral("Tankvolumen: "));
        const double verbrauch = askNumber(QString(), QStringLiteral("Verbrauch: "));
        Auto = std::make_unique<TAuto>(modell.toStdString(), tankvolumen, verbrauch);
        Bild->show();
        ModellEdit->setText(QString::fromStdString(Auto->GetModell()));
        ModellEdit->setCursorPosition(0); // a long name shows its beginning
        AnzeigeAktualisieren();
        TankenButton->setFocus();
        QStringList changes{kmInWords(*this), tankInWords(*this)};
        if (!ModellEdit->text().isEmpty()) {
            changes.prepend(QStringLiteral("Modell: ") + ModellEdit->text());
        }
        announceDisplay(*this, changes);
    });
}

void TForm1::TankenButtonClick() {
    runCommand([this] {
        TAuto& car = currentCar();
        car.Tanken(askNumber(QStringLiteral("Tanken"), QStringLiteral("Menge: ")));
        AnzeigeAktualisieren();
        announceDisplay(*this, {tankInWords(*this)});
    });
}

void TForm1::FahrenButtonClick() {
    runCommand([this] {
        TAuto& car = currentCar();
        car.Fahren(askNumber(QStringLiteral("Fahren"), QStringLiteral("Entfernung: ")));
        if (car.InspektionFaellig()) {
            InspektionsLabel->show();
        }
        AnzeigeAktualisieren();
        QStringList changes{kmInWords(*this), tankInWords(*this)};
        if (InspektionsLabel->isVisibleTo(this)) {
            changes << QStringLiteral("Inspektion fällig!");
        }
        announceDisplay(*this, changes);
    });
}

void TForm1::InspektionsButtonClick() {
    runCommand([this] {
        currentCar().Inspektion();
        const bool noticeShown = InspektionsLabel->isVisibleTo(this);
        InspektionsLabel->hide();
        announceDisplay(*this, {noticeShown ? QStringLiteral("Inspektion erledigt, Hinweis "
                                                             "„Inspektion fällig“ ausgeblendet")
                                            : QStringLiteral("Inspektion erledigt")});
    });
}

void TForm1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange) {
        autoapp::updateDecimalSeparator();
    }
    QWidget::changeEvent(event);
}
