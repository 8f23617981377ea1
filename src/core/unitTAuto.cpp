// SPDX-License-Identifier: MIT
#include "unitTAuto.h"

#include "fparith.h"
#include "messages.h"
#include "numtext.h"
#include "regional.h"

#include <utility>

using namespace autocore;

TAuto::TAuto(std::string modell, double tankvolumen, double verbrauch)
    : Tankvolumen(tankvolumen), Verbrauch(verbrauch), Modell(std::move(modell)) {}

TAuto::~TAuto() = default;

void TAuto::Fahren(double Entfernung) {
    if (Tankinhalt == 0.0) {
        showMessage("Der Tank ist leer!");
        return;
    }
    if (GetReichweite() >= Entfernung) {
        // All or nothing: both new values are computed before either is stored, so a fault in
        // the second leaves the odometer untouched as well.
        const std::int32_t newKmStand = addInt32(kmStand, roundHalfEven(Entfernung));
        const double newTankinhalt = toDouble(Tankinhalt - divide(Entfernung, 100.0) * Verbrauch);
        kmStand = newKmStand;
        Tankinhalt = newTankinhalt;
    } else {
        showMessage("Wir haben ein Problem ... der Tank reicht nur für " +
                    formatFloat(GetReichweite(), decimalSeparator()) + " km !");
    }
}

void TAuto::Inspektion() {
    NaechsteInspektion = addInt32(NaechsteInspektion, 10000);
}

void TAuto::Tanken(double Menge) {
    Tankinhalt = toDouble(Extended(Tankinhalt) + Menge);
    if (Tankinhalt > Tankvolumen) {
        // The excess is only shown, never stored, so it may exceed the double range.
        const Extended excess = Extended(Tankinhalt) - Tankvolumen;
        showMessage("Leider sind " + formatFloat(excess, decimalSeparator()) +
                    " Liter übergeflossen...");
        Tankinhalt = Tankvolumen;
    }
}

std::int32_t TAuto::GetkmStand() const {
    return kmStand;
}

std::string TAuto::GetModell() const {
    return Modell;
}

double TAuto::GetReichweite() const {
    return toDouble(divide(Tankinhalt, Verbrauch) * 100.0);
}

double TAuto::GetTankinhalt() const {
    return Tankinhalt;
}

double TAuto::GetTankvolumen() const {
    return Tankvolumen;
}

double TAuto::GetVerbrauch() const {
    return Verbrauch;
}

bool TAuto::InspektionFaellig() const {
    return kmStand > NaechsteInspektion;
}
