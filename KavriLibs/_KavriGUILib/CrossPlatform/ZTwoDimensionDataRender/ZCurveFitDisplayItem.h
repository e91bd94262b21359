#pragma once
#include "ZPlotAreaSupportedCurveFits.h"
#include "ZUnitType.h"

#include <QGraphicsWidget>
#include <QString>

class ICurveFitDisplayItemOwner;
class QDomElement;
namespace ZData
{
class IDataBundle;
}

// One curve fit shown over a trace: its kind, whether it is enabled, shown, active and in effect, and the
// bundle that computes it. The owner hears of every change of those flags and of the item's end.
class ZCurveFitDisplayItem : public QGraphicsWidget
{
    Q_OBJECT
public:
    // The expression a new user-defined fit starts from; %1 is the independent variable.
    static QString sMostRecentUserDefinedCurveFitExpression;

    ZCurveFitDisplayItem(QGraphicsItem* parent, ZPlotAreaSupportedCurveFits type,
                         ICurveFitDisplayItemOwner* owner);
    ~ZCurveFitDisplayItem() override;

    ZPlotAreaSupportedCurveFits GetCurveFitType() const { return mType; }
    void SetCurveFitDisplayOwner(ICurveFitDisplayItemOwner* owner) { mOwner = owner; }
    ICurveFitDisplayItemOwner* GetCurveFitDisplayOwner() const { return mOwner; }

    bool GetEnableCurveFit() const { return mEnabled; }
    void SetEnableCurveFit(bool enabled);
    bool GetShowCurveFit() const { return mShown; }
    void SetShowCurveFit(bool shown);
    bool GetActive() const { return mActive; }
    void SetActive(bool active);
    bool IsCurveFitInEffect() const { return mInEffect; }
    void SetCurveFitInEffect(bool inEffect) { mInEffect = inEffect; }
    bool IsSaved() const { return mSaved; }
    void SetSaved(bool saved) { mSaved = saved; }

    // The fit's bundle, not owned; none until a fit is computed.
    void SetCurveFitBundle(ZData::IDataBundle* bundle) { mCurveFitBundle = bundle; }
    ZData::IDataBundle* GetCurveFitBundle() const { return mCurveFitBundle; }
    void SetUnitForInput(unsigned int input, ZData::UnitType::Enum unit);

    // The item's part of its trace's "ZRSCurveFit" element: its kind and the user's enable and show
    // choices. Activation and being in effect follow the trace and the fit, so they are not kept.
    virtual void SaveAttributes(QDomElement& element) const;
    // Takes back the choices the element holds; the kind is the one the item was made with.
    virtual void RestoreAttributes(QDomElement& element);

    static const QString CurveFitTypeAttribute;

private:
    ZPlotAreaSupportedCurveFits mType;
    ICurveFitDisplayItemOwner* mOwner;
    ZData::IDataBundle* mCurveFitBundle = nullptr;
    bool mEnabled = true;
    bool mShown = true;
    bool mActive = false;
    bool mInEffect = false;
    bool mSaved = true;
};
