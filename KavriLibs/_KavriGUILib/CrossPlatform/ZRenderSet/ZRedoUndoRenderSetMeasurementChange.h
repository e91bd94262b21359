#pragma once
#include "ZAvailableDataSetListItem.h"
#include "ZDataToken.h"
#include "ZRenderSetRecordRendererOwner.h"
#include "ZRenderSetRecordSupport.h"

#include <QList>
#include <QString>
#include <QUndoCommand>
#include <QVector>

class ZRenderSet;
class ZTwoDimensionDataRender;

// A change of the measurement a render set shows. While the change is done the record holds what the
// render set showed before (renderers, removed renderers, primary tokens); while it is undone, what it
// showed after. It owns the renderers it holds and deletes them when it goes still holding them.
class ZRedoUndoRenderSetMeasurementChange : public QUndoCommand, public ZRenderSetRecordRendererOwner
{
public:
    ~ZRedoUndoRenderSetMeasurementChange() override;

    void undo() override = 0;
    void redo() override = 0;

    void TwoDimensionDataRenderDataSetDeleted(ZTwoDimensionDataRender& renderer) override;
    void TwoDimensionDataRenderDataSetRecovered(ZTwoDimensionDataRender& renderer) override;
    void TwoDimensionDataRenderBeingDestroyed(ZTwoDimensionDataRender& renderer, ZDataToken&) override;

    bool HoldsOld() const { return mHoldsOld; }
    bool HoldsNew() const { return mHoldsNew; }
    const QList<ZTwoDimensionDataRender*>& GetOldRenderers() const { return mOldRenderers; }
    const QList<ZTwoDimensionDataRender*>& GetOldRemovedRenderers() const { return mOldRemovedRenderers; }
    const QList<ZTwoDimensionDataRender*>& GetNewRenderers() const { return mNewRenderers; }
    const QList<ZTwoDimensionDataRender*>& GetNewRemovedRenderers() const { return mNewRemovedRenderers; }
    const ZDataToken& GetOldIndependentToken() const { return mOldIndependentToken; }

protected:
    // An empty old independent token stands for the plot's independent measurement at construction.
    ZRedoUndoRenderSetMeasurementChange(ZRenderSet& renderSet, const ZDataToken& newToken,
                                        const ZDataToken& oldIndependentToken, QString newMeasurementName);

    // The undo text's short form, or its "Showing %L2 Data Sets" form while renderers are active.
    QString ComposeText(const QString& shortText, const QString& longText, const QString& axisName) const;
    // Takes what the render set shows now into the given lists, this record becoming the renderers' owner.
    void TakeFromRenderSet(QList<ZTwoDimensionDataRender*>& renderers,
                           QList<ZTwoDimensionDataRender*>& removed, QList<ZDataToken>& tokens);
    void ReturnToRenderSet(QList<ZTwoDimensionDataRender*>& renderers,
                           QList<ZTwoDimensionDataRender*>& removed, QList<ZDataToken>& tokens);
    // Puts the token on the plot area (when there is one) and the render set as their independent
    // measurement.
    void SetIndependentMeasurement(const ZDataToken& token);

    ZRenderSet* mRenderSet;
    ZDataToken mNewToken;
    QString mNewMeasurementName;
    ZDataToken mPrimaryToken;
    ZDataToken mNewDependentToken;
    ZDataToken mOldDependentToken;
    ZDataToken mOldIndependentToken;
    ZDataToken mFoundIndependentToken;
    QString mDependentAxisName;
    QString mIndependentAxisName;
    ZRenderSetRecordSupport::ScaleStates mStatesBefore;
    ZRenderSetRecordSupport::ScaleStates mStatesAfter;
    bool mHoldsNew = false;
    QList<ZTwoDimensionDataRender*> mNewRenderers;
    QList<ZDataToken> mNewPrimaryTokens;
    QList<ZTwoDimensionDataRender*> mNewRemovedRenderers;
    bool mHoldsOld = false;
    QList<ZTwoDimensionDataRender*> mOldRenderers;
    QList<ZDataToken> mOldPrimaryTokens;
    QList<ZTwoDimensionDataRender*> mOldRemovedRenderers;
    QVector<ZAvailableDataSetListItem> mSelection;
    bool mSelectionGiven = false;
};
