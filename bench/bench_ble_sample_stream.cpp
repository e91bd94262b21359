// The sensor sample stream beside the plain work it stands for: 16-bit samples arriving as numbered,
// compressed packets through the driver's intake (ordering, acknowledgements to the device,
// decompression) and handed out in whole samples, against a loop applying the same differences to
// a buffer; both must hand out the same samples. Both at 10^3 and 10^6 samples, on warm buffers that every
// iteration reuses.
#include "BenchPair.h"
#include "KavriBLEDriver.h"
#include "SampleStreamEncoder.h"
#include "USBBLEDevice.h"
#include "UsbDriver.h"

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int kPayload = 19;        // a 20-byte notification less its header
constexpr int kPacketsPerRead = 16; // the owner's poll takes what has come
constexpr int kReadBytes = 4096;

// The sensor on its cable as the lowest layer sees it: every command is answered with success,
// acknowledgements are taken and forgotten, and a read waits for an answer until the host ends it.
class SinkCable : public UsbDriver
{
public:
    int GetProductID() const override { return 1025; }
    bool BulkWriteRequest(int, const void* data, int length, int* actual) override
    {
        const auto* frame = static_cast<const unsigned char*>(data);
        if (length >= 3 && frame[1] == KavriBLEDriver::CommandRole)
        {
            QMutexLocker lock(&mMutex);
            mAnswers.push_back(QByteArray()
                                   .append(char(frame[0]))
                                   .append(char(KavriBLEDriver::ResponseRole))
                                   .append(char(KavriBLEDriver::ResponseByte))
                                   .append('\0')
                                   .append(char(frame[2])));
            mWake.wakeAll();
        }
        if (actual != nullptr)
            *actual = length;
        return true;
    }
    bool BulkReadRequest(int, void* buffer, int length, int* actual) override
    {
        QMutexLocker lock(&mMutex);
        while (!mStopped && mAnswers.empty())
            mWake.wait(&mMutex);
        if (actual != nullptr)
            *actual = 0;
        if (mStopped)
        {
            mStopped = false;
            return false;
        }
        const QByteArray answer = mAnswers.front();
        mAnswers.pop_front();
        const int n = std::min(length, int(answer.size()));
        std::memcpy(buffer, answer.constData(), size_t(n));
        if (actual != nullptr)
            *actual = n;
        return true;
    }
    bool VendorRequestOut(int, int, int index, const void*, int) override
    {
        if (index != USBBLEDevice::kStopReadIndex)
            return true;
        QMutexLocker lock(&mMutex);
        mStopped = true;
        mWake.wakeAll();
        return true;
    }
    bool ClearEpStall(int) override { return true; }

private:
    QMutex mMutex;
    QWaitCondition mWake;
    std::deque<QByteArray> mAnswers;
    bool mStopped = false;
};

std::vector<int16_t> Signal(int count)
{
    std::vector<int16_t> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[size_t(i)] = int16_t(std::lround(900.0 * std::sin(i / 60.0) + 40.0 * std::sin(i / 3.0)));
    return samples;
}

struct Stream
{
    std::vector<int32_t> deltas;
    QVector<QByteArray> packets;
};

const Stream& StreamOf(int count)
{
    static std::map<int, Stream> streams;
    Stream& stream = streams[count];
    if (stream.packets.isEmpty())
    {
        const std::vector<int16_t> samples = Signal(count);
        int32_t previous = 0;
        for (int16_t sample : samples)
        {
            stream.deltas.push_back(sample - previous);
            previous = sample;
        }
        KavriTest::SampleStreamEncoder encoder(true);
        stream.packets = KavriTest::SampleStreamEncoder::Packetize(encoder.Encode(samples), kPayload);
    }
    return stream;
}

// The samples handed out follow each other in `out`, which has room for a whole read past the stream.
int64_t RunDriver(KavriBLEDriver& driver, const Stream& stream, std::vector<char>& out)
{
    driver.StartSampling(nullptr, 0);
    int64_t total = 0;
    auto drain = [&]
    {
        for (int got = 1; got > 0 && total + kReadBytes <= int64_t(out.size());)
        {
            driver.ReadSampleData(0, out.data() + total, kReadBytes, 2, got);
            total += got;
        }
    };
    for (int i = 0; i < stream.packets.size(); ++i)
    {
        const QByteArray& packet = stream.packets[i];
        driver.OnRecvSampleData(0, packet.constData(), packet.size());
        if (i % kPacketsPerRead == kPacketsPerRead - 1)
            drain();
    }
    drain();
    return total;
}

void ApplyDeltas(const Stream& stream, std::vector<unsigned char>& out)
{
    uint32_t previous = 0;
    unsigned char* at = out.data();
    for (int32_t delta : stream.deltas)
    {
        previous += uint32_t(delta);
        at[0] = static_cast<unsigned char>(previous);
        at[1] = static_cast<unsigned char>(previous >> 8);
        at += 2;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
}

void BM_SampleStreamBesidePlainDeltas(benchmark::State& state)
{
    const Stream& stream = StreamOf(int(state.range(0)));
    SinkCable cable;
    KavriBLEDriver driver;
    driver.SetUsbDriver(&cable);
    if (!driver.SetCompressionParams(0, true, 0))
    {
        state.SkipWithError("the device did not take the compression");
        return;
    }
    std::vector<unsigned char> plain(stream.deltas.size() * 2);
    std::vector<char> out(plain.size() + kReadBytes);
    int64_t bytes = RunDriver(driver, stream, out); // warm-up
    ApplyDeltas(stream, plain);
    ReportPair(
        state, {"driver", "plain"},
        [&] { return SecondsOf([&] { bytes = RunDriver(driver, stream, out); }); },
        [&] { return SecondsOf([&] { ApplyDeltas(stream, plain); }); },
        [&]
        {
            if (bytes != int64_t(plain.size()))
                return std::string("the stream did not decode whole");
            return UnlessSame(std::memcmp(out.data(), plain.data(), plain.size()) == 0, "the samples differ");
        });
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    driver.SetUsbDriver(nullptr);
}
} // namespace

BENCHMARK(BM_SampleStreamBesidePlainDeltas)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunPairedBenchmarks(argc, argv);
}
