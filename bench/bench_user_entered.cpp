// Typing into a column whose values decide its type: 10^5 single appends to a column of data type 3, which
// reads every new value to tell numbers from text and follows their decimals, beside the same appends to a
// column of data type 1 over the same text storage, which evaluates nothing. Warm: both sets are reused,
// emptied before every round, so that their block files have their pages already.
#include "BenchMain.h"
#include "BenchPair.h"
#include "IDataEdit.h"
#include "IRepository.h"
#include "ZDataRepository.h"
#include "ZLocaleSettings.h"
#include "ZStringValue.h"
#include "ZUserEnteredDataMeasurement.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
const int kAppends = 100000;

struct TypedColumn
{
    ZUserEnteredDataMeasurement* column = nullptr;
    ZData::IDataEdit* edit = nullptr;
};

TypedColumn NewTypedColumn(ZData::DataType::Enum type)
{
    TypedColumn typed;
    const ZDataToken token = ZDataRepository::Instance()->AddUserEnteredData("Typed", type, false);
    typed.column = dynamic_cast<ZUserEnteredDataMeasurement*>(
        ZDataRepository::Instance()->FindDataSource(token.GetDataSourceID()));
    ExperimentUID id;
    typed.column->CreateUEDDataSet(id, "Data");
    typed.edit = typed.column->GetDataEdit(id);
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
            state, "type3", [&] { return SecondsOfAppends(decided, texts); }, "type1",
            [&] { return SecondsOfAppends(numbers, texts); });
    }
    ZData::StopRepository();
}
} // namespace

BENCHMARK(BM_TypeDecidedByValuesBesideNumbersWarm)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
