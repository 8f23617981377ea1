// SPDX-License-Identifier: MIT
// A monkey at the real window: thousands of random clicks, each dialog answered at random with
// hostile text, every outcome checked against an independent model of the car. And a soak that
// replaces the car ten thousand times and watches the heap.
//
// Replay a failure with the seed it prints:
//   AUTO_MONKEY_SEED=<seed> AUTO_MONKEY_COMMANDS=<n> monkey_tests monkeyAtTheWindow
// AUTO_MONKEY_REPLACEMENTS=<n> changes the number of replacements of the heap soak.
#include "Unit1.h"
#include "application.h"
#include "dialogdriver.h"
#include "expecteddialogs.h"
#include "testsupport.h"

#include "numtext.h"
#include "regional.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmapCache>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>

#include <malloc.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define AUTO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AUTO_UNDER_ASAN 1
#endif
#endif

using Seen = DialogDriver::Seen;
using namespace expected;

namespace {

// ---------------------------------------------------------------------------------------------
// What the user reads

// The only error texts a command may end with, as the error box shows them.
const QString kNoCar =
    QStringLiteral("Noch kein Auto vorhanden – bitte zuerst „Erzeugen“ klicken.");
const QString kInvalidOperation = QStringLiteral("Ungültige Gleitkommaoperation.");
const QString kDivisionByZero = QStringLiteral("Gleitkommadivision durch Null.");
const QString kFloatOverflow = QStringLiteral("Gleitkommaüberlauf.");
const QString kIntegerOverflow = QStringLiteral("Integerüberlauf.");
QString conversionError(const QString& text) {
    return QStringLiteral("'") + text + QStringLiteral("' ist kein gültiger Gleitkommawert.");
}

// The model computes with the hardware's long double, the x87's 80-bit format on the x86 hosts
// these tests run on, independently of the program's Extended; an excess it computed is written
// by the program's formatter after an exact conversion of its 64-bit significand.
QString germanNumber(long double value) {
    if (value == 0 || !std::isfinite(value)) {
        return QString::fromStdString(autocore::formatFloat(static_cast<double>(value), ","));
    }
    int exponent = 0;
    const long double fraction = std::frexp(std::fabs(value), &exponent); // [1/2, 1)
    const auto extended = autocore::Extended::fromParts(
        std::signbit(value), static_cast<std::uint64_t>(std::ldexp(fraction, 64)), exponent - 1);
    return QString::fromStdString(autocore::formatFloat(extended, ","));
}
QString germanNumber(double value) {
    return QString::fromStdString(autocore::formatFloat(value, ","));
}

// ---------------------------------------------------------------------------------------------
// An independent reading of number text: the documented grammar checked character by character,
// the value left to the C library's correctly rounded strtod in the "C" locale.

struct Number {
    enum Kind { Value, Invalid, Overflow } kind;
    double value = 0.0;
};

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

Number expectedNumber(const QString& text) {
    const std::string s = text.toStdString();
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n && s[i] == ' ') {
        ++i;
    }
    std::string c;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        c += s[i++];
    }
    std::size_t digits = 0;
    for (; i < n && isAsciiDigit(s[i]); ++i, ++digits) {
        c += s[i];
    }
    bool separator = false;
    if (i < n && s[i] == ',') {
        separator = true;
        c += '.';
        for (++i; i < n && isAsciiDigit(s[i]); ++i, ++digits) {
            c += s[i];
        }
    }
    if (digits == 0 && !separator) {
        return {Number::Invalid};
    }
    if (i < n && (s[i] == 'E' || s[i] == 'e')) {
        c += 'e';
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) {
            c += s[i++];
        }
        // Exponent digits are read only while the exponent is below 500.
        int exponent = 0;
        c += '0';
        for (; i < n && isAsciiDigit(s[i]) && exponent < 500; ++i) {
            exponent = exponent * 10 + (s[i] - '0');
            c += s[i];
        }
    }
    while (i < n && s[i] == ' ') {
        ++i;
    }
    if (i != n) {
        return {Number::Invalid};
    }
    if (digits == 0) { // "," alone is zero
        return {Number::Value, negative ? -0.0 : 0.0};
    }
    // The C library reads numbers as the "C" locale writes them (initTestCase sets it).
    const double value = std::strtod(c.c_str(), nullptr);
    if (std::isinf(value)) {
        return {Number::Overflow};
    }
    return {Number::Value, value};
}

// Halves to even, computed by hand; nullopt outside the 64-bit range.
std::optional<std::int64_t> roundedHalfEven(long double value) {
    long double whole = std::floor(value);
    const long double fraction = value - whole;
    if (fraction > 0.5L || (fraction == 0.5L && std::fmod(whole, 2.0L) != 0.0L)) {
        whole += 1.0L;
    }
    constexpr long double limit = 9223372036854775808.0L;
    if (!(whole >= -limit && whole < limit)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(whole);
}

// The fill level the bar must show; nullopt when there is no capacity to divide by.
std::optional<int> expectedBar(double tankinhalt, double tankvolumen) {
    if (tankvolumen == 0.0) {
        return std::nullopt;
    }
    const long double percent = static_cast<long double>(tankinhalt) * 100.0L / tankvolumen;
    if (percent <= 0.0L) {
        return 0;
    }
    if (percent >= 100.0L) {
        return 100;
    }
    return static_cast<int>(*roundedHalfEven(percent));
}

QColor expectedColour(int bar) {
    if (bar <= 2) {
        return kRed;
    }
    if (bar <= 10) {
        return kYellow;
    }
    return buttonFace();
}

bool sameDouble(double a, double b) {
    return a == b && std::signbit(a) == std::signbit(b);
}

QString describeDouble(double value) {
    return QString::number(value, 'g', 17);
}

std::uint64_t environmentNumber(const char* name, std::uint64_t fallback) {
    const QByteArray text = qgetenv(name);
    if (text.isEmpty()) {
        return fallback;
    }
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 0);
    if (!ok) {
        qFatal("%s is not a number: %s", name, text.constData());
    }
    return value;
}

// ---------------------------------------------------------------------------------------------
// One dialog of a command: what it was, what the monkey's answer meant to do (recorded while
// answering, through DialogDriver), and what the dialog then did, so the two can be compared.

struct DialogEvent {
    Seen seen;
    QString action;             // for the replay log
    bool meantToAccept = false; // "OK" by click or Enter, as opposed to "Abbrechen" or Esc
    QString intendedText;       // what a prompt's answer typed or pasted
    DialogDriver::Outcome outcome;
};

// DialogDriver looks for the next dialog at every turn of the event loop rather than every
// 5 ms, so thousands of commands fit in a test run.
constexpr std::chrono::milliseconds kEveryTurn{0};

// Empties the prompt's line (its default is selected) and enters the text, either key by key
// or through the clipboard, which is the only way tabs get into a line edit. Returns where Enter
// goes next: the line, or the dialog itself when it has none (the model then finds the text
// missing).
QWidget* enterText(QWidget* dialog, const QString& text, bool paste) {
    auto* edit = dialog->findChild<QLineEdit*>();
    if (edit == nullptr) {
        return dialog;
    }
    QTest::keyClick(edit, Qt::Key_Delete);
    if (text.isEmpty()) {
        return edit;
    }
    if (paste) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    } else {
        typeText(edit, text);
    }
    return edit;
}

// ---------------------------------------------------------------------------------------------
// Hostile and ordinary answers

QStringList hostileTexts() {
    QStringList texts = {
        QString(),
        QStringLiteral(" "),
        QStringLiteral("   "),
        QStringLiteral("\t"),
        QStringLiteral("\t5"),
        QStringLiteral("5\t"),
        QStringLiteral(" 5 "),
        QStringLiteral("1,5"),
        QStringLiteral("1.5"),
        QStringLiteral("-1,5"),
        QStringLiteral("1E308"),
        QStringLiteral("-1E308"),
        QStringLiteral("1E-400"),
        QStringLiteral("-1E-400"),
        QStringLiteral("4,9E-324"),
        QStringLiteral("1,7976931348623157E308"),
        QStringLiteral("1,8E308"),
        QStringLiteral("1E500"),
        QStringLiteral("1E5000"),
        QStringLiteral("1E0500"),
        QStringLiteral("nan"),
        QStringLiteral("NaN"),
        QStringLiteral("inf"),
        QStringLiteral("-inf"),
        QStringLiteral("1E"),
        QStringLiteral("1E+"),
        QStringLiteral(","),
        QStringLiteral("-,"),
        QStringLiteral("+"),
        QStringLiteral("-"),
        QStringLiteral(",5"),
        QStringLiteral("5,"),
        QStringLiteral("00000,5e1"),
        QStringLiteral("2147483647"),
        QStringLiteral("2147483648"),
        QStringLiteral("-2147483649"),
        QStringLiteral("9223372036854775807"),
        QStringLiteral("9223372036854775808"),
        QStringLiteral("-9223372036854775809"),
        QStringLiteral("1E19"),
        QStringLiteral("0,5"),
        QStringLiteral("1,5"),
        QStringLiteral("2,5"),
        QStringLiteral("0x10"),
        QStringLiteral("1 000"),
        QStringLiteral("1.000,5"),
        QStringLiteral("--5"),
        QStringLiteral("+-5"),
        QStringLiteral("5-"),
        QStringLiteral("5 km"),
        QStringLiteral("１２"), // full-width digits
        QStringLiteral("٣"),    // Arabic-Indic three
        QStringLiteral("🚗"),
        QStringLiteral("Ünïcödé 🚙 汽车"),
        QStringLiteral("e\u0301"), // a combining accent
        QStringLiteral("<b>5</b>"),
        QStringLiteral("'"),
        QStringLiteral("%s%n"),
        QString(255, QLatin1Char('9')),                         // the longest number
        QStringLiteral("1") + QString(254, QLatin1Char('0')),   // 1E254
        QStringLiteral("0,") + QString(253, QLatin1Char('3')),  // all fraction
        QStringLiteral("-") + QString(254, QLatin1Char('9')),   // the most negative
        QString(254, QLatin1Char(' ')) + QStringLiteral("7"),   // blanks first
        QStringLiteral("1E-") + QString(252, QLatin1Char('0')), // exponent zeros
        QString(300, QLatin1Char('1')),                         // cut to 255
        QString(255, QLatin1Char('x')),
        QString(254, QLatin1Char('a')) + QStringLiteral("🚗"), // the last one does not fit
    };
    return texts;
}

// Numbers a user would type into each prompt, so that cars get created, filled and driven far
// enough for an inspection; now and then a decimal comma or a negative amount.
QString ordinaryNumber(std::mt19937_64& random, const QString& prompt) {
    std::uint64_t low = 0;
    std::uint64_t high = 120;
    if (prompt == kVolumenPrompt.text) {
        low = 20;
    } else if (prompt == kVerbrauchPrompt.text) {
        low = 1;
        high = 15;
    } else if (prompt == kFahrenPrompt.text) {
        high = 1500;
    }
    static const int roundVolumes[] = {40, 50, 60, 80, 100};
    static const int roundConsumptions[] = {4, 5, 6, 8, 10};
    if (prompt == kVolumenPrompt.text && random() % 2 == 0) {
        return QString::number(roundVolumes[random() % 5]);
    }
    if (prompt == kVerbrauchPrompt.text && random() % 2 == 0) {
        return QString::number(roundConsumptions[random() % 5]);
    }
    const auto whole = static_cast<qint64>(low + random() % (high - low + 1));
    switch (random() % 8) {
    case 0:
        return QString::number(whole) + QLatin1Char(',') + QString::number(random() % 100);
    case 1:
        return QString::number(-whole / 10);
    default:
        return QString::number(whole);
    }
}

// ---------------------------------------------------------------------------------------------
// The model: what the car and the window must be after each command

struct CarModel {
    std::string modell;
    std::int32_t kmStand = 0;
    std::int64_t naechsteInspektion = 1000;
    double tankinhalt = 0.0;
    double tankvolumen = 0.0;
    double verbrauch = 0.0;
};

struct WorldModel {
    std::optional<CarModel> car;
    bool notice = false;
};

// Amounts and distances that land the car on an edge of its rules: exactly full or empty, a
// level on the colour thresholds, a drive of exactly the range, to exactly the inspection mark
// or one past it, a half kilometre.
QString boundaryNumber(std::mt19937_64& random, const QString& prompt, const WorldModel& world) {
    if (!world.car) {
        return QStringLiteral("0,5");
    }
    const CarModel& car = *world.car;
    if (prompt == kTankenPrompt.text) {
        static const double levels[] = {1.0, 0.105, 0.1, 0.025, 0.02, 0.015, 0.005, 0.0};
        const double level = levels[random() % 8];
        return germanNumber(car.tankvolumen * level - car.tankinhalt);
    }
    if (prompt == kFahrenPrompt.text) {
        switch (random() % 5) {
        case 0:
            return car.verbrauch == 0.0 ? QStringLiteral("1")
                                        : germanNumber(car.tankinhalt / car.verbrauch * 100.0);
        case 1:
            return QString::number(car.naechsteInspektion - car.kmStand);
        case 2:
            return QString::number(car.naechsteInspektion - car.kmStand + 1);
        default:
            return QString::number(random() % 40) + QStringLiteral(",5");
        }
    }
    return QStringLiteral("0,5");
}

// Walks the dialogs a command really showed, in order, while the model says which must come.
class Expectation {
public:
    explicit Expectation(const QList<DialogEvent>& events) : events_(events) {}

    // The next dialog must be this one; nullptr (and a problem) otherwise.
    const DialogEvent* next(const Seen& expected) {
        if (!problem.isEmpty()) {
            return nullptr;
        }
        if (index_ >= events_.size()) {
            problem = QStringLiteral("expected %1 \"%2\", but no further dialog came")
                          .arg(expected.kind, expected.text);
            return nullptr;
        }
        const DialogEvent& event = events_[index_++];
        if (!(event.seen == expected)) {
            problem = QStringLiteral("expected %1 [%2] \"%3\", saw %4 [%5] \"%6\"")
                          .arg(expected.kind, expected.title, expected.text, event.seen.kind,
                               event.seen.title, event.seen.text);
            return nullptr;
        }
        if (!event.outcome.closed) {
            problem = QStringLiteral("the dialog \"%1\" did not close on \"%2\"")
                          .arg(event.seen.text, event.action);
            return nullptr;
        }
        if (event.seen.kind == QLatin1String("prompt") ||
            event.seen.kind == QLatin1String("question")) {
            if (event.outcome.accepted != event.meantToAccept) {
                problem = QStringLiteral("\"%1\" on \"%2\" %3")
                              .arg(event.action, event.seen.text,
                                   event.outcome.accepted ? QStringLiteral("accepted")
                                                          : QStringLiteral("cancelled"));
                return nullptr;
            }
        }
        if (event.seen.kind == QLatin1String("prompt") && event.outcome.accepted) {
            // A prompt holds at most 255 UTF-16 units of what was entered, and whole
            // characters only: an emoji that does not fit is left out, not cut in half.
            QString held = event.intendedText.left(255);
            if (!held.isEmpty() && held.back().isHighSurrogate()) {
                held.chop(1);
            }
            if (event.outcome.text != held) {
                problem = QStringLiteral("the prompt held \"%1\" after \"%2\"")
                              .arg(event.outcome.text, event.intendedText);
                return nullptr;
            }
        }
        return &event;
    }

    // The text a prompt returned: what it held on "OK", its default otherwise.
    static QString answer(const DialogEvent& event, const QString& defaultText) {
        return event.outcome.accepted ? event.outcome.text : defaultText;
    }

    void finish() {
        if (problem.isEmpty() && index_ < events_.size()) {
            const DialogEvent& extra = events_[index_];
            problem = QStringLiteral("unexpected %1 [%2] \"%3\"")
                          .arg(extra.seen.kind, extra.seen.title, extra.seen.text);
        }
    }

    QString problem;

private:
    const QList<DialogEvent>& events_;
    qsizetype index_ = 0;
};

// Reads a number prompt into the model; nullopt after the error box the text must cause.
std::optional<double> expectNumber(Expectation& expect, const Seen& which) {
    const DialogEvent* event = expect.next(which);
    if (event == nullptr) {
        return std::nullopt;
    }
    const QString text = Expectation::answer(*event, QStringLiteral("0"));
    const Number number = expectedNumber(text);
    switch (number.kind) {
    case Number::Invalid:
        expect.next(error(conversionError(text)));
        return std::nullopt;
    case Number::Overflow:
        expect.next(error(kFloatOverflow));
        return std::nullopt;
    case Number::Value:
        break;
    }
    return number.value;
}

// AnzeigeAktualisieren on the model's car: the error box when the level cannot be computed.
void expectDisplay(Expectation& expect, const CarModel& car) {
    if (car.tankvolumen == 0.0) {
        expect.next(error(car.tankinhalt == 0.0 ? kInvalidOperation : kDivisionByZero));
    }
}

void expectErzeugen(WorldModel& world, Expectation& expect) {
    if (world.car) {
        const DialogEvent* confirmation = expect.next(kReplace);
        if (confirmation == nullptr || !confirmation->outcome.accepted) {
            return;
        }
        world.car.reset();
        world.notice = false;
    }
    const DialogEvent* modell = expect.next(kModellPrompt);
    if (modell == nullptr) {
        return;
    }
    const QString name = Expectation::answer(*modell, QString());
    const std::optional<double> tankvolumen = expectNumber(expect, kVolumenPrompt);
    if (!tankvolumen) {
        return;
    }
    const std::optional<double> verbrauch = expectNumber(expect, kVerbrauchPrompt);
    if (!verbrauch) {
        return;
    }
    world.car = CarModel{name.toStdString(), 0, 1000, 0.0, *tankvolumen, *verbrauch};
    expectDisplay(expect, *world.car);
}

void expectTanken(WorldModel& world, Expectation& expect) {
    if (!world.car) {
        expect.next(error(kNoCar));
        return;
    }
    CarModel& car = *world.car;
    const std::optional<double> menge = expectNumber(expect, kTankenPrompt);
    if (!menge) {
        return;
    }
    const long double sum = static_cast<long double>(car.tankinhalt) + *menge;
    const auto stored = static_cast<double>(sum);
    if (std::isinf(stored)) {
        expect.next(error(kFloatOverflow));
        return;
    }
    car.tankinhalt = stored;
    if (stored > car.tankvolumen) {
        const long double excess = static_cast<long double>(stored) - car.tankvolumen;
        expect.next(message(QStringLiteral("Leider sind ") + germanNumber(excess) +
                            QStringLiteral(" Liter übergeflossen...")));
        car.tankinhalt = car.tankvolumen;
    }
    expectDisplay(expect, car);
}

void expectFahren(WorldModel& world, Expectation& expect) {
    if (!world.car) {
        expect.next(error(kNoCar));
        return;
    }
    CarModel& car = *world.car;
    const std::optional<double> entfernung = expectNumber(expect, kFahrenPrompt);
    if (!entfernung) {
        return;
    }
    if (car.tankinhalt == 0.0) {
        expect.next(message(QStringLiteral("Der Tank ist leer!")));
    } else {
        if (car.verbrauch == 0.0) {
            expect.next(error(kDivisionByZero));
            return;
        }
        const auto reichweite =
            static_cast<double>(static_cast<long double>(car.tankinhalt) / car.verbrauch * 100.0L);
        if (std::isinf(reichweite)) {
            expect.next(error(kFloatOverflow));
            return;
        }
        if (reichweite >= *entfernung) {
            const std::optional<std::int64_t> km = roundedHalfEven(*entfernung);
            if (!km) {
                expect.next(error(kInvalidOperation));
                return;
            }
            const std::int64_t newKm = car.kmStand + *km;
            constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
            constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
            if (*km < low || *km > high || newKm < low || newKm > high) {
                expect.next(error(kIntegerOverflow));
                return;
            }
            const auto newInhalt = static_cast<double>(
                car.tankinhalt - static_cast<long double>(*entfernung) / 100.0L * car.verbrauch);
            if (std::isinf(newInhalt)) {
                expect.next(error(kFloatOverflow));
                return;
            }
            car.kmStand = static_cast<std::int32_t>(newKm);
            car.tankinhalt = newInhalt;
        } else {
            expect.next(
                message(QStringLiteral("Wir haben ein Problem ... der Tank reicht nur für ") +
                        germanNumber(reichweite) + QStringLiteral(" km !")));
        }
    }
    if (car.kmStand > car.naechsteInspektion) {
        world.notice = true;
    }
    expectDisplay(expect, car);
}

void expectInspektion(WorldModel& world, Expectation& expect) {
    if (!world.car) {
        expect.next(error(kNoCar));
        return;
    }
    CarModel& car = *world.car;
    if (car.naechsteInspektion + 10000 > std::numeric_limits<std::int32_t>::max()) {
        expect.next(error(kIntegerOverflow));
        return;
    }
    car.naechsteInspektion += 10000;
    world.notice = false;
}

// ---------------------------------------------------------------------------------------------
// What a crash or an escaping exception leaves behind: enough to replay the run.

std::string replayInformation;

QtMessageHandler previousHandler = nullptr;
std::terminate_handler previousTerminate = nullptr;

std::string commandInProgress; // the dialogs of the running command so far

[[noreturn]] void terminateWithReplayInformation() {
    std::fputs("\nmonkey: terminated", stderr);
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& escaped) {
            std::fprintf(stderr, " by an escaping exception: %s", escaped.what());
        } catch (...) {
            std::fputs(" by an escaping exception of unknown type", stderr);
        }
    }
    std::fprintf(stderr, "\n%s%s\n", replayInformation.c_str(), commandInProgress.c_str());
    std::abort();
}

// Dialogs grouped by what they say, numbers and quoted texts left out.
QString coverageKey(const Seen& seen) {
    QString text = seen.text;
    if (text.endsWith(QStringLiteral("' ist kein gültiger Gleitkommawert."))) {
        return seen.kind + QStringLiteral(": '…' ist kein gültiger Gleitkommawert.");
    }
    static const QRegularExpression number(QStringLiteral("-?[0-9][0-9,E+-]*"));
    text.replace(number, QStringLiteral("N"));
    return seen.kind + QStringLiteral(": ") + text;
}

QString describeEvent(const DialogEvent& event) {
    QString text = QStringLiteral("%1 \"%2\"").arg(event.seen.kind, event.seen.text.left(60));
    if (!event.action.isEmpty()) {
        text += QStringLiteral(" <- ") + event.action;
    }
    return text;
}

QString visible(const QString& text) {
    QString shown = text;
    shown.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    if (shown.size() > 40) {
        shown = shown.left(30) + QStringLiteral("…(%1 chars)").arg(text.size());
    }
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

} // namespace

class MonkeyTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> form;

    QPushButton* button(int which) const {
        switch (which) {
        case 0:
            return form->ErzeugeButton;
        case 1:
            return form->TankenButton;
        case 2:
            return form->FahrenButton;
        default:
            return form->InspektionsButton;
        }
    }

    // Clicks like a user; an exception reaching this point escaped the program's error handling.
    QString clickGuarded(QPushButton* target) {
        try {
            QTest::mouseClick(target, Qt::LeftButton);
        } catch (const std::exception& escaped) {
            return QStringLiteral("an exception escaped the command: ") +
                   QString::fromUtf8(escaped.what());
        } catch (...) {
            return QStringLiteral("an exception of unknown type escaped the command");
        }
        return {};
    }

    // The window takes the next click: no dialog or popup left, everything enabled.
    QString windowProblem() const {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            return QStringLiteral("a modal widget is left open: ") + describeDialog(modal).text;
        }
        if (QApplication::activePopupWidget() != nullptr) {
            return QStringLiteral("a popup is left open");
        }
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != form.get() && top->isVisible()) {
                return QStringLiteral("a window is left open: ") +
                       QString::fromLatin1(top->metaObject()->className());
            }
        }
        for (int which = 0; which < 4; ++which) {
            if (!button(which)->isEnabled() || !button(which)->isVisible()) {
                return QStringLiteral("a button is disabled or hidden");
            }
        }
        if (!form->isEnabled() || !form->isVisible()) {
            return QStringLiteral("the window is disabled or hidden");
        }
        return {};
    }

    // The window and the car against the model, and the display against the car's queries.
    QString stateProblem(const WorldModel& world) const {
        QStringList problems;
        const auto check = [&problems](bool ok, const QString& what) {
            if (!ok) {
                problems << what;
            }
        };
        check(static_cast<bool>(Auto) == world.car.has_value(),
              QStringLiteral("car exists: %1, expected %2").arg(bool(Auto)).arg(bool(world.car)));
        check(form->Bild->isVisible() == static_cast<bool>(Auto),
              QStringLiteral("the picture's visibility does not match the car's existence"));
        check(form->InspektionsLabel->isVisible() == world.notice,
              QStringLiteral("inspection notice visible: %1, expected %2")
                  .arg(form->InspektionsLabel->isVisible())
                  .arg(world.notice));
        if (!Auto) {
            check(form->ModellEdit->text().isEmpty(), QStringLiteral("Modell shown without car"));
            check(form->kmEdit->text().isEmpty(), QStringLiteral("km shown without car"));
            check(form->TankTrackBar->value() == 0, QStringLiteral("fill shown without car"));
            return problems.join(QStringLiteral("; "));
        }
        if (!world.car) {
            return problems.join(QStringLiteral("; "));
        }
        const CarModel& model = *world.car;
        const TAuto& car = *Auto;
        check(car.GetModell() == model.modell,
              QStringLiteral("GetModell %1, expected %2")
                  .arg(visible(QString::fromStdString(car.GetModell())),
                       visible(QString::fromStdString(model.modell))));
        check(
            car.GetkmStand() == model.kmStand,
            QStringLiteral("GetkmStand %1, expected %2").arg(car.GetkmStand()).arg(model.kmStand));
        check(sameDouble(car.GetTankinhalt(), model.tankinhalt),
              QStringLiteral("GetTankinhalt %1, expected %2")
                  .arg(describeDouble(car.GetTankinhalt()), describeDouble(model.tankinhalt)));
        check(sameDouble(car.GetTankvolumen(), model.tankvolumen),
              QStringLiteral("GetTankvolumen %1, expected %2")
                  .arg(describeDouble(car.GetTankvolumen()), describeDouble(model.tankvolumen)));
        check(sameDouble(car.GetVerbrauch(), model.verbrauch),
              QStringLiteral("GetVerbrauch %1, expected %2")
                  .arg(describeDouble(car.GetVerbrauch()), describeDouble(model.verbrauch)));
        check(car.InspektionFaellig() == (model.kmStand > model.naechsteInspektion),
              QStringLiteral("InspektionFaellig %1 at %2 km, next inspection at %3")
                  .arg(car.InspektionFaellig())
                  .arg(model.kmStand)
                  .arg(model.naechsteInspektion));

        // The display through the car's own queries.
        check(form->ModellEdit->text() == QString::fromStdString(car.GetModell()),
              QStringLiteral("ModellEdit %1 differs from GetModell")
                  .arg(visible(form->ModellEdit->text())));
        check(form->kmEdit->text() ==
                      QString::fromStdString(autocore::formatInteger(car.GetkmStand())) &&
                  form->kmEdit->text() == QString::number(car.GetkmStand()),
              QStringLiteral("kmEdit \"%1\" at %2 km")
                  .arg(form->kmEdit->text())
                  .arg(car.GetkmStand()));
        const std::optional<int> bar = expectedBar(car.GetTankinhalt(), car.GetTankvolumen());
        // Without a level to show, the bar keeps what the replacement cleared it to.
        check(form->TankTrackBar->value() == bar.value_or(0),
              QStringLiteral("bar %1, expected %2 for %3 of %4 litres")
                  .arg(form->TankTrackBar->value())
                  .arg(bar.value_or(0))
                  .arg(describeDouble(car.GetTankinhalt()), describeDouble(car.GetTankvolumen())));
        if (bar) {
            check(form->TankLabel->palette().color(QPalette::Window) == expectedColour(*bar),
                  QStringLiteral("tank colour %1 at %2 %")
                      .arg(form->TankLabel->palette().color(QPalette::Window).name())
                      .arg(*bar));
        }
        return problems.join(QStringLiteral("; "));
    }

    // The monkey's answer to whatever dialog opened.
    void answerAtRandom(std::mt19937_64& random, const QStringList& hostile,
                        const WorldModel& world, QWidget* dialog, DialogEvent& event) {
        const QString& kind = event.seen.kind;
        if (kind == QLatin1String("prompt")) {
            const bool modellPrompt = event.seen.text == kModellPrompt.text;
            const std::uint64_t choice = random() % 20;
            if (choice < 1) {
                event.action = QStringLiteral("Esc");
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
            if (choice < 2) {
                event.action = QStringLiteral("click Abbrechen");
                clickButton(dialog, QStringLiteral("Abbrechen"));
                return;
            }
            QString text;
            if (modellPrompt && random() % 2 == 0) {
                text = QStringLiteral("Modell %1").arg(random() % 1000);
            } else if (!modellPrompt && random() % 4 == 0) {
                text = boundaryNumber(random, event.seen.text, world);
            } else if (!modellPrompt && random() % 3 != 0) {
                text = ordinaryNumber(random, event.seen.text);
            } else {
                text = hostile.at(static_cast<qsizetype>(random() % hostile.size()));
            }
            const bool paste = text.contains(QLatin1Char('\t')) || random() % 4 == 0;
            QWidget* line = enterText(dialog, text, paste);
            event.intendedText = text;
            const QString how = paste ? QStringLiteral("paste ") : QStringLiteral("type ");
            if (choice < 3) {
                event.action = how + visible(text) + QStringLiteral(" + Esc");
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else if (choice < 12) {
                event.meantToAccept = true;
                event.action = how + visible(text) + QStringLiteral(" + Enter");
                QTest::keyClick(line, Qt::Key_Return);
            } else {
                event.meantToAccept = true;
                event.action = how + visible(text) + QStringLiteral(" + click OK");
                clickButton(dialog, QStringLiteral("OK"));
            }
            return;
        }
        if (kind == QLatin1String("question")) {
            switch (random() % 4) {
            case 0:
                event.action = QStringLiteral("click OK");
                event.meantToAccept = true;
                clickButton(dialog, QStringLiteral("OK"));
                break;
            case 1:
                event.action = QStringLiteral("Enter"); // OK is the default button
                event.meantToAccept = true;
                QTest::keyClick(dialog, Qt::Key_Return);
                break;
            case 2:
                event.action = QStringLiteral("click Abbrechen");
                clickButton(dialog, QStringLiteral("Abbrechen"));
                break;
            default:
                event.action = QStringLiteral("Esc");
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
            return;
        }
        // Message and error boxes have one button, which Enter and Esc both press.
        switch (random() % 3) {
        case 0:
            event.action = QStringLiteral("Enter");
            QTest::keyClick(dialog, Qt::Key_Return);
            break;
        case 1:
            event.action = QStringLiteral("Esc");
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        default:
            event.action = QStringLiteral("click OK");
            clickButton(dialog, QStringLiteral("OK"));
        }
    }

#if defined(__GLIBC__)
    static std::size_t heapInUse() {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    }
#endif

    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // The heap in use with Qt's pixmap cache emptied first. That cache is bounded (10 MiB, least
    // recently used out first); under Qt 6.8 it holds some 11 MB here and goes on filling over
    // thousands of new dialogs until it reaches its bound: heap that is the toolkit's by design,
    // not left behind. A pixmap kept anywhere else still counts.
#if defined(__GLIBC__)
    static std::size_t heapInUseWithoutPixmapCache() {
        QPixmapCache::clear();
        return heapInUse();
    }
#endif

private slots:
    void initTestCase() {
        QCOMPARE(autocore::decimalSeparator(), std::string(","));
        // The application took the user's locale for the C library too; the oracle's strtod
        // wants the point. Nothing of the program reads numbers through the C library.
        QVERIFY(std::setlocale(LC_NUMERIC, "C") != nullptr);
        // The offscreen platform says so for every fixed-size prompt; thousands of those lines
        // would bury the report and exhaust Qt Test's warning limit.
        previousHandler = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (!text.contains(QLatin1String("does not support propagateSizeHints"))) {
                    previousHandler(type, context, text);
                }
            });
        previousTerminate = std::set_terminate(terminateWithReplayInformation);
    }

    void cleanupTestCase() {
        qInstallMessageHandler(previousHandler);
        std::set_terminate(previousTerminate);
    }

    void init() { QVERIFY(openFreshWindow(form)); }

    void cleanup() {
        replayInformation.clear();
        commandInProgress.clear();
        QVERIFY(closeWindow(form));
    }

    // The prompt's limit counts UTF-16 units; a character beyond the BMP that arrives at the
    // limit must not be cut in half (the half used to reach the car as "?").
    void promptKeepsWholeCharactersAtTheLimit_data() {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("kept");
        const QString car = QStringLiteral("🚗");
        const QString a254(254, QLatin1Char('a'));
        const QString a253(253, QLatin1Char('a'));
        const QString a100(100, QLatin1Char('a'));
        QTest::newRow("typed, one unit left") << a254 + car << false << a254;
        QTest::newRow("pasted, one unit left") << a254 + car << true << a254;
        QTest::newRow("typed, just fits") << a253 + car << false << a253 + car;
        QTest::newRow("pasted beyond the limit")
            << a100 + car + QString(200, QLatin1Char('b')) << true
            << a100 + car + QString(153, QLatin1Char('b'));
    }

    void promptKeepsWholeCharactersAtTheLimit() {
        QFETCH(QString, entered);
        QFETCH(bool, paste);
        QFETCH(QString, kept);
        DialogDriver driver;
        driver
            .then([&](QWidget* dialog) {
                QVERIFY(dialog->findChild<QLineEdit*>() != nullptr);
                QTest::keyClick(enterText(dialog, entered, paste), Qt::Key_Return);
            })
            .type(QStringLiteral("50"))
            .type(QStringLiteral("6"));
        QTest::mouseClick(form->ErzeugeButton, Qt::LeftButton);
        QVERIFY(driver.finish());
        QCOMPARE(driver.seen, (QList<Seen>{kModellPrompt, kVolumenPrompt, kVerbrauchPrompt}));
        QVERIFY(Auto);
        QCOMPARE(QString::fromStdString(Auto->GetModell()), kept);
        QCOMPARE(form->ModellEdit->text(), kept);
    }

    // Random clicks and random answers; after every command the dialogs seen, the car and the
    // display must be exactly what the model says.
    void monkeyAtTheWindow() {
        const std::uint64_t seed = environmentNumber("AUTO_MONKEY_SEED", 20240611);
        const std::uint64_t count = environmentNumber("AUTO_MONKEY_COMMANDS", 10000);
        qInfo("monkey: seed %llu, %llu commands", static_cast<unsigned long long>(seed),
              static_cast<unsigned long long>(count));
        std::mt19937_64 random(seed);
        const QStringList hostile = hostileTexts();
        WorldModel world;

        std::deque<QString> history; // the last commands, for replaying a failure
        const auto report = [&](std::uint64_t index, const QString& problem) {
            QString text = QStringLiteral("command %1 of seed %2: %3\nreplay with "
                                          "AUTO_MONKEY_SEED=%2 AUTO_MONKEY_COMMANDS=%4; the last "
                                          "commands were:\n")
                               .arg(QString::number(index), QString::number(seed), problem,
                                    QString::number(index + 1));
            for (const QString& line : history) {
                text += line + QLatin1Char('\n');
            }
            return text;
        };

        const char* const names[] = {"Erzeugen", "Tanken", "Fahren", "Inspektion"};
        int tally[4] = {};
        int dialogs = 0;
        int drives = 0;
        int notices = 0;
        QMap<QString, int> reached; // how often each kind of dialog came, for the summary
        QElapsedTimer clock;
        clock.start();
        for (std::uint64_t index = 0; index < count; ++index) {
            // Erzeugen seldom while there is a car that can drive, so that cars live long enough
            // to pass an inspection mark; often while there is none, so that the monkey gets one.
            const std::uint64_t roll = random() % 20;
            static constexpr int withCar[20] = {0, 0, 1, 1, 1, 1, 1, 1, 2, 2,
                                                2, 2, 2, 2, 2, 2, 3, 3, 3, 3};
            static constexpr int withoutCar[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                   1, 1, 1, 2, 2, 2, 2, 3, 3, 3};
            const bool usable =
                world.car && world.car->tankvolumen > 0.0 && world.car->verbrauch > 0.0;
            const int which = (usable ? withCar : withoutCar)[roll];
            ++tally[which];
            const TAuto* before = Auto.get();
            const bool hadCar = before != nullptr;
            const std::int32_t kmBefore = world.car ? world.car->kmStand : 0;
            const bool noticeBefore = world.notice;

            replayInformation = report(index, QStringLiteral("(running)")).toStdString();
            commandInProgress = "#" + std::to_string(index) + " " + names[which] + ":";
            QList<DialogEvent> events;
            DialogDriver driver(kEveryTurn);
            driver.otherwise([&](QWidget* dialog) {
                DialogEvent& event = events.emplace_back();
                event.seen = driver.seen.last();
                answerAtRandom(random, hostile, world, dialog, event);
                commandInProgress += " " + describeEvent(event).toStdString() + ";";
            });
            const QString escaped = clickGuarded(button(which));
            const QString driverProblem = driver.stop();
            for (qsizetype i = 0; i < events.size(); ++i) {
                events[i].outcome = driver.outcomes[i];
            }

            QStringList line;
            for (const DialogEvent& event : events) {
                line << describeEvent(event);
                ++reached[coverageKey(event.seen)];
            }
            dialogs += static_cast<int>(events.size());
            history.push_back(
                QStringLiteral("#%1 %2: %3")
                    .arg(index)
                    .arg(QLatin1String(names[which]), line.join(QStringLiteral("; "))));
            if (history.size() > 50) {
                history.pop_front();
            }

            if (!escaped.isEmpty()) {
                QFAIL(qPrintable(report(index, escaped)));
            }
            if (QTest::currentTestFailed()) { // inside an answer, e.g. a button not found
                qInfo("%s", qPrintable(report(index, QStringLiteral("see the failure above"))));
                return;
            }
            Expectation expect(events);
            switch (which) {
            case 0:
                expectErzeugen(world, expect);
                break;
            case 1:
                expectTanken(world, expect);
                break;
            case 2:
                expectFahren(world, expect);
                break;
            default:
                expectInspektion(world, expect);
            }
            expect.finish();
            if (!expect.problem.isEmpty()) {
                QFAIL(qPrintable(report(index, expect.problem)));
            }
            if (!driverProblem.isEmpty()) {
                QFAIL(qPrintable(report(index, driverProblem)));
            }
            // A command that replaced nothing keeps the very same car.
            const bool replaced =
                which == 0 && !events.isEmpty() && (!hadCar || events.first().outcome.accepted);
            if (!replaced && Auto.get() != before) {
                QFAIL(qPrintable(report(index, QStringLiteral("the car was replaced"))));
            }
            if (const QString problem = windowProblem(); !problem.isEmpty()) {
                QFAIL(qPrintable(report(index, problem)));
            }
            if (const QString problem = stateProblem(world); !problem.isEmpty()) {
                QFAIL(qPrintable(report(index, problem)));
            }
            drives += which == 2 && Auto && Auto.get() == before && world.car &&
                              world.car->kmStand != kmBefore
                          ? 1
                          : 0;
            notices += !noticeBefore && world.notice ? 1 : 0;
        }
        replayInformation.clear();
        commandInProgress.clear();
        qInfo("monkey: %llu commands (Erzeugen %d, Tanken %d, Fahren %d, Inspektion %d), "
              "%d dialogs, %d drives that moved the odometer, the notice appeared %d times, "
              "%lld ms",
              static_cast<unsigned long long>(count), tally[0], tally[1], tally[2], tally[3],
              dialogs, drives, notices, static_cast<long long>(clock.elapsed()));
        for (auto it = reached.cbegin(); it != reached.cend(); ++it) {
            qInfo("monkey: %6d x %s", it.value(), qPrintable(it.key()));
        }
    }

    // Ten thousand replacements through the real dialogs must not leave heap behind.
    // The warm-up fills the toolkit's caches (fonts, glyphs, style data): after 100 replacements
    // the heap still grew by some 14 KB over the next 2,000, after 1,000 by under 2 KB over the
    // next 10,000 and by under 8 KB over 36,000. Every allocation glibc hands out takes at
    // least 32 bytes of the heap, so a command that leaks a single allocation in every tenth
    // replacement already exceeds the 32 KiB bound.
    void replacingTheCarLeavesNoHeapBehind() {
#if defined(AUTO_UNDER_ASAN)
        QSKIP("AddressSanitizer replaces malloc; mallinfo2 says nothing about its heap");
#elif !defined(__GLIBC__)
        QSKIP("the heap is read through glibc's mallinfo2, which this C library lacks; the Linux "
              "build runs this test");
#else
        const std::uint64_t replacements = environmentNumber("AUTO_MONKEY_REPLACEMENTS", 10000);
        constexpr int kWarmUp = 1000;
        constexpr std::size_t kBound = 32 * 1024;
        const QString names[] = {QStringLiteral("Golf"), QStringLiteral("Passat"),
                                 QStringLiteral("Škoda 🚗")};
        const QString volumes[] = {QStringLiteral("50"), QStringLiteral("45,5"),
                                   QStringLiteral("60")};
        std::uint64_t round = 0;
        const Seen expected[] = {kReplace, kModellPrompt, kVolumenPrompt, kVerbrauchPrompt};
        const auto replace = [&]() -> QString {
            const bool first = round == 0;
            const QString name = names[round % 3];
            DialogDriver driver(kEveryTurn);
            if (!first) {
                driver.confirmOk();
            }
            driver.type(name).type(volumes[round % 3]).type(QString::number(1 + round % 9));
            ++round;
            const QString escaped = clickGuarded(form->ErzeugeButton);
            if (const QString problem = driver.stop(); !problem.isEmpty()) {
                return QStringLiteral("replacement %1: %2").arg(round).arg(problem);
            }
            if (!escaped.isEmpty()) {
                return escaped;
            }
            const QList<Seen> wanted(first ? std::begin(expected) + 1 : std::begin(expected),
                                     std::end(expected));
            if (driver.seen != wanted || !Auto || form->ModellEdit->text() != name) {
                return QStringLiteral("replacement %1 went wrong").arg(round);
            }
            return {};
        };

        for (int i = 0; i < kWarmUp; ++i) {
            const QString problem = replace();
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
        settle();
        const std::size_t before = heapInUseWithoutPixmapCache();
        QElapsedTimer clock;
        clock.start();
        for (std::uint64_t i = 0; i < replacements; ++i) {
            const QString problem = replace();
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
        const qint64 elapsed = clock.elapsed();
        settle();
        const std::size_t after = heapInUseWithoutPixmapCache();
        const auto growth = static_cast<long long>(after) - static_cast<long long>(before);
        qInfo("heap in use after %d replacements: %zu bytes; after %llu more: %zu bytes; "
              "growth %lld bytes (bound %zu); %lld ms",
              kWarmUp, before, static_cast<unsigned long long>(replacements), after, growth, kBound,
              static_cast<long long>(elapsed));
        QVERIFY2(growth <= static_cast<long long>(kBound),
                 qPrintable(QStringLiteral("the heap grew by %1 bytes").arg(growth)));
#endif
    }
};

int main(int argc, char* argv[]) {
    return runWithGermanSettings<MonkeyTest>(argc, argv);
}

#include "test_monkey.moc"
