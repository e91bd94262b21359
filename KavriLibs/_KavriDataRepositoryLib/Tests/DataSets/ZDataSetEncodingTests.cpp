/*
 * Checks the Base64 text that carries a range of values from one set to another. A sender with
 * values from a simple formula is encoded and compared with reference texts, or its text is
 * decoded into a receiver at a given start index. Decoding overwrites existing values, appends the
 * rest and reports this as one change. The text holds the dependent part alone, or the independent
 * part followed by the dependent one. Refused calls return an error code, and the receiver's size
 * and change events show that nothing was written.
 */
#include "DataSetTestSupport.h"
#include "ZIntervalCache.h"
#include "ZStringCache.h"

#include <cstring>

using namespace KavriTest;
using ZData::DataError;
using ZData::DataValueChangeAction;

namespace
{
#include "encoding_table.inc"

class DataSetEncodingTest : public DataSetFixture
{
protected:
    // The set of gen_encoding_table.py: x = 0.5 i, y = 1.25 i - 3, values 7 to 9 previews.
    std::unique_ptr<ZDataSet> MakeSender(int n = 10)
    {
        auto set = MakeTimeSet();
        for (int i = 0; i < n; ++i)
        {
            // Only indexes 7 to 9 are previews. In a longer sender, such as one of 17 values,
            // those from 10 on are plain again.
            const unsigned int flags = i >= 7 && i < 10 ? ZDataValue::PreviewFlag : 0u;
            EXPECT_EQ(
                set->_AppendDataValue(ZDataValue(flags, 0.5 * i), ZDataValue(flags, 1.25 * i - 3), true), 0u);
        }
        return set;
    }

    // A receiver of n zeros on a computed time column with interval 0.5.
    std::unique_ptr<ZDataSet> MakeReceiver(int n)
    {
        // The interval column computes its times, so tests using this receiver send only the
        // dependent part. The set is handed both caches as raw pointers, and nothing here deletes
        // them.
        auto set = std::make_unique<ZDataSet>(
            ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::NoGroup, false,
            ZData::IndependentVariableType::Time, new ZIntervalCache(0.5), NewCache(), &owner);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(set->_AppendDataValue(ZDataValue(0.5 * i), ZDataValue(0.0), true), 0u);
        return set;
    }

    // The call allocates the text with new[] and leaves it to the caller. It is copied into the
    // byte array up to its terminating zero before delete[] releases it.
    static QByteArray Encode(ZDataSet& set, unsigned int first, unsigned int count, unsigned int previews,
                             bool independent)
    {
        char* text = nullptr;
        EXPECT_EQ(set.GetBase64EncodedDataRange(first, count, previews, independent, &text), 0u);
        QByteArray out(text);
        delete[] text;
        return out;
    }
};
} // namespace

TEST_F(DataSetEncodingTest, EncodedRangesMatchTheReferenceTexts)
{
    auto set = MakeSender();
    const QByteArray dependent = Encode(*set, 2, 3, 0, false);
    // Each value takes 16 characters in each part: three values make 48, and 96 once the
    // independent part is placed in front.
    EXPECT_EQ(dependent.size(), 48);
    EXPECT_EQ(dependent, QByteArray(kThreeFromTwoDependent));
    const QByteArray both = Encode(*set, 2, 3, 0, true);
    EXPECT_EQ(both.size(), 96);
    EXPECT_EQ(both, QByteArray(kThreeFromTwoIndependent) + kThreeFromTwoDependent);
    EXPECT_EQ(Encode(*set, 2, 3, 2, true),
              QByteArray(kThreeFromTwoWithTwoPreviewsIndependent) + kThreeFromTwoWithTwoPreviewsDependent);
}

TEST_F(DataSetEncodingTest, EncodingRefusesRangesOutsideTheNumbers)
{
    auto set = MakeSender();
    // The pointer starts out non-null and is never read through. The null check below thus proves
    // that the call itself resets it when the range is empty.
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(set->GetBase64EncodedDataRange(3, 0, 0, false, &text), 0u);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(set->GetBase64EncodedDataRange(10, 1, 0, false, &text), unsigned(DataError::InvalidIndex));
    // The start index 8 exists, but 8 + 5 = 13 goes past the ten values. The range is refused as a
    // whole and not shortened.
    EXPECT_EQ(set->GetBase64EncodedDataRange(8, 5, 0, false, &text), unsigned(DataError::InvalidIndex));
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(ZDataSet::Base64EncodeDataCache(nullptr, 0, 1, text), unsigned(DataError::InvalidValue));

    // A text column has no numbers to encode. Reading from it is refused with InvalidIndex, and
    // decoding into it with StorageBufferError.
    auto* texts = new ZStringCache(false);
    texts->Initialize(0);
    ZDataSet words(ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::NoGroup, false,
                   ZData::IndependentVariableType::Time, NewCache(), texts, &owner);
    ASSERT_EQ(words._AppendDataValue(ZDataValue(0.0), ZStringValue(QStringLiteral("a")), true), 0u);
    EXPECT_EQ(words.GetBase64EncodedDataRange(0, 1, 0, false, &text), unsigned(DataError::InvalidIndex));
    EXPECT_EQ(words.SetBase64DecodedDataRange(0, 1, false, kThreeFromTwoDependent),
              unsigned(DataError::StorageBufferError));
}

TEST_F(DataSetEncodingTest, DecodingOverwritesAndAppendsAsOneChange)
{
    auto sender = MakeSender(17);
    auto receiver = MakeReceiver(10);
    ChangeRecorder changes(*receiver);
    // Writing five values from index 8 into a set of ten replaces indexes 8 and 9 and appends 10
    // to 12. The change is reported once, as Modified over 8 to 12. The first new value is 1.25 *
    // 8 - 3 = 7.
    ASSERT_EQ(receiver->SetBase64DecodedDataRange(8, 5, false, Encode(*sender, 8, 5, 0, false).constData()),
              0u);
    ASSERT_EQ(changes.own.size(), 1u);
    EXPECT_EQ(changes.own[0].ChangeAction, DataValueChangeAction::Modified);
    EXPECT_EQ(changes.own[0].FirstIndex, 8u);
    EXPECT_EQ(changes.own[0].LastIndex, 12u);
    EXPECT_TRUE(changes.own[0].IsLiveData);
    EXPECT_EQ(Dependents(*receiver), (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0, 7, 8.25, 9.5, 10.75, 12}));
    // The computed time column has to grow with the appended values: the last index 12 at interval
    // 0.5 gives 6.0.
    EXPECT_EQ(Independents(*receiver).back(), 6.0);
}

TEST_F(DataSetEncodingTest, DecodingAtTheEndAppendsAndBeyondItIsRefusedWithoutPadding)
{
    auto sender = MakeSender(17);
    auto receiver = MakeReceiver(10);
    ChangeRecorder changes(*receiver);
    const QByteArray four = Encode(*sender, 13, 4, 0, false);

    // A start of 6e7 once padded the files with 1.4 GB of empty values.
    for (unsigned int first : {11u, 13u, 60000000u})
        EXPECT_EQ(receiver->SetBase64DecodedDataRange(first, 4, false, four.constData()),
                  unsigned(DataError::InvalidIndex))
            << first;
    EXPECT_EQ(receiver->GetDataSize(), 10u);
    EXPECT_TRUE(changes.own.empty());

    ASSERT_EQ(receiver->SetBase64DecodedDataRange(10, 4, false, four.constData()), 0u);
    ASSERT_EQ(changes.own.size(), 1u);
    EXPECT_EQ(changes.own[0].ChangeAction, DataValueChangeAction::Appended);
    EXPECT_EQ(changes.own[0].FirstIndex, 10u);
    EXPECT_EQ(changes.own[0].LastIndex, 13u);
    EXPECT_EQ(Dependents(*receiver),
              (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 13.25, 14.5, 15.75, 17}));
    EXPECT_EQ(Independents(*receiver).back(), 6.5);
}

TEST_F(DataSetEncodingTest, BothPartsTravelIntoNumberColumns)
{
    auto sender = MakeSender();
    auto receiver = MakeTimeSet();
    // This receiver stores its times, so it can take both parts. The flag true must match the
    // text, which here starts with the independent part.
    ASSERT_EQ(receiver->SetBase64DecodedDataRange(0, 10, true, Encode(*sender, 0, 10, 0, true).constData()),
              0u);
    EXPECT_EQ(Independents(*receiver), Independents(*sender));
    EXPECT_EQ(Dependents(*receiver), Dependents(*sender));
    // The preview marks travel with the values: ten arrive, of which 7 to 9 are previews.
    EXPECT_EQ(receiver->GetNonPreviewDataSize(), 7u);

    // Kept values sent over their previews are counted as kept.
    auto kept = MakeTimeSet();
    // The same numbers as the sender's times, but without preview marks. Writing three of them
    // over the previews raises the kept count from 7 to 10.
    Fill(*kept, {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5}, 2.5);
    ASSERT_EQ(receiver->SetBase64DecodedDataRange(7, 3, true, Encode(*kept, 7, 3, 0, true).constData()), 0u);
    EXPECT_EQ(receiver->GetNonPreviewDataSize(), 10u);
}

TEST_F(DataSetEncodingTest, DecodingRefusesShortTextsAndUnreachableRanges)
{
    auto receiver = MakeReceiver(10);
    ChangeRecorder changes(*receiver);
    const QByteArray text(kThreeFromTwoDependent);
    // The text holds three values, so a count of four asks for more than it contains.
    EXPECT_EQ(receiver->SetBase64DecodedDataRange(8, 4, false, text.constData()),
              unsigned(DataError::InvalidValue));
    // This start would be -16 if it were treated as a signed int, while the next one fits into
    // both types. Both must fail as out of range.
    EXPECT_EQ(receiver->SetBase64DecodedDataRange(0xFFFFFFF0u, 3, false, text.constData()),
              unsigned(DataError::InvalidIndex));
    EXPECT_EQ(receiver->SetBase64DecodedDataRange(2000000000u, 3, false, text.constData()),
              unsigned(DataError::InvalidIndex));
    EXPECT_EQ(receiver->SetBase64DecodedDataRange(0, 3, false, nullptr),
              unsigned(DataError::StorageBufferError));
    EXPECT_EQ(receiver->GetDataSize(), 10u);
    EXPECT_TRUE(changes.own.empty());
}

TEST_F(DataSetEncodingTest, PartialDecodingStopsAtTheByteCount)
{
    char out[5] = {'x', 'x', 'x', 'x', 'x'};
    // The result counts whole groups of three bytes: four bytes need two groups, hence 6. Only
    // four bytes are written, and the x in the fifth place shows it.
    EXPECT_EQ(ZDataSet::DecodeBase64PartialBuffer(4, "AAECAwQF", out), 6u);
    EXPECT_EQ(QByteArray(out, 5), QByteArray("\x00\x01\x02\x03x", 5));
    EXPECT_EQ(ZDataSet::DecodeBase64PartialBuffer(0, "AAEC", out), 0u);
    // "=" ends its group; characters outside the alphabet count as 0.
    EXPECT_EQ(ZDataSet::DecodeBase64PartialBuffer(3, "/w==", out), 3u);
    EXPECT_EQ(static_cast<unsigned char>(out[0]), 0xFFu);
    EXPECT_EQ(ZDataSet::DecodeBase64PartialBuffer(3, "!!!!", out), 3u);
    EXPECT_EQ(QByteArray(out, 3), QByteArray(3, '\0'));
}
