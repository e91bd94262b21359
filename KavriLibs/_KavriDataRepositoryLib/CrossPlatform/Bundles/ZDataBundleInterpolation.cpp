#include "ZDataBundle.h"
#include "InterpolationParameters.h"
#include "ZInterpolatedValuesResultArgs.h"
#include "ZInterpolationController.h"

void ZDataBundle::RequestInterpolatedValuesForInputAt(ZData::InterpolationMethod::Enum method,
                                                      ZDataInput* valueInput, ZDataInput* searchInput,
                                                      const ZDataValue& value)
{
    if (mInterpolationController == nullptr)
    {
        mInterpolationController = new ZInterpolationController(mInterpolationClock);
        mInterpolationController->InterpolationCompleted.AddDelegate(
            MakeDelegate(this, &ZDataBundle::OnInterpolationCompleted));
        mInterpolationController->RequestDeletion.AddDelegate(
            MakeDelegate(this, &ZDataBundle::OnInterpolationControllerRequestDeletion));
    }
    mInterpolationController->RequestListOfInterpolatedValues(method, valueInput, searchInput, value);
}

void ZDataBundle::CancelInterpolatedValuesRequest()
{
    if (mInterpolationController != nullptr)
        mInterpolationController->CancelInterpolation();
}

void ZDataBundle::CancelInterpolationForInput(ZDataInput* input)
{
    InterpolationParameters pending;
    if (mInterpolationController != nullptr &&
        mInterpolationController->GetInterpolationParameters(pending) &&
        (pending.ValueInput == input || pending.SearchInput == input))
        mInterpolationController->CancelInterpolation();
}

void ZDataBundle::ReleaseInterpolationController()
{
    if (mInterpolationController == nullptr)
        return;
    mInterpolationController->InterpolationCompleted.RemoveDelegate(
        MakeDelegate(this, &ZDataBundle::OnInterpolationCompleted));
    mInterpolationController->RequestDeletion.RemoveDelegate(
        MakeDelegate(this, &ZDataBundle::OnInterpolationControllerRequestDeletion));
    delete mInterpolationController;
    mInterpolationController = nullptr;
}

void ZDataBundle::OnInterpolationCompleted(ZInterpolationController&,
                                           ZData::ZInterpolatedValuesResultArgs& args)
{
    RaiseInterpolationCompletedEvent(args);
}

void ZDataBundle::OnInterpolationControllerRequestDeletion(ZInterpolationController& sender)
{
    sender.InterpolationCompleted.RemoveDelegate(MakeDelegate(this, &ZDataBundle::OnInterpolationCompleted));
    sender.RequestDeletion.RemoveDelegate(
        MakeDelegate(this, &ZDataBundle::OnInterpolationControllerRequestDeletion));
    AddBundleTask(BundleTask::ReleaseInterpolationController, nullptr);
}
