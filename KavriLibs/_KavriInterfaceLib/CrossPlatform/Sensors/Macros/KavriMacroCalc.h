#pragma once
#include "ZPointEx.h"
#include <QString>
#include <memory>
#include <vector>

class KavriMacroOperation;
class KavriSensor;

// The evaluation tree of a catalogue equation. Equations are not evaluated in this build: building a
// calculation fails, so an "Equation" macro keeps none and yields no points.
class KavriMacroCalc
{
public:
    KavriMacroCalc();
    virtual ~KavriMacroCalc();
    KavriMacroCalc(const KavriMacroCalc&) = delete;
    KavriMacroCalc& operator=(const KavriMacroCalc&) = delete;

    virtual bool HasRegularTimeInterval();
    virtual bool IsFirstValueOnInterval();

    bool BuildCalculation(const QString& equation);
    bool ResolveInputs();
    void Reset();
    // The tree's result into point; false (point untouched) when it has none.
    bool DoCalc(ZPointEx<double>& point);

    const QString& GetEquation() const { return mEquation; }
    void SetSensor(KavriSensor* sensor) { mSensor = sensor; }
    KavriSensor* GetSensor() const { return mSensor; }

private:
    QString mEquation;
    std::unique_ptr<KavriMacroOperation> mRoot;
    KavriSensor* mSensor = nullptr;
    std::vector<KavriMacroOperation*> mInputs;
};
