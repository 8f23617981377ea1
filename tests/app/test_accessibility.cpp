// SPDX-License-Identifier: MIT
// What a screen reader gets from the window: every control's role, name and description, the
// fill level as a value, and the tank warning in words as well as in colour.
#include "Unit1.h"
#include "announce.h"
#include "application.h"
#include "dialogdriver.h"
#include "testsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <memory>

namespace {

// Every control has one; init() checks that before a test uses it.
QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> form;

    QString tankWarning() const {
        return accessible(form->TankLabel)->text(QAccessible::Description);
    }
    QColor tankColour() const { return form->TankLabel->palette().color(QPalette::Window); }
    int fillValue() const {
        QAccessibleValueInterface* value = accessible(form->TankTrackBar)->valueInterface();
        return value != nullptr ? value->currentValue().toInt() : -1;
    }

    // Shows a car of 50 litres holding the given amount.
    void showCarWith(double litres) {
        Auto = std::make_unique<TAuto>("Golf", 50.0, 8.0);
        Auto->Tanken(litres);
        form->AnzeigeAktualisieren();
    }

private slots:
    void init() {
        QVERIFY(openFreshWindow(form, false));
        QList<QObject*> objects{form.get()};
        for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            objects << child;
        }
        for (QObject* object : objects) {
            QVERIFY2(accessible(object) != nullptr, qPrintable(object->objectName()));
        }
    }

    void cleanup() { QVERIFY(closeWindow(form)); }

    // Every control says what it is and what it is called; a read-only field is called by its
    // label, without the colon, and the picture is described.
    void controls_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        auto row = [](const char* object, QAccessible::Role role, const char* name,
                      const char* description = "") {
            QTest::newRow(object) << QString::fromLatin1(object) << role << QString::fromUtf8(name)
                                  << QString::fromUtf8(description);
        };
        row("Form1", QAccessible::Client, "  Auto");
        row("ModellLabel", QAccessible::StaticText, "Modell:");
        row("kmStandLabel", QAccessible::StaticText, "km-Stand:");
        row("TankLabel", QAccessible::StaticText, "Tank:");
        row("Bild", QAccessible::Graphic, "", "Ein rotes Auto in Seitenansicht");
        row("InspektionsLabel", QAccessible::StaticText, "Inspektion    fällig !!!");
        row("ErzeugeButton", QAccessible::Button, "Erzeugen");
        row("ModellEdit", QAccessible::EditableText, "Modell");
        row("TankenButton", QAccessible::Button, "Tanken");
        row("FahrenButton", QAccessible::Button, "Fahren");
        row("kmEdit", QAccessible::EditableText, "km-Stand");
        row("TankTrackBar", QAccessible::Slider, "Tankfüllung");
        row("InspektionsButton", QAccessible::Button, "Inspektion");
    }

    void controls() {
        QFETCH(QString, object);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QObject* target =
            object == form->objectName() ? form.get() : form->findChild<QWidget*>(object);
        QVERIFY(target != nullptr);
        QAccessibleInterface* interface = accessible(target);
        QCOMPARE(interface->role(), role);
        QCOMPARE(interface->text(QAccessible::Name), name);
        QCOMPARE(interface->text(QAccessible::Description), description);
        // Nothing of this is shown: no tool tip appears over any control.
        QCOMPARE(qobject_cast<QWidget*>(target)->toolTip(), QString());
    }

    // The fields are also labelled by relation, so a screen reader that follows "labelled by"
    // finds the caption the sighted user reads.
    void fieldsAreLabelledByTheirCaptions() {
        const std::pair<QWidget*, QLabel*> pairs[] = {{form->ModellEdit, form->ModellLabel},
                                                      {form->kmEdit, form->kmStandLabel}};
        for (const auto& [field, label] : pairs) {
            const auto relations = accessible(field)->relations(QAccessible::Label);
            QCOMPARE(relations.size(), 1);
            QCOMPARE(relations.first().first->object(), label);
            QVERIFY(relations.first().second.testFlag(QAccessible::Label));
        }
    }

    // A screen reader reads what the window shows: the model and the odometer as the fields'
    // text, the fill level as the bar's value in percent of 0..100.
    void displayedCarIsRead() {
        showCarWith(20.0);
        Auto->Fahren(100.0);
        form->ModellEdit->setText(QStringLiteral("Golf"));
        form->AnzeigeAktualisieren();
        QAccessibleInterface* modell = accessible(form->ModellEdit);
        QVERIFY(modell->textInterface() != nullptr);
        QCOMPARE(modell->textInterface()->text(0, modell->textInterface()->characterCount()),
                 QStringLiteral("Golf"));
        QCOMPARE(accessible(form->kmEdit)->text(QAccessible::Value), QStringLiteral("100"));
        QAccessibleValueInterface* value = accessible(form->TankTrackBar)->valueInterface();
        QVERIFY(value != nullptr);
        QCOMPARE(value->currentValue().toInt(), 24); // 12 of 50 litres
        QCOMPARE(value->minimumValue().toInt(), 0);
        QCOMPARE(value->maximumValue().toInt(), 100);
        QCOMPARE(accessible(form->TankTrackBar)->text(QAccessible::Value), QStringLiteral("24"));
        QVERIFY(accessible(form->TankTrackBar)->state().disabled); // shown, not operated
    }

    // The warning in words goes with the colour at every threshold, and only while it is shown;
    // the label's name gives the fill level in words next to the bar, which screen readers'
    // reviews of the window read by role and value alone.
    void tankWarningInWords_data() {
        QTest::addColumn<double>("litres");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("warning");
        const QString empty = QStringLiteral("Tank fast leer");
        const QString reserve = QStringLiteral("Tank auf Reserve");
        QTest::newRow("0 %") << 0.0 << 0 << kRed << empty;
        QTest::newRow("2 %") << 1.0 << 2 << kRed << empty;
        QTest::newRow("2.5 % rounds to even 2") << 1.25 << 2 << kRed << empty;
        QTest::newRow("3 %") << 1.5 << 3 << kYellow << reserve;
        QTest::newRow("10 %") << 5.0 << 10 << kYellow << reserve;
        QTest::newRow("11 %") << 5.5 << 11 << buttonFace() << QString();
        QTest::newRow("100 %") << 50.0 << 100 << buttonFace() << QString();
    }

    void tankWarningInWords() {
        QFETCH(double, litres);
        QFETCH(int, percent);
        QFETCH(QColor, colour);
        QFETCH(QString, warning);
        showCarWith(litres);
        QCOMPARE(fillValue(), percent);
        QCOMPARE(tankColour(), colour);
        QCOMPARE(tankWarning(), warning);
        // The caption itself stays as drawn; the words are for assistive technology only.
        QCOMPARE(form->TankLabel->text(), QStringLiteral("Tank:"));
        const QString level = QStringLiteral("Tank: %1 Prozent").arg(percent);
        QCOMPARE(accessible(form->TankLabel)->text(QAccessible::Name),
                 warning.isEmpty() ? level : level + QStringLiteral(", ") + warning);
    }

    // The words change back as the colour does, in both directions, on one car.
    void tankWarningFollowsTheLevel() {
        QCOMPARE(tankWarning(), QString()); // no car, no warning
        showCarWith(0.0);
        struct Step {
            double refuel;
            double drive;
            const char* warning;
        };
        const Step steps[] = {
            {3.0, 0.0, "Tank auf Reserve"},   // 3 litres: 6 %
            {30.0, 0.0, ""},                  // 33 litres: 66 %
            {0.0, 350.0, "Tank auf Reserve"}, // 5 litres: 10 %
            {0.0, 50.0, "Tank fast leer"},    // 1 litre: 2 %
            {20.0, 0.0, ""},                  // 21 litres: 42 %
            {0.0, 262.5, "Tank fast leer"},   // the whole range: empty
        };
        for (const Step& step : steps) {
            if (step.refuel > 0) {
                Auto->Tanken(step.refuel);
            }
            if (step.drive > 0) {
                Auto->Fahren(step.drive);
            }
            form->AnzeigeAktualisieren();
            QCOMPARE(tankWarning(), QString::fromUtf8(step.warning));
        }
    }

    // After every command a screen reader says, unasked, what the command changed.
    void eachCommandIsAnnounced() {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        struct Step {
            QPushButton* button;
            QStringList answers;
            const char* spoken;
        };
        const Step steps[] = {
            {form->ErzeugeButton,
             {QStringLiteral("Golf"), QStringLiteral("100"), QStringLiteral("5")},
             "Modell: Golf. km-Stand: 0. Tank: 0 Prozent, Tank fast leer."},
            {form->TankenButton, {QStringLiteral("8")}, "Tank: 8 Prozent, Tank auf Reserve."},
            {form->TankenButton, {QStringLiteral("92")}, "Tank: 100 Prozent."},
            {form->FahrenButton,
             {QStringLiteral("1100")},
             "km-Stand: 1100. Tank: 45 Prozent. Inspektion fällig!"},
            {form->InspektionsButton,
             {},
             "Inspektion erledigt, Hinweis „Inspektion fällig“ ausgeblendet."},
            {form->InspektionsButton, {}, "Inspektion erledigt."},
        };
        for (const Step& step : steps) {
            DialogDriver driver;
            for (const QString& answer : step.answers) {
                driver.type(answer);
            }
            QTest::mouseClick(step.button, Qt::LeftButton);
            QVERIFY(driver.finish());
            // Spoken once the window system has given the window the focus back.
            form->activateWindow();
            AUTO_TRY_COMPARE(autoapp::lastAnnouncement(form.get()), QString::fromUtf8(step.spoken));
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
            // Without announcement events, a notification that draws nothing is shown with it.
            // (Qt 6.8's announcement reaches only a real screen reader: orca_speech hears it.)
            auto* notification = form->findChild<QWidget*>(QStringLiteral("Ansage"));
            QVERIFY(notification != nullptr);
            QAccessibleInterface* interface = accessible(notification);
            QCOMPARE(interface->role(), QAccessible::Notification);
            QCOMPARE(interface->text(QAccessible::Name), QString::fromUtf8(step.spoken));
            QVERIFY(notification->isVisible());
            // Nothing a sighted user sees changes: no size, no focus.
            QVERIFY(notification->size().isEmpty());
            QCOMPARE(notification->focusPolicy(), Qt::NoFocus);
#endif
        }
    }
};

int main(int argc, char* argv[]) {
    return runWithGermanSettings<AccessibilityTest>(argc, argv);
}

#include "test_accessibility.moc"
