// SPDX-License-Identifier: MIT
// The window library used as any program would link it: without the start-up the executable
// runs (initialiseApplication), the window still has its picture, because the library's
// resources register themselves.
#include "Unit1.h"
#include "testsupport.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <memory>

class LibraryTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> form;

private slots:
    void init() { QVERIFY(openFreshWindow(form, false)); }

    void cleanup() { QVERIFY(closeWindow(form)); }

    void windowHasItsPicture() {
        QVERIFY(!form->Bild->pixmap().isNull());
        QCOMPARE(form->Bild->pixmap().size(), QSize(200, 200));
    }

    // Every picture the program loads by name, in the size it was drawn.
    void resources_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size");
        QTest::newRow("picture") << QStringLiteral(":/images/auto.png") << 200;
        QTest::newRow("picture at 2x") << QStringLiteral(":/images/auto@2x.png") << 400;
        for (const int size : {16, 24, 32, 48, 64}) {
            const QString path = QStringLiteral(":/images/auto-icon-%1.png").arg(size);
            QTest::newRow(qPrintable(path)) << path << size;
        }
    }

    void resources() {
        QFETCH(QString, path);
        QFETCH(int, size);
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), QSize(size, size));
    }
};

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    LibraryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_library.moc"
