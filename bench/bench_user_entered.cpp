// Typing into a column whose values decide its type: 10^5 single appends to a column of data type 3, which
// reads every new value to tell numbers from text and follows their decimals, beside the same appends to a
// column of data type 1 over the same text storage, which evaluates nothing; both columns must end with the
// same texts and numbers. Warm: both sets are reused, emptied before every round, so that their block
// files have their pages already.
#include "BenchMain.h"
#include "BenchPair.h"
#include "IDataEdit.h"
#include "IRepository.h"
#include "ZDataRepository.h"
#include "ZDataSet.h"
#include "ZLocaleSettings.h"
#include "ZStringValue.h"
#include "ZUserEnteredDataMeasurement.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
const int kAppends = 100000;

struct TypedColumn
{
    ZUserEnteredDataMeasurement* column = nullptr;
    ZData::IDataEdit* edit = nullptr;
    ExperimentUID id;
};

// Both columns' texts and numbers, row for row.
std::string UnlessSameColumns(const TypedColumn& ours, const TypedColumn& baseline)
{
    const ZDataSet* sets[2] = {ours.column->GetDataSet(ours.id), baseline.column->GetDataSet(baseline.id)};
    if (sets[0] == nullptr || sets[1] == nullptr)
        return "a column has no data set";
    if (sets[0]->GetDataSize() != unsigned(kAppends) || sets[1]->GetDataSize() != unsigned(kAppends))
        return UnlessClose("the rows", sets[0]->GetDataSize(), sets[1]->GetDataSize(), 0.0);
    for (unsigned int i = 0; i < unsigned(kAppends); ++i)
    {
        ZStringValue texts[2];
        ZDataValue numbers[2];
        for (int s = 0; s < 2; ++s)
        {
            sets[s]->GetDataAtIndex(i, texts[s]);
            sets[s]->GetDataAtIndex(i, numbers[s]);
        }
        if (texts[0].GetStringRef() != texts[1].GetStringRef())
            return "row " + std::to_string(i) + " holds \"" + texts[0].GetString().toStdString() +
                   "\" beside \"" + texts[1].GetString().toStdString() + "\"";
        std::string differs = UnlessClose("the number of row " + std::to_string(i), numbers[0].GetValue(),
                                          numbers[1].GetValue(), 0.0);
        if (!differs.empty())
            return differs;
    }
    return std::string();
}

TypedColumn NewTypedColumn(ZData::DataType::Enum type)
{
    TypedColumn typed;
    auto* repo = dynamic_cast<ZDataRepository*>(ZData::Repository());
    const ZDataToken token = repo->AddUserEnteredData("Typed", type, false);
    typed.column = dynamic_cast<ZUserEnteredDataMeasurement*>(repo->FindDataSource(token.GetDataSourceID()));
    typed.column->CreateUEDDataSet(typed.id, "Data");
    typed.edit = typed.column->GetDataEdit(typed.id);
    return typed;
}

double SecondsOfAppends(const TypedColumn& typed, const std::vector<ZStringValue>& texts)
{
    typed.edit->ClearAllData();
    return SecondsOf(
        [&]
        {
            for (int i = 0; i < kAppends; ++i)
                typed.edit->AppendDataValue(ZDataValue(double(i)), texts[size_t(i)]);
        });
}

void BM_TypeDecidedByValuesBesideNumbersWarm(benchmark::State& state)
{
    ZLocaleSettings& locale = ZLocaleSettings::sLocaleSettingsInstance;
    locale.SetPreferredLanguagesSource([] { return QStringList{"en"}; });
    locale.SetSystemLocale(QLocale::c());
    locale.Initialize(QString(), true);
    ZData::StartRepository();
    {
        std::vector<ZStringValue> texts;
        for (int i = 0; i < kAppends; ++i)
            texts.emplace_back(QStringLiteral("%1.5").arg(i));
        const TypedColumn decided = NewTypedColumn(ZData::DataType::DecidedByValues);
        const TypedColumn numbers = NewTypedColumn(ZData::DataType::Numbers);
        SecondsOfAppends(decided, texts);
        SecondsOfAppends(numbers, texts);
        ReportPair(
            state, {"type3", "type1"}, [&] { return SecondsOfAppends(decided, texts); },
            [&] { return SecondsOfAppends(numbers, texts); },
            [&] { return UnlessSameColumns(decided, numbers); });
    }
    ZData::StopRepository();
}
} // namespace

BENCHMARK(BM_TypeDecidedByValuesBesideNumbersWarm)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
