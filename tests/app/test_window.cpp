// SPDX-License-Identifier: MIT
#include "Unit1.h"
#include "application.h"
#include "dialogdriver.h"
#include "dialogs.h"
#include "expecteddialogs.h"
#include "testsupport.h"

#include "messages.h"
#include "regional.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <memory>
#include <source_location>
#include <utility>

using Seen = DialogDriver::Seen;
using namespace expected;
using autoapp::SeparatorSource;

// Every test works the real window and the real dialogs, with German regional settings.
class WindowTest : public QObject {
    Q_OBJECT

private:
    // One window per test: init() opens it anew and cleanup() closes it, so no widget state
    // carries over. The car itself lives outside the window, in the global Auto.
    std::unique_ptr<TForm1> form;

    // Reads only what the palette has been set to. That the colour also reaches the screen is what
    // paintedTankColour() checks, so the important tests ask for both.
    QColor tankColour() const { return form->TankLabel->palette().color(QPalette::Window); }

    // The colour the tank label shows, as painted: the one most of its pixels have (the
    // caption's ink is the smaller part). A palette set on a label that does not fill its
    // background would show nothing of it; the label's own grab would still fill it with its
    // palette, so the window is grabbed where the label is.
    QColor paintedTankColour() const {
        // The label is a direct child of the window, as layout() checks, so its geometry is
        // already in the window's coordinates and can be used as the rectangle to grab.
        const QImage image = form->grab(form->TankLabel->geometry()).toImage();
        QHash<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // QHash inserts a zero for a colour seen for the first time, so the increment
                // needs no lookup before it.
                ++counts[image.pixel(x, y)];
            }
        }
        QRgb most = 0;
        // Starting below zero lets the first entry win whatever its count. Two colours with the
        // same count would be decided by the hash's iteration order, which is not fixed; the test
        // relies on the background clearly outnumbering the caption's ink.
        int mostCount = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > mostCount) {
                most = it.key();
                mostCount = it.value();
            }
        }
        // This QColor constructor ignores the alpha bits and yields an opaque colour, so the
        // result compares equal to the opaque colours the tests expect.
        return QColor(most);
    }

    // Clicks a button that must open no dialog: one that does is answered at once, and the test
    // fails with its text instead of waiting in the dialog's own event loop.
    [[nodiscard]] static bool clickWithoutDialog(QPushButton* button,
                                                 std::source_location where =
                                                     std::source_location::current()) {
        // The driver gets no answers, so the expected list is empty as well. The list is compared
        // only if click() succeeded, which keeps one cause from being logged twice.
        DialogDriver driver;
        return click(button, driver, where) && sameDialogs(driver.seen, {}, where);
    }

    // Kept for the whole run: initTestCase() fetches it and cleanup() installs it again after each
    // test.
    autocore::MessageHandler messageHandler; // the one the program installed at start

    // The helpers log what went wrong as a failure at the caller's line and return false, so the
    // caller's QVERIFY ends the test there.

    // Clicks a button and answers the dialogs it opens, which are then in driver.seen; every
    // answer must be used and every dialog answered.
    [[nodiscard]] static bool click(QPushButton* button, DialogDriver& driver,
                                    std::source_location where = std::source_location::current()) {
        // The click returns only when the button's handler has finished, including the event loops
        // of the dialogs it opens. All answers must therefore be queued in the driver before this
        // call; nothing after it could still answer a dialog.
        QTest::mouseClick(button, Qt::LeftButton);
        return driver.finish(where);
    }

    [[nodiscard]] static bool sameDialogs(const QList<Seen>& seen, const QList<Seen>& expected,
                                          std::source_location where) {
        // The function behind QCOMPARE is called directly because the macro would report this line
        // instead of the caller's, and its bare return does not fit a function that returns bool.
        return QTest::qCompare(seen, expected, "dialogs seen", "dialogs expected",
                               where.file_name(), static_cast<int>(where.line()));
    }

    // Creates a car through the three prompts, after confirming the replacement of the current
    // one; no other dialog may come.
    [[nodiscard]] bool create(const QString& modell, const QString& volumen,
                              const QString& verbrauch,
                              std::source_location where = std::source_location::current()) {
        DialogDriver driver;
        QList<Seen> expected;
        // Whether a car exists decides how many dialogs come: three prompts without one, four
        // dialogs with one, the confirmation first. Tests can thus call create() in either state,
        // but it must look at Auto before the click, which replaces the car.
        if (Auto) {
            driver.confirmOk();
            expected << kReplace;
        }
        // The answers are used in the order they are queued, so this must be the order of the
        // prompts: model, capacity, consumption.
        driver.type(modell).type(volumen).type(verbrauch);
        expected << kModellPrompt << kVolumenPrompt << kVerbrauchPrompt;
        // The checks stop at the first that fails. A car must exist afterwards; that its values
        // can be displayed without a fault follows from the dialog list, which has no error box in
        // it.
        return click(form->ErzeugeButton, driver, where) &&
               sameDialogs(driver.seen, expected, where) &&
               QTest::qVerify(Auto != nullptr, "Auto", "no car after Erzeugen", where.file_name(),
                              static_cast<int>(where.line()));
    }

    // A command with one prompt (Tanken or Fahren) answered with text, followed by exactly these
    // message or error boxes, each acknowledged.
    [[nodiscard]] bool command(QPushButton* button, const QString& text,
                               const QList<Seen>& boxes = {},
                               std::source_location where = std::source_location::current()) {
        DialogDriver driver;
        driver.type(text);
        // One acknowledgement per expected box, because finish() fails on an unused answer as well
        // as on an unanswered dialog. With two boxes the driver holds three answers: the text and
        // two acknowledgements.
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            driver.acknowledge();
        }
        // Any button other than TankenButton is taken to open the Fahren prompt, so only these two
        // may be passed. InspektionsButton opens no prompt and is clicked through
        // clickWithoutDialog().
        const Seen prompt = button == form->TankenButton ? kTankenPrompt : kFahrenPrompt;
        return click(button, driver, where) &&
               sameDialogs(driver.seen, QList{prompt} + boxes, where);
    }

private slots:
    // Checks what the tests take for granted before the first one runs: the comma as separator,
    // without which inputs such as "10,5" would be refused, and the application name.
    void initTestCase() {
        QCOMPARE(autocore::decimalSeparator(), std::string(","));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("window_tests"));
        // The setter hands back the handler it replaces, so putting in an empty one is the way to
        // read the current one. The next line installs it again at once, since messages such as
        // the overflow notice need it.
        messageHandler = autocore::setMessageHandler({});
        autocore::setMessageHandler(messageHandler);
    }

    void init() { QVERIFY(openFreshWindow(form)); }

    // What a test changes for the whole process is put back, also when it failed half-way.
    void cleanup() {
        // The source goes back first, so that the update in the next line reads the separator from
        // it and not from a test's replacement.
        autoapp::setDecimalSeparatorSource(nullptr);
        autoapp::updateDecimalSeparator();
        autocore::setMessageHandler(messageHandler);
        // Last on purpose: QVERIFY returns from the function when it fails, and the process-wide
        // settings must be restored even if the window does not close properly.
        QVERIFY(closeWindow(form));
    }

    // Each row gives a widget's object name, its position and size in the window, its caption and
    // its state before any car exists. Bild and InspektionsLabel are therefore expected hidden.
    void layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("tabStop");
        // The object names are plain ASCII, but captions can hold umlauts ("fällig") and must be
        // decoded as UTF-8, or the comparison with the label's text would fail.
        auto row = [](const char* name, QRect rect, const char* caption, bool visible, bool tab) {
            QTest::newRow(name) << QString::fromLatin1(name) << rect << QString::fromUtf8(caption)
                                << visible << tab;
        };
        row("ModellLabel", {152, 184, 62, 24}, "Modell:", true, false);
        row("kmStandLabel", {152, 224, 84, 24}, "km-Stand:", true, false);
        row("TankLabel", {152, 264, 47, 24}, "Tank:", true, false);
        row("Bild", {152, 16, 217, 153}, "", false, false);
        row("InspektionsLabel", {24, 112, 96, 48}, "Inspektion    fällig !!!", false, false);
        row("ErzeugeButton", {16, 184, 97, 25}, "Erzeugen", true, true);
        row("ModellEdit", {240, 184, 121, 32}, "", true, true);
        row("TankenButton", {16, 264, 97, 25}, "Tanken", true, true);
        row("FahrenButton", {16, 224, 97, 25}, "Fahren", true, true);
        row("kmEdit", {240, 224, 121, 32}, "", true, true);
        // No tab stop because the bar is disabled: it only displays the level, and layout() counts
        // a widget as a tab stop only if it accepts focus and is enabled.
        row("TankTrackBar", {232, 264, 137, 45}, "", true, false);
        row("InspektionsButton", {16, 304, 97, 25}, "Inspektion", true, true);
    }

    void layout() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        QFETCH(bool, visible);
        QFETCH(bool, tabStop);
        // Found by object name, so a widget renamed in the window fails here with a null pointer
        // check and not with a crash further down.
        auto* widget = form->findChild<QWidget*>(name);
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->parentWidget(), form.get());
        // Labels may grow to fit their caption, never shrink or move.
        if (qobject_cast<QLabel*>(widget) != nullptr && name != QLatin1String("Bild")) {
            QCOMPARE(widget->pos(), geometry.topLeft());
            QCOMPARE(widget->height(), geometry.height());
            QVERIFY(widget->width() >= geometry.width());
            // A label may be wider than drawn only as far as its caption needs. Say it is drawn 84
            // wide: with a size hint of 90 any width from 84 to 90 passes, while with a hint of 80
            // only exactly 84 does.
            QVERIFY(widget->width() <= widget->sizeHint().width() ||
                    widget->width() == geometry.width());
        } else {
            QCOMPARE(widget->geometry(), geometry);
        }
        QCOMPARE(widget->isVisible(), visible);
        // Both conditions are needed: a disabled widget may keep a focus policy but is skipped by
        // the Tab key.
        QCOMPARE(widget->focusPolicy() != Qt::NoFocus && widget->isEnabled(), tabStop);
        // Stays empty for the track bar, which has no text; its row expects an empty caption, so
        // the comparison below holds for it too.
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            text = button->text();
            QVERIFY(!button->isDefault());
            QVERIFY(button->isEnabled());
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            text = edit->text();
            QVERIFY(edit->isReadOnly());
        }
        QCOMPARE(text, caption);
        const bool bold = name == QLatin1String("InspektionsLabel");
        if (name != QLatin1String("Bild") && name != QLatin1String("TankTrackBar")) {
            QCOMPARE(widget->font().pixelSize(), 19);
            QCOMPARE(widget->font().bold(), bold);
            // QFontInfo tells which font is really used, whereas the widget's own font would only
            // repeat the family asked for. A missing font that was silently replaced shows up
            // here.
            QCOMPARE(QFontInfo(widget->font()).family(), QStringLiteral("Liberation Sans"));
        }
    }

    void window() {
        QCOMPARE(form->objectName(), QStringLiteral("Form1"));
        QCOMPARE(form->windowTitle(), QStringLiteral("  Auto"));
        // The drawn size is the outer one: the offscreen platform's frame comes out of it.
        QCOMPARE(form->frameGeometry(), QRect(189, 106, 396, 383));
        QCOMPARE(form->font().pixelSize(), 11);
        QCOMPARE(form->palette().color(form->backgroundRole()), buttonFace());
        // What is painted, not just what is set: the notice's text really is red.
        form->InspektionsLabel->show();
        const QImage notice = form->InspektionsLabel->grab().toImage();
        int redPixels = 0;
        for (int y = 0; y < notice.height(); ++y) {
            for (int x = 0; x < notice.width(); ++x) {
                // Only pixels of exactly this red count. Those at the edges of the letters can be
                // blended with the background and fall out, which is why the check below asks for
                // a minimum and not for an exact number.
                redPixels += notice.pixelColor(x, y) == kRed ? 1 : 0;
            }
        }
        QVERIFY(redPixels > 100);
        // Hidden again, as it was before the grab, so that the rest of the test sees the window in
        // its starting state.
        form->InspektionsLabel->hide();
        QCOMPARE(tankColour(), buttonFace());
        QCOMPARE(form->InspektionsLabel->palette().color(QPalette::WindowText), kRed);
        QVERIFY(form->InspektionsLabel->wordWrap());
        // Two lines as the label lays them out, within its drawn height. (A line is not
        // QFontMetrics::lineSpacing() tall: Qt 6.8 reads no leading from Liberation Sans and
        // says 21 px where the layout rounds the 21.2 px of ascent and descent up to 22.)
        const QLabel& label = *form->InspektionsLabel;
        // With practically unlimited width the text takes a single line, so twice that height
        // means the caption wraps into exactly two lines at the label's real width.
        QCOMPARE(label.heightForWidth(label.width()), 2 * label.heightForWidth(QWIDGETSIZE_MAX));
        QVERIFY(label.heightForWidth(label.width()) <= label.height());
        QVERIFY(!form->Bild->pixmap().isNull());
        // The picture is square while the label is 217 by 153, so it fills the label only because
        // scaled contents, checked next, stretches it.
        QCOMPARE(form->Bild->pixmap().size(), QSize(200, 200));
        QVERIFY(form->Bild->hasScaledContents());

        auto* bar = form->TankTrackBar;
        QCOMPARE(bar->orientation(), Qt::Horizontal);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->tickPosition(), QSlider::TicksBelow);
        QCOMPARE(bar->tickInterval(), 10);
        QVERIFY(!bar->isEnabled());

        // The toolkit's own texts are German too, whatever the user's language.
        std::unique_ptr<QMenu> menu(form->ModellEdit->createStandardContextMenu());
        QStringList actions;
        for (const QAction* action : menu->actions()) {
            // An action's text may carry its shortcut after a tab character; only the part before
            // it is the caption. The ampersand marking the access key stays and is part of the
            // expected text.
            actions << action->text().section(QLatin1Char('\t'), 0, 0);
        }
        QVERIFY2(actions.contains(QStringLiteral("&Kopieren")), qPrintable(actions.join(u'|')));

        // The tab walk below starts from this widget, and its list ends with the same one, so the
        // loop also proves that the order closes into a ring.
        QCOMPARE(QApplication::focusWidget(), form->ErzeugeButton);
        // Tab order: Erzeugen, Modell, Tanken, Fahren, km; the disabled bar is skipped.
        const QList<QWidget*> order = {form->ModellEdit,        form->TankenButton,
                                       form->FahrenButton,      form->kmEdit,
                                       form->InspektionsButton, form->ErzeugeButton};
        for (QWidget* next : order) {
            // The key goes to whichever widget has the focus at that moment, so one wrong step
            // makes the comparison fail there and not several widgets later.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    // Spells out the dialogs instead of using create(), which would adapt to an existing car and
    // so could not prove that a fresh window has none. A new car starts with an empty tank, hence
    // bar 0 and red, and the focus moves on to refuelling.
    void firstCarAsksNoConfirmation() {
        DialogDriver driver;
        driver.type(QStringLiteral("Golf")).type(QStringLiteral("50")).type(QStringLiteral("8"));
        QVERIFY(click(form->ErzeugeButton, driver));
        QCOMPARE(driver.seen, (QList<Seen>{kModellPrompt, kVolumenPrompt, kVerbrauchPrompt}));
        QVERIFY(Auto);
        QCOMPARE(form->ModellEdit->text(), QStringLiteral("Golf"));
        QCOMPARE(form->kmEdit->text(), QStringLiteral("0"));
        QCOMPARE(form->TankTrackBar->value(), 0);
        QCOMPARE(tankColour(), kRed);
        QVERIFY(form->Bild->isVisible());
        QVERIFY(!form->InspektionsLabel->isVisible());
        QCOMPARE(form->focusWidget(), form->TankenButton);
        QCOMPARE(Auto->GetTankvolumen(), 50.0);
        QCOMPARE(Auto->GetVerbrauch(), 8.0);
    }

    // The name mixes letters outside Latin-1, something that looks like HTML and a character
    // outside the BMP. It has to survive the way from the prompt into the car's std::string, as
    // UTF-8, and back into the edit field.
    void modelNameKeepsEveryCharacter() {
        const QString name = QStringLiteral("Škoda <b>Ünï</b> 🚗");
        QVERIFY(create(name, QStringLiteral("50"), QStringLiteral("8")));
        QCOMPARE(form->ModellEdit->text(), name);
        QCOMPARE(QString::fromStdString(Auto->GetModell()), name);
    }

    // The worked example with capacity 60 and consumption 6, under German settings.
    void workedSequence() {
        QVERIFY(create(QStringLiteral("Passat"), QStringLiteral("60"), QStringLiteral("6")));
        // The fields after boxes are the display expected once the command is done. The steps work
        // on one car, each starting from the fuel and mileage the previous one left, so their
        // order cannot be changed.
        struct Step {
            QPushButton* button;
            const char* input;
            QList<Seen> boxes;
            const char* km;
            int bar;
            QColor colour;
            bool notice;
        };
        // 60 litres at 6 per 100 km reach 1000 km. After 950 km 3 litres are left, 5 % of the tank
        // and enough for 50 km, so 60 km are refused and nothing changes. Driving 50 km empties
        // the tank; 30 litres fill half of it. The last 10 km use 0.6 litres, leaving 29.4 or 49
        // %, and bring the notice: 1000 km exactly does not yet, 1010 does.
        const QList<Step> steps = {
            {form->TankenButton, "60", {}, "0", 100, buttonFace(), false},
            {form->FahrenButton, "950", {}, "950", 5, kYellow, false},
            {form->FahrenButton,
             "60",
             {message(QStringLiteral("Wir haben ein Problem ... der Tank reicht nur für 50 km !"))},
             "950",
             5,
             kYellow,
             false},
            {form->FahrenButton, "50", {}, "1000", 0, kRed, false},
            {form->TankenButton, "30", {}, "1000", 50, buttonFace(), false},
            {form->FahrenButton, "10", {}, "1010", 49, buttonFace(), true},
        };
        for (const Step& step : steps) {
            const QString input = QString::fromLatin1(step.input);
            QVERIFY(command(step.button, input, step.boxes));
            QCOMPARE(form->kmEdit->text(), QString::fromLatin1(step.km));
            QCOMPARE(form->TankTrackBar->value(), step.bar);
            QCOMPARE(tankColour(), step.colour);
            QCOMPARE(paintedTankColour(), step.colour);
            QCOMPARE(form->InspektionsLabel->isVisible(), step.notice);
        }
        // QCOMPARE compares doubles approximately, so the rounding errors of the repeated
        // subtraction do not matter here.
        QCOMPARE(Auto->GetTankinhalt(), 29.4);
        QVERIFY(clickWithoutDialog(form->InspektionsButton));
        QVERIFY(!form->InspektionsLabel->isVisible());
        QVERIFY(!Auto->InspektionFaellig()); // the mark moved to 11000
    }

    void overflowAndEmptyTankMessages() {
        QVERIFY(create(QStringLiteral("A"), QStringLiteral("50"), QStringLiteral("8")));
        QVERIFY(command(form->FahrenButton, QStringLiteral("10"),
                        {message(QStringLiteral("Der Tank ist leer!"))}));
        QCOMPARE(form->kmEdit->text(), QStringLiteral("0"));
        QVERIFY(command(form->TankenButton, QStringLiteral("45")));
        // 45 and 10.5 litres make 55.5 in a tank of 50, so 5.5 spill over and the tank ends up
        // full. The comma appears both in the input and in the message, which shows that reading
        // and writing use the same separator.
        QVERIFY(command(form->TankenButton, QStringLiteral("10,5"),
                        {message(QStringLiteral("Leider sind 5,5 Liter übergeflossen..."))}));
        QCOMPARE(form->TankTrackBar->value(), 100);
    }

    void noticeReturnsOnTheNextDriveAfterAnInspection() {
        // A huge tank allows one very long drive. 25000 km pass the first mark at 1000, and one
        // inspection moves it only to 11000, so the car is still due. The drive uses 250 of the
        // 1000000 litres; the remaining 999750 reach 99975000 km, the number in the refusal below.
        QVERIFY(create(QStringLiteral("A"), QStringLiteral("1000000"), QStringLiteral("1")));
        QVERIFY(command(form->TankenButton, QStringLiteral("1000000")));
        QVERIFY(command(form->FahrenButton, QStringLiteral("25000")));
        QVERIFY(form->InspektionsLabel->isVisible());
        QVERIFY(clickWithoutDialog(form->InspektionsButton));
        QVERIFY(!form->InspektionsLabel->isVisible()); // hidden although still due
        QVERIFY(Auto->InspektionFaellig());
        // Even a refused drive shows the notice again.
        QVERIFY(command(form->FahrenButton, QStringLiteral("1E20"),
                        {message(QStringLiteral(
                            "Wir haben ein Problem ... der Tank reicht nur für 99975000 km !"))}));
        QVERIFY(form->InspektionsLabel->isVisible());
    }

    void fillLevelColours_data() {
        QTest::addColumn<double>("capacity");
        QTest::addColumn<double>("consumption");
        QTest::addColumn<double>("fuel");
        QTest::addColumn<double>("distance"); // driving backwards adds fuel beyond the capacity
        QTest::addColumn<int>("bar");
        QTest::addColumn<QColor>("colour");
        // The colour follows the rounded percentage, not the exact one: 2.5 % becomes 2 and is
        // red, 2.6 % becomes 3 and is yellow. In the same way 10.5 % becomes 10, still yellow, and
        // 10.6 % becomes 11, the normal colour.
        QTest::newRow("2.5 % rounds to even 2") << 50.0 << 8.0 << 1.25 << 0.0 << 2 << kRed;
        QTest::newRow("2.6 %") << 50.0 << 8.0 << 1.3 << 0.0 << 3 << kYellow;
        QTest::newRow("10.5 % rounds to even 10") << 50.0 << 8.0 << 5.25 << 0.0 << 10 << kYellow;
        QTest::newRow("10.6 %") << 50.0 << 8.0 << 5.3 << 0.0 << 11 << buttonFace();
        // Driving -125 km at 8 litres per 100 km adds 10 litres to the full 50, so 60 of 50 litres
        // are 120 %. The bar stops at its maximum of 100.
        QTest::newRow("120 %") << 50.0 << 8.0 << 50.0 << -125.0 << 100 << buttonFace();
        QTest::newRow("negative") << 50.0 << 8.0 << -0.5 << 0.0 << 0 << kRed;
        // 1E22 litres in a tank of 1E-20: the percentage lies beyond the 64-bit range.
        QTest::newRow("beyond the 64-bit range")
            << 1e-20 << 1e20 << 1e-20 << -10000.0 << 100 << buttonFace();
        // About -1E32 percent, the counterpart at the lower end: the bar must stop at 0 and the
        // colour must be red, with no wrap-around to a large positive value.
        QTest::newRow("far below zero") << 1e-20 << 8.0 << -1e10 << 0.0 << 0 << kRed;
    }

    void fillLevelColours() {
        QFETCH(double, capacity);
        QFETCH(double, consumption);
        QFETCH(double, fuel);
        QFETCH(double, distance);
        QFETCH(int, bar);
        QFETCH(QColor, colour);
        // The car is put in place directly, without the dialogs, so the display has to be
        // refreshed by hand below. No row refuels more than the capacity, so no overflow message
        // can come up here, where no driver would answer it.
        Auto = std::make_unique<TAuto>("A", capacity, consumption);
        Auto->Tanken(fuel);
        // Rows with distance 0 are meant to test the refuelled amount alone, so Fahren is left out
        // and with it its own checks and messages.
        if (distance != 0) {
            Auto->Fahren(distance);
        }
        form->AnzeigeAktualisieren();
        QCOMPARE(form->TankTrackBar->value(), bar);
        QCOMPARE(tankColour(), colour);
        QCOMPARE(paintedTankColour(), colour);
    }

    void replacingAfterConfirmation() {
        // 1500 km pass the mark at 1000, so the notice is showing and the test can see the
        // replacement clear it. They use only 15 of the 1000 litres, which leaves the tank label
        // in its normal colour.
        QVERIFY(create(QStringLiteral("Alt"), QStringLiteral("1000"), QStringLiteral("1")));
        QVERIFY(command(form->TankenButton, QStringLiteral("1000")));
        QVERIFY(command(form->FahrenButton, QStringLiteral("1500")));
        QVERIFY(form->InspektionsLabel->isVisible());
        DialogDriver driver;
        // The second step runs while the model prompt is open, the only moment at which the
        // cleared display can be seen. It has to answer the prompt itself, by typing and pressing
        // Return; the remaining two are answered by the steps queued after it.
        driver.confirmOk()
            .then([this](QWidget* dialog) {
                // While the replacement is set up, the display is cleared.
                QVERIFY(!Auto);
                QCOMPARE(form->ModellEdit->text(), QString());
                QCOMPARE(form->kmEdit->text(), QString());
                QCOMPARE(form->TankTrackBar->value(), 0);
                QVERIFY(!form->Bild->isVisible());
                QVERIFY(!form->InspektionsLabel->isVisible());
                QCOMPARE(tankColour(), buttonFace()); // the colour stays as it was
                auto* edit = dialog->findChild<QLineEdit*>();
                QVERIFY(edit != nullptr);
                QCOMPARE(QApplication::focusWidget(), edit);
                typeText(edit, QStringLiteral("Neu"));
                QTest::keyClick(edit, Qt::Key_Return);
            })
            .type(QStringLiteral("40"))
            .type(QStringLiteral("5"));
        QVERIFY(click(form->ErzeugeButton, driver));
        QCOMPARE(driver.seen,
                 (QList<Seen>{kReplace, kModellPrompt, kVolumenPrompt, kVerbrauchPrompt}));
        QVERIFY(Auto);
        QCOMPARE(Auto->GetModell(), std::string("Neu"));
        QCOMPARE(form->ModellEdit->text(), QStringLiteral("Neu"));
        QCOMPARE(form->kmEdit->text(), QStringLiteral("0"));
        QVERIFY(!form->InspektionsLabel->isVisible());
        QCOMPARE(tankColour(), kRed);
    }

    void cancellingTheReplacementChangesNothing() {
        QVERIFY(create(QStringLiteral("Alt"), QStringLiteral("100"), QStringLiteral("5")));
        QVERIFY(command(form->TankenButton, QStringLiteral("50")));
        // Comparing the address later proves that the very same car is still there, not a new one
        // with equal values.
        const TAuto* old = Auto.get();
        // Both ways of declining, the answer in the confirmation and a plain cancel, must have the
        // same effect. The second round also shows that the first left everything intact.
        for (const bool viaEscape : {false, true}) {
            DialogDriver driver;
            if (viaEscape) {
                driver.cancel();
            } else {
                driver.confirmCancel();
            }
            QVERIFY(click(form->ErzeugeButton, driver));
            QCOMPARE(driver.seen, QList<Seen>{kReplace});
            QCOMPARE(Auto.get(), old);
            QCOMPARE(form->ModellEdit->text(), QStringLiteral("Alt"));
            QCOMPARE(form->kmEdit->text(), QStringLiteral("0"));
            QCOMPARE(form->TankTrackBar->value(), 50);
            QVERIFY(form->Bild->isVisible());
        }
    }

    void cancellingEveryPromptCreatesAnEmptyCarThatCannotBeShown() {
        DialogDriver driver;
        // Three cancelled prompts give an empty name and two zeros. The fourth answer is for the
        // error box: the level is 0 litres divided by a capacity of 0, an invalid operation and
        // not a division by zero.
        driver.cancel().cancel().cancel().acknowledge();
        QVERIFY(click(form->ErzeugeButton, driver));
        QCOMPARE(driver.seen,
                 (QList<Seen>{kModellPrompt, kVolumenPrompt, kVerbrauchPrompt,
                              error(QStringLiteral("Ungültige Gleitkommaoperation."))}));
        QVERIFY(Auto);
        QCOMPARE(Auto->GetModell(), std::string());
        QCOMPARE(Auto->GetTankvolumen(), 0.0);
        QCOMPARE(Auto->GetVerbrauch(), 0.0);
        // Steps before the fault stay done; the bar, colour and focus were not reached.
        QVERIFY(form->Bild->isVisible());
        QCOMPARE(form->kmEdit->text(), QStringLiteral("0"));
        // Creating a car normally ends with the focus on TankenButton; here the fault came first,
        // so it is still on the button that was clicked.
        QCOMPARE(form->focusWidget(), form->ErzeugeButton);
        // Cancelling a command's prompt yields "0": refuelling 0 changes nothing but the
        // display still fails; once fuel is in the tank, the failure is a division by zero.
        QVERIFY(command(form->TankenButton, QString(),
                        {error(QStringLiteral("Ungültige Gleitkommaoperation."))}));
        // With a capacity of 0 the whole litre spills over and the tank stays at 0, so after the
        // overflow message the display fails on 0 divided by 0 as before.
        QVERIFY(command(form->TankenButton, QStringLiteral("1"),
                        {message(QStringLiteral("Leider sind 1 Liter übergeflossen...")),
                         error(QStringLiteral("Ungültige Gleitkommaoperation."))}));
    }

    void cancelledPromptsYieldZero() {
        // Fuel and a known level are needed first, so that an unwanted change by either command
        // would be visible: 20 litres and 0 km must remain.
        QVERIFY(create(QStringLiteral("A"), QStringLiteral("50"), QStringLiteral("5")));
        QVERIFY(command(form->TankenButton, QStringLiteral("20")));
        const std::pair<QPushButton*, Seen> commands[] = {{form->TankenButton, kTankenPrompt},
                                                          {form->FahrenButton, kFahrenPrompt}};
        for (const auto& [button, prompt] : commands) {
            DialogDriver driver;
            driver.cancel();
            QVERIFY(click(button, driver));
            QCOMPARE(driver.seen, QList<Seen>{prompt});
            QCOMPARE(Auto->GetTankinhalt(), 20.0);
            QCOMPARE(Auto->GetkmStand(), 0);
        }
    }

    // The expected column lists every dialog in order, and conversionErrors() derives its answers
    // from it. The capacity is converted before the next prompt opens, so a bad capacity leaves
    // out the consumption prompt.
    void conversionErrors_data() {
        QTest::addColumn<QString>("volumen");
        QTest::addColumn<QString>("verbrauch");
        QTest::addColumn<QList<Seen>>("expected");
        QTest::addColumn<bool>("created");
        const auto invalid = [](const char* text) {
            return error(QStringLiteral("'") + QString::fromUtf8(text) +
                         QStringLiteral("' ist kein gültiger Gleitkommawert."));
        };
        QTest::newRow("decimal point under German settings")
            << QStringLiteral("45.5") << QStringLiteral("5")
            << QList<Seen>{kModellPrompt, kVolumenPrompt, invalid("45.5")} << false;
        QTest::newRow("decimal comma")
            << QStringLiteral("45,5") << QStringLiteral("5")
            << QList<Seen>{kModellPrompt, kVolumenPrompt, kVerbrauchPrompt} << true;
        QTest::newRow("text as consumption")
            << QStringLiteral("50") << QStringLiteral("viel")
            << QList<Seen>{kModellPrompt, kVolumenPrompt, kVerbrauchPrompt, invalid("viel")}
            << false;
        // 1E500 is a well-formed number but beyond the range of a double, which ends near 1.8E308.
        // It is reported as an overflow and not as invalid text.
        QTest::newRow("too large") << QStringLiteral("1E500") << QStringLiteral("5")
                                   << QList<Seen>{kModellPrompt, kVolumenPrompt,
                                                  error(QStringLiteral("Gleitkommaüberlauf."))}
                                   << false;
    }

    void conversionErrors() {
        QFETCH(QString, volumen);
        QFETCH(QString, verbrauch);
        QFETCH(QList<Seen>, expected);
        QFETCH(bool, created);
        DialogDriver driver;
        driver.type(QStringLiteral("X")).type(volumen);
        // The third answer is queued only if its prompt is expected; left over, it would make
        // finish() fail.
        if (expected.contains(kVerbrauchPrompt)) {
            driver.type(verbrauch);
        }
        if (!created) {
            driver.acknowledge();
        }
        QVERIFY(click(form->ErzeugeButton, driver));
        QCOMPARE(driver.seen, expected);
        QCOMPARE(static_cast<bool>(Auto), created);
        QCOMPARE(form->Bild->isVisible(), created);
        if (created) {
            QCOMPARE(Auto->GetTankvolumen(), 45.5);
        }
        // The window stays usable: a new car can be created at once.
        QVERIFY(create(QStringLiteral("B"), QStringLiteral("10"), QStringLiteral("1")));
        QCOMPARE(form->ModellEdit->text(), QStringLiteral("B"));
    }

    // The old car is given up on confirmation, before the new values are known. A faulty capacity
    // therefore leaves no car at all, and the display stays cleared instead of returning to the
    // old one.
    void failedReplacementLeavesNoCar() {
        QVERIFY(create(QStringLiteral("Alt"), QStringLiteral("50"), QStringLiteral("5")));
        DialogDriver driver;
        driver.confirmOk().type(QStringLiteral("Neu")).type(QStringLiteral("x")).acknowledge();
        QVERIFY(click(form->ErzeugeButton, driver));
        QCOMPARE(driver.seen,
                 (QList<Seen>{kReplace, kModellPrompt, kVolumenPrompt,
                              error(QStringLiteral("'x' ist kein gültiger Gleitkommawert."))}));
        QVERIFY(!Auto);
        QCOMPARE(form->ModellEdit->text(), QString());
        QVERIFY(!form->Bild->isVisible());
        // The next "Erzeugen" asks no confirmation.
        DialogDriver next;
        next.type(QStringLiteral("C")).type(QStringLiteral("1")).type(QStringLiteral("1"));
        QVERIFY(click(form->ErzeugeButton, next));
        QCOMPARE(next.seen, (QList<Seen>{kModellPrompt, kVolumenPrompt, kVerbrauchPrompt}));
    }

    void commandsWithoutACar() {
        const Seen noCar =
            error(QStringLiteral("Noch kein Auto vorhanden – bitte zuerst „Erzeugen“ klicken."));
        // No prompt may come up: the error box is the only dialog, so the check for a car precedes
        // the question for an amount.
        for (QPushButton* button :
             {form->TankenButton, form->FahrenButton, form->InspektionsButton}) {
            DialogDriver driver;
            driver.acknowledge();
            QVERIFY(click(button, driver));
            QCOMPARE(driver.seen, QList<Seen>{noCar});
            QVERIFY(!Auto);
            QCOMPARE(form->kmEdit->text(), QString());
            QVERIFY(!form->Bild->isVisible());
        }
    }

    void faultInsideTheCarSkipsTheRest() {
        // Consumption 0 with fuel: driving fails in the range query, before the notice check.
        QVERIFY(create(QStringLiteral("A"), QStringLiteral("50"), QStringLiteral("0")));
        // 25 of 50 litres set the bar to 50, the value that must still be there after the failed
        // drive. The range is then 25 litres divided by a consumption of 0, reported as a division
        // by zero because the dividend is not 0.
        QVERIFY(command(form->TankenButton, QStringLiteral("25")));
        QVERIFY(command(form->FahrenButton, QStringLiteral("5"),
                        {error(QStringLiteral("Gleitkommadivision durch Null."))}));
        QCOMPARE(form->kmEdit->text(), QStringLiteral("0"));
        QCOMPARE(form->TankTrackBar->value(), 50);
    }

    void inputPromptBehaviour() {
        DialogDriver driver;
        // Runs inside the open prompt. A check that fails here returns from this lambda only, not
        // from the test.
        driver.then([](QWidget* dialog) {
            auto* input = qobject_cast<autoapp::PromptDialog*>(dialog);
            QVERIFY(input != nullptr);
            QVERIFY(input->isModal());
            QLineEdit* edit = input->lineEdit();
            QCOMPARE(edit->text(), QStringLiteral("0"));
            // The default is preselected, so the first key typed replaces it instead of being
            // appended to it.
            QCOMPARE(edit->selectedText(), QStringLiteral("0"));
            QCOMPARE(edit->maxLength(), 255);
            QCOMPARE(QApplication::focusWidget(), edit);
            QCOMPARE(input->label()->textFormat(), Qt::PlainText);
            QVERIFY(input->label()->wordWrap());
            QStringList captions;
            for (auto* button : input->findChildren<QPushButton*>()) {
                captions << button->text();
                if (button->text() == QLatin1String("OK")) {
                    QVERIFY(button->isDefault());
                }
            }
            captions.sort();
            QCOMPARE(captions, (QStringList{QStringLiteral("Abbrechen"), QStringLiteral("OK")}));
            QCOMPARE(input->minimumSize(), input->maximumSize()); // a fixed frame
            // The first key replaces the selected "0"; of the 300 typed only 255 fit, and the rest
            // are dropped.
            QTest::keyClicks(edit, QString(300, QLatin1Char('7')));
            QCOMPARE(edit->text().size(), 255);
            input->reject(); // closing returns the default, not what was typed
        });
        QString result;
        // The prompt blocks in its own event loop until it is answered, so the call is started
        // from the event loop while the test goes on to wait for its outcome. The lambda writes to
        // a local variable, so the test must not finish before the call has returned.
        QTimer::singleShot(0, [&] {
            result = autoapp::inputPrompt(QStringLiteral("T"), QStringLiteral("P: "),
                                          QStringLiteral("0"));
        });
        AUTO_TRY_COMPARE(driver.seen.size(), 1);
        // Having seen the dialog does not mean that the call has returned. The result starts out
        // empty, so "0" can only come from the prompt.
        AUTO_TRY_COMPARE(result, QStringLiteral("0"));
        QVERIFY(driver.finish());
    }

    // Buttons as "caption*" for the default one; Esc answers with the cancel button where there is
    // one and with "OK" where "OK" is all there is.
    void messageBoxes() {
        DialogDriver driver;
        QList<QList<QString>> buttons;
        // Used for all three boxes: it notes the buttons, then presses Esc, without which the box
        // would stay open and the next one never appear.
        const auto record = [&buttons](QWidget* dialog) {
            auto* box = qobject_cast<autoapp::MessageDialog*>(dialog);
            QVERIFY(box != nullptr);
            QList<QString> captions;
            for (auto* button : box->findChildren<QPushButton*>()) {
                captions << button->text() +
                                (button->isDefault() ? QStringLiteral("*") : QString());
            }
            // The order in which findChildren() delivers the buttons is not what is tested;
            // sorting makes the comparison independent of it.
            captions.sort();
            buttons << captions;
            QCOMPARE(box->label()->textFormat(), Qt::PlainText);
            QCOMPARE(QApplication::focusWidget(), box->okButton());
            QTest::keyClick(dialog, Qt::Key_Escape);
        };
        driver.then(record).then(record).then(record);
        // Starts as true so that the false expected at the end can only come from confirm().
        bool answer = true;
        // The three calls block one after the other, so the boxes appear in this order and
        // driver.seen can be compared as a list. The markup must be shown literally, and "Fehler"
        // gains its period on the way.
        QTimer::singleShot(0, [&] {
            answer = autoapp::confirm(QStringLiteral("Sicher?"));
            autocore::showMessage("<b>Hallo</b>");
            autoapp::showErrorBox(QStringLiteral("Fehler"));
        });
        AUTO_TRY_COMPARE(driver.seen.size(), 3);
        QVERIFY(driver.finish());
        QVERIFY(!answer); // Esc is "Abbrechen"
        QCOMPARE(driver.seen, (QList<Seen>{question(QStringLiteral("Sicher?")),
                                           message(QStringLiteral("<b>Hallo</b>")),
                                           error(QStringLiteral("Fehler."))}));
        QCOMPARE(buttons,
                 (QList<QList<QString>>{{QStringLiteral("Abbrechen"), QStringLiteral("OK*")},
                                        {QStringLiteral("OK*")},
                                        {QStringLiteral("OK*")}}));
        // Esc counts as declining only in the question, which has a cancel button; the two boxes
        // with nothing but "OK" end as accepted.
        const QList<bool> accepted{driver.outcomes[0].accepted, driver.outcomes[1].accepted,
                                   driver.outcomes[2].accepted};
        QCOMPARE(accepted, (QList<bool>{false, true, true}));
    }

    void regionalSettingsChangeWhileRunning() {
        struct Case {
            SeparatorSource source;
            const char* separator;
        };
        // A separator must be exactly one character, counted in code points: U+1D15F takes two
        // UTF-16 units and is still accepted. Two commas or an empty text fall back to the point.
        const Case cases[] = {
            {[] { return QStringLiteral("\u066B"); }, "\u066B"}, // one code point, two bytes
            {[] { return QStringLiteral("\U0001D15F"); }, "\U0001D15F"}, // outside the BMP
            {[] { return QStringLiteral("."); }, "."},
            {[] { return QStringLiteral(",,"); }, "."}, // more than one character
            {[] { return QString(); }, "."},
        };
        for (const Case& c : cases) {
            autoapp::setDecimalSeparatorSource(c.source);
            QEvent change(QEvent::LocaleChange);
            // sendEvent() delivers at once, so the separator can be compared without waiting. It
            // also leaves the event with the caller, which is why it can live on the stack and be
            // sent a second time below.
            QCoreApplication::sendEvent(form.get(), &change);
            QCOMPARE(autocore::decimalSeparator(), std::string(c.separator));
        }
        autoapp::setDecimalSeparatorSource(nullptr);
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(form.get(), &change);
        QCOMPARE(autocore::decimalSeparator(), std::string(","));
        // The new separator reaches the prompts' conversion at once.
        autoapp::setDecimalSeparatorSource([] { return QStringLiteral("."); });
        QCoreApplication::sendEvent(form.get(), &change);
        // Under the comma the same "45.5" is refused, as conversionErrors() shows, so a car with
        // this capacity proves that the prompts use the new separator.
        QVERIFY(create(QStringLiteral("A"), QStringLiteral("45.5"), QStringLiteral("1")));
        QCOMPARE(Auto->GetTankvolumen(), 45.5);
    }

    void longModelNameShowsItsBeginning() {
        QVERIFY(create(QStringLiteral("Ein sehr langer Modellname mit Zusatz"), QStringLiteral("1"),
                       QStringLiteral("1")));
        // Setting the text of a QLineEdit leaves the cursor at its end, and a name wider than the
        // field would then show only its last part. With the cursor at 0 the beginning is visible.
        QCOMPARE(form->ModellEdit->cursorPosition(), 0);
    }

    // A period is added after a letter, a digit, a slash or a closing quotation mark. Texts that
    // end in a period, an exclamation mark, a comma, a space or a hyphen stay as they are, and an
    // empty text stays empty.
    void periodRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const char* rows[][2] = {{"", ""},
                                 {"Fehler", "Fehler."},
                                 {"Fehler.", "Fehler."},
                                 {"Achtung!", "Achtung!"},
                                 {"a,", "a,"},
                                 {"a ", "a "},
                                 {"x-", "x-"},
                                 {"x/", "x/."},
                                 {"5", "5."},
                                 {"Überlauf", "Überlauf."},
                                 {"„x“", "„x“."}};
        for (const auto& row : rows) {
            QTest::newRow(row[0]) << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1]);
        }
    }

    void periodRule() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(autoapp::withPeriod(text), shown);
    }

    // The title is the file name up to its first dot, so "my.car.app" gives "my" and ".hidden"
    // nothing. A name all in capitals keeps only the first one, also beyond ASCII ("ÄRGER" becomes
    // "Ärger"); "auto" is not capitalised.
    void applicationTitle_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        const char* rows[][2] = {{"/usr/bin/Auto", "Auto"}, {"/opt/AUTO.EXE", "Auto"},
                                 {"auto", "auto"},          {"/x/my.car.app", "my"},
                                 {"/x/ÄRGER", "Ärger"},     {"/x/.hidden", ""}};
        for (const auto& row : rows) {
            QTest::newRow(row[0]) << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1]);
        }
    }

    void applicationTitle() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(autoapp::applicationTitleFromPath(path), title);
    }
};

// The German settings have to be in force before the first test, since initTestCase() checks the
// comma and the expected texts are German.
int main(int argc, char* argv[]) {
    return runWithGermanSettings<WindowTest>(argc, argv);
}

#include "test_window.moc"
