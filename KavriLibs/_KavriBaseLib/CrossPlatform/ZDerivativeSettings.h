/*
 * Holds an algorithm number, a span and an adaptive flag, and exchanges them with XML. The setters
 * store what they are given without range checks. Open and Save both take the parent element, not
 * the settings element itself.
 */
#pragma once

#include "IDerivativeSettings.h"
#include "ISavable.h"

// A declaration is enough, as only references to it appear here.
class QDomElement;

// The hardware layer's derivative settings, saved as the "Derivative" child element.
class ZDerivativeSettings : public IDerivativeSettings, public ISavable
{
public:
    ZDerivativeSettings() = default;
    ZDerivativeSettings(const ZDerivativeSettings& other) = default;
    ZDerivativeSettings& operator=(const ZDerivativeSettings& other) = default;
    ~ZDerivativeSettings() override = default;

    int GetAlgorithm() const override { return mAlgorithm; }
    void SetAlgorithm(int algorithm) override { mAlgorithm = algorithm; }
    int GetSpan() const override { return mSpan; }
    void SetSpan(int span) override { mSpan = span; }
    bool GetIsAdaptive() const override { return mIsAdaptive; }
    void SetIsAdaptive(bool adaptive) override { mIsAdaptive = adaptive; }

    void Open(QDomElement& element) override;
    void Save(QDomElement& element) override;

private:
    // These defaults match the fallbacks that Open uses for missing attributes.
    int mAlgorithm = 0;
    int mSpan = 5;
    bool mIsAdaptive = false;
};
