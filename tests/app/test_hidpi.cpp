// SPDX-License-Identifier: MIT
// The window on a scaled display (run with QT_SCALE_FACTOR, e.g. 1.5 or 2, or on Windows with
// the system's display scaled; AUTO_EXPECTED_SCALE, when set, is the scale the run must have):
// every caption still fits its control, and the car picture is drawn at the display's density
// from its large twin.
#include "Unit1.h"
#include "application.h"
#include "testsupport.h"

#include <QApplication>
#include <QByteArray>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Where text is drawn: pixels clearly darker than any background or frame of the window (the
// red of the inspection notice included).
QRect inkBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 100) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

// Mean absolute difference per channel, 0..255, of two images of the same size.
double difference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace

class HighDensityTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> form;
    qreal ratio = 1;

private slots:
    void initTestCase() {
        ratio = qApp->devicePixelRatio();
        QVERIFY2(ratio > 1, "run with QT_SCALE_FACTOR above 1");
        if (const QByteArray expected = qgetenv("AUTO_EXPECTED_SCALE"); !expected.isEmpty()) {
            QCOMPARE(ratio, expected.toDouble());
        }
        failOnBrokenConnections();
        form = std::make_unique<TForm1>();
        form->InspektionsLabel->show();
        form->Bild->show();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->devicePixelRatio(), ratio);
    }

    void cleanupTestCase() { form.reset(); }

    // The layout is kept in device-independent pixels, so the window grows as a whole.
    void windowScalesAsAWhole() {
        // The drawn size is the outer one; the platform's frame comes out of it.
        QCOMPARE(form->frameGeometry().size(), QSize(396, 383));
        const QPixmap window = form->grab();
        QCOMPARE(window.devicePixelRatio(), ratio);
        QCOMPARE(window.size(), (QSizeF(form->size()) * ratio).toSize());
    }

    // A caption cut off at the control's edge leaves ink in its last pixels; a fitting one keeps
    // a margin to the right and below (labels) or all round (buttons).
    void captionsFit_data() {
        QTest::addColumn<QString>("object");
        for (const char* name :
             {"ModellLabel", "kmStandLabel", "TankLabel", "InspektionsLabel", "ErzeugeButton",
              "FahrenButton", "TankenButton", "InspektionsButton"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }

    void captionsFit() {
        QFETCH(QString, object);
        auto* widget = form->findChild<QWidget*>(object);
        QVERIFY(widget != nullptr);
        const QImage image = widget->grab().toImage();
        QCOMPARE(image.size(), (QSizeF(widget->size()) * ratio).toSize());
        const QRect ink = inkBounds(image);
        QVERIFY2(!ink.isEmpty(), "no caption drawn");
        const bool button = qobject_cast<QPushButton*>(widget) != nullptr;
        const QRect inside =
            button ? image.rect().adjusted(2, 2, -2, -2) : image.rect().adjusted(0, 0, -1, -1);
        QVERIFY2(inside.contains(ink), qPrintable(QStringLiteral("ink %1,%2 %3x%4 in %5x%6")
                                                      .arg(ink.x())
                                                      .arg(ink.y())
                                                      .arg(ink.width())
                                                      .arg(ink.height())
                                                      .arg(image.width())
                                                      .arg(image.height())));
    }

    // The picture is the 400x400 drawing at ratio 2, standing in for the 200x200 one, and the
    // label draws it at device resolution: what is shown matches the large drawing brought to
    // the label's size far better than the small one magnified.
    void pictureStaysSharp() {
        const QPixmap picture = form->Bild->pixmap();
        QCOMPARE(picture.size(), QSize(400, 400));
        QCOMPARE(picture.devicePixelRatio(), 2.0);
        QCOMPARE(picture.deviceIndependentSize(), QSizeF(200, 200));

        const QImage shown = form->Bild->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), (QSizeF(217, 153) * ratio).toSize());
        const auto brought = [&shown](const char* path) {
            return QImage(QString::fromLatin1(path))
                .scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        };
        const QImage large = brought(":/images/auto@2x.png");
        const QImage small = brought(":/images/auto.png");
        QCOMPARE(large.size(), shown.size());
        QCOMPARE(small.size(), shown.size());
        const double fromLarge = difference(shown, large);
        const double fromSmall = difference(shown, small);
        QVERIFY2(fromLarge < 0.6 * fromSmall,
                 qPrintable(QStringLiteral("%1 vs %2").arg(fromLarge).arg(fromSmall)));
    }
};

int main(int argc, char* argv[]) {
    return runWithGermanSettings<HighDensityTest>(argc, argv);
}

#include "test_hidpi.moc"
