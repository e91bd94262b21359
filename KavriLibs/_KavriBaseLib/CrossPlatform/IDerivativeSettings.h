/*
 * Abstract access to an algorithm number, a span and an adaptive flag; storage and range checks
 * are the implementer's.
 */
#pragma once

class IDerivativeSettings
{
public:
    virtual int GetAlgorithm() const = 0;
    virtual void SetAlgorithm(int algorithm) = 0;
    virtual int GetSpan() const = 0;
    virtual void SetSpan(int span) = 0;
    virtual bool GetIsAdaptive() const = 0;
    virtual void SetIsAdaptive(bool adaptive) = 0;
    virtual ~IDerivativeSettings() = default;
};
