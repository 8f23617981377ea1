// SPDX-License-Identifier: MIT
#pragma once

#include "ui_Unit1.h"
#include "unitTAuto.h"

#include <QWidget>

#include <memory>

// The program's only window. Its layout, captions and the binding of the buttons to their click
// handlers are data (Unit1.ui); its fields are the twelve controls the form description creates.
class TForm1 : public QWidget, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Shows the current car's odometer and fill level; requires a current car.
    void AnzeigeAktualisieren();

public slots:
    void ErzeugeButtonClick();
    void TankenButtonClick();
    void FahrenButtonClick();
    void InspektionsButtonClick();

protected:
    void changeEvent(QEvent* event) override;
};

// The current car, owned by this module rather than by the window; none until the first
// "Erzeugen". Only "Erzeugen" replaces it.
extern std::unique_ptr<TAuto> Auto;
