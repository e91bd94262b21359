// Opens the input as a data set's document element (with its transactions) in a staging folder that
// holds one small block file, then reads, encodes, undoes, re-applies and saves what it opened.
#include "FuzzTarget.h"
#include "ZDataSet.h"
#include "ZDataSetTransactionRecord.h"
#include "ZModuleInstance.h"
#include "ZStoredRecord.h"
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
// Bounds the values read per input, so that a long column is not a slow input.
constexpr unsigned int kMaxValuesRead = 64;
// The block file the kept inputs name: four number records.
const char* const kBlockFile = "data/Z_0000000a_1.tmp";
constexpr int kBlockRecords = 4;

void QuietDataSetMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// A fresh "data" folder with only the block file, since inputs write into what they map.
void PrepareStagingFolder(const QString& root)
{
    QDir data(root + QStringLiteral("/data"));
    data.removeRecursively();
    QDir().mkpath(data.path());
    QFile file(root + QLatin1Char('/') + QLatin1String(kBlockFile));
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (int i = 0; i < kBlockRecords; ++i)
    {
        unsigned char record[ZStoredRecord::Size];
        ZStoredRecord::Write(record, ZDataValue::StateReal, 1.5 * i);
        file.write(reinterpret_cast<const char*>(record), sizeof(record));
    }
}

void ReadSome(const ZDataSet& set)
{
    const unsigned int size = set.GetDataSizeFullAccess();
    for (unsigned int i = 0; i < size && i < kMaxValuesRead; ++i)
    {
        ZDataValue value;
        set.GetDataAtIndexFullAccess(i, value);
        set.GetIndependentValueAtIndexFullAccess(i, value);
        ZStringValue text;
        set.GetDataAtIndex(i, text);
    }
}
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    if (size > INT_MAX)
        return 0;
    const QtMessageHandler previous = qInstallMessageHandler(QuietDataSetMessages);
    PrepareStagingFolder(KavriFuzz::StagingFolder());
    ZDataValue::InitializeEnvironment();

    QDomDocument doc;
    doc.setContent(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    QDomElement root = doc.documentElement();
    {
        ZDataSet set(nullptr);
        set.Open(root);
        QDomElement transactions = root.firstChildElement(QStringLiteral("DataSetTransactions"));
        set.OpenTransactions(transactions);
        ReadSome(set);

        const unsigned int count = qMin(set.GetDataSizeFullAccess(), kMaxValuesRead);
        char* text = nullptr;
        if (set.GetBase64EncodedDataRange(0, count, 2, true, &text) == 0 && text)
            set.SetBase64DecodedDataRange(1, count, true, text);
        delete[] text;

        if (set.HasTransaction())
        {
            const ExperimentUID newest = set.GetTransactions().last()->id;
            set.RecoverDeletedDataBlock(newest);
            set.ReverseIncludeExcludeTransaction(newest);
        }
        ZDataSetTransactionRecord record;
        set.AcquireDataSetTransactionRecord(record);
        record.GetRequiredDataSizeToProcess();
        set.ApplyDataSetTransactionRecord(record);
        ReadSome(set);

        QDomDocument out;
        QDomElement element = out.createElement(QStringLiteral("DataSet"));
        set.Save(element);
        set.SaveTransactions(element);
    }
    qInstallMessageHandler(previous);
    return 0;
}
