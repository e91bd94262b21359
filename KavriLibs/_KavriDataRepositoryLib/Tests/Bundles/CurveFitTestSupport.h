/*
 * Lets a curve fit run on plain vectors of numbers and lets a test wait for its end. The bundle
 * answers the fit's reads from two columns, with optional errors and selections for y; the owner
 * log counts the fit's callbacks; the fixture joins both to a fit. A test fills the bundle, then
 * calls Fit, which starts the evaluation and pumps events until the finished count grows.
 */
#pragma once
#include "EventPump.h"
#include "ICurveFitOwner.h"
#include "ThreadWithMessageQueue.h"
#include "ZCurveFit.h"
#include "ZDataBundle2D.h"

#include <QThread>
#include <QVector>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace KavriTest
{
// Two columns of given values, read the way the fit reads an x/y bundle.
class CurveFitRowsBundle : public ZDataBundle2D
{
public:
    CurveFitRowsBundle() : ZDataBundle2D(nullptr, nullptr) {}

    // With `extraRows` above zero the bundle promises more rows than it holds, so a read of the
    // whole announced size fails.
    unsigned int GetAlignedDataSize() const override { return unsigned(columns[0].size()) + extraRows; }
    ZData::DataError::Enum GetDataPointRangeAtIndex(unsigned int row, unsigned int& count,
                                                    QVector<ZDataValue>& xs,
                                                    QVector<ZDataValue>& ys) const override
    {
        xs.clear();
        ys.clear();
        // A range that runs past the end is refused whole, not shortened: with 10 rows, row 8 and
        // count 3 give 11 > 10, and both outputs stay empty.
        if (row + count > unsigned(columns[0].size()))
            return ZData::DataError::InvalidIndex;
        xs = columns[0].mid(int(row), int(count));
        ys = columns[1].mid(int(row), int(count));
        return ZData::DataError::NoError;
    }
    double GetErrorUncertaintyValueAtIndexFromInput(unsigned int input, unsigned int row,
                                                    ZData::ErrorUncertaintyValue::Enum) const override
    {
        // Errors belong to input 1, the y column. A row without an entry reads as 0.0, so `errors`
        // may be empty or shorter than the columns.
        if (input != 1 || row >= unsigned(errors.size()))
            return 0.0;
        return errors[int(row)];
    }

    unsigned int GetNumberOfSelections(unsigned int input) const override
    {
        return input == 1 ? unsigned(ySelections.size()) : 0;
    }
    QList<ZSelection> GetSelectionList(unsigned int input) const override
    {
        return input == 1 ? ySelections : QList<ZSelection>();
    }

    // `y` needs at least as many entries as `x`, whose size drives the loop. Errors, selections
    // and `extraRows` keep their earlier values.
    void SetRows(const std::vector<double>& x, const std::vector<double>& y)
    {
        columns[0].clear();
        columns[1].clear();
        for (size_t i = 0; i < x.size(); ++i)
        {
            columns[0].append(ZDataValue(x[i]));
            columns[1].append(ZDataValue(y[i]));
        }
    }

    QVector<ZDataValue> columns[2];
    QVector<double> errors;
    QList<ZSelection> ySelections;
    // Rows the size announces that cannot be read.
    unsigned int extraRows = 0;
};

class CurveFitOwnerLog : public ZData::ICurveFitOwner
{
public:
    void UpdateProgress(unsigned int value) override
    {
        ++progressCalls;
        progress = value;
    }
    void CurveFitFinished() override { ++finishedCalls; }

    int progressCalls = 0;
    int finishedCalls = 0;
    unsigned int progress = 0;
};

// Parameters starting at the given values.
inline QVector<ZData::CurveFit::Params> CurveFitStart(std::initializer_list<double> values,
                                                      bool automatic = false)
{
    QVector<ZData::CurveFit::Params> params;
    for (double v : values)
    {
        ZData::CurveFit::Params p;
        p.value = v;
        p.automaticStart = automatic;
        params.append(p);
    }
    return params;
}

// A fit over a bundle of given rows, whose completion calls come back to the test thread.
class CurveFitFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test thread gets its message queue before the fit is made, so there is a place for
        // completion calls to arrive.
        mainQueue.AdoptThread(QThread::currentThread());
        fit = std::make_unique<ZCurveFit>(&owner);
        fit->SetInputBundle(&bundle);
    }
    // The fit holds pointers to the owner and the bundle, so it goes while both still exist.
    void TearDown() override { fit.reset(); }

    // Runs one fit and waits for the owner to hear of its end.
    void Fit(ZData::IDataCurveFitFunction& function, const QVector<ZData::CurveFit::Params>& start)
    {
        fit->SetActiveFunction(&function);
        fit->SetParams(start);
        // The count is taken before the start, so an end reported at once is still noticed, and
        // earlier fits do not satisfy the wait.
        const int before = owner.finishedCalls;
        fit->EvaluateFit();
        // A timeout fails the test but returns from this helper alone; the calling test goes on
        // unless it checks for the failure.
        ASSERT_TRUE(KavriTest::PumpUntil([&] { return owner.finishedCalls > before; }, 20000));
    }

    ThreadWithMessageQueue mainQueue;
    CurveFitRowsBundle bundle;
    CurveFitOwnerLog owner;
    // Declared last, so it is also destroyed before the queue, bundle and owner it uses.
    std::unique_ptr<ZCurveFit> fit;
};
} // namespace KavriTest
