#pragma once
#include "ZPointEx.h"
#include <QString>
#include <memory>
#include <vector>

struct EquationParserNode;
class KavriMacroOperation;
class KavriMacroOpInput;
class KavriSensor;

// The evaluation tree of a catalogue equation over the other measurements of the same sensor.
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
    // The operation of one parser node with its subtree, attached to parent (or made the root); null when
    // any part names nothing. A fifth argument is built but not attached.
    KavriMacroOperation* BuildCalculation(const EquationParserNode* node, KavriMacroOperation* parent);
    // Binds every '[n]' leaf to measurement n's macro; a missing one deletes the tree.
    bool ResolveInputs();
    void Reset();
    // The tree's result into point; false (point untouched) when it has none.
    bool DoCalc(ZPointEx<double>& point);

    const QString& GetEquation() const { return mEquation; }
    void SetSensor(KavriSensor* sensor) { mSensor = sensor; }
    KavriSensor* GetSensor() const { return mSensor; }
    KavriMacroOperation* GetRoot() const { return mRoot.get(); }
    const std::vector<KavriMacroOpInput*>& GetInputs() const { return mInputs; }

private:
    QString mEquation;
    std::unique_ptr<KavriMacroOperation> mRoot;
    KavriSensor* mSensor = nullptr;
    std::vector<KavriMacroOpInput*> mInputs;
    // Nesting of the node being built: operators of equal precedence chain to the right, so a long
    // equation is a deep tree, and building and evaluating it recurse once per level.
    int mBuildDepth = 0;
};
