// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

// One car: model, odometer, inspection mark, fuel, capacity and consumption. It validates
// nothing and accepts every number unchanged; impossible drives and overflowing fuel are refused
// with a message (autocore::showMessage) and a normal return, so callers learn the outcome only
// through the queries. Arithmetic faults are thrown as autocore::Error and leave the car as it was.
//
// Every operation is virtual so that a variant of the car can change a rule; Fahren asks its
// own GetReichweite, so a variant's range applies to driving as well.
class TAuto {
public:
    TAuto(std::string Modell, double Tankvolumen, double Verbrauch);
    virtual ~TAuto();

    TAuto(const TAuto&) = delete;
    TAuto& operator=(const TAuto&) = delete;

    virtual void Fahren(double Entfernung);
    virtual void Inspektion();
    virtual void Tanken(double Menge);
    virtual std::int32_t GetkmStand() const;
    virtual std::string GetModell() const;
    virtual double GetReichweite() const;
    virtual double GetTankinhalt() const;
    virtual double GetTankvolumen() const;
    virtual double GetVerbrauch() const;
    virtual bool InspektionFaellig() const;

private:
    std::int32_t kmStand = 0;
    std::int32_t NaechsteInspektion = 1000; // an inspection is due once kmStand exceeds it
    double Tankinhalt = 0.0;                // litres
    double Tankvolumen;                     // litres
    double Verbrauch;                       // litres per 100 km
    std::string Modell;
};
