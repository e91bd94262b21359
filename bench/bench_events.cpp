// Raising an event: the cost per delegate with few and with many subscribers, and raises of separate
// events on one thread beside four threads at once (each raising its own event). Work that shares
// nothing at all, on one and on four threads, shows what the machine itself allows four threads.
#include "ZEvent.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
class Sender
{
public:
    ZEvent<Sender&, ZEventArgs const&> Changed;
};

class Subscriber : public ZEventHandlerHost
{
public:
    void OnChanged(Sender&, ZEventArgs const&) { ++calls; }
    long long calls = 0;
};

// One event with `count` subscribers, each its own host.
struct Subscribed
{
    explicit Subscribed(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            hosts.push_back(std::make_unique<Subscriber>());
            sender.Changed.AddDelegate(MakeDelegate(hosts.back().get(), &Subscriber::OnChanged));
        }
    }
    std::vector<std::unique_ptr<Subscriber>> hosts;
    Sender sender;
};

// Time per iteration divided by the delegates called: the cost per delegate.
void BM_RaisePerDelegate(benchmark::State& state)
{
    const int count = int(state.range(0));
    Subscribed subscribed(count);
    for (auto _ : state)
        subscribed.sender.Changed.Raise(subscribed.sender, ZEventArgs::Empty);
    benchmark::DoNotOptimize(subscribed.hosts.front()->calls);
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_delegate"] = benchmark::Counter(
        double(state.iterations()) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Every thread raises an event of its own with ten subscribers; per-iteration times of one and of four
// threads compare directly.
void BM_RaiseOwnEventPerThread(benchmark::State& state)
{
    Subscribed subscribed(10);
    for (auto _ : state)
        subscribed.sender.Changed.Raise(subscribed.sender, ZEventArgs::Empty);
    benchmark::DoNotOptimize(subscribed.hosts.front()->calls);
}

// The limit: about as much work per iteration, sharing nothing.
void BM_PrivateWorkPerThread(benchmark::State& state)
{
    double x = 1.0;
    for (auto _ : state)
    {
        for (int i = 0; i < 40; ++i)
        {
            x = x * 1.0000001 + 0.1;
            benchmark::DoNotOptimize(x);
        }
    }
}
} // namespace

BENCHMARK(BM_RaisePerDelegate)->Arg(1)->Arg(10)->Arg(1000);
BENCHMARK(BM_RaiseOwnEventPerThread)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_PrivateWorkPerThread)->Threads(1)->Threads(4)->UseRealTime();

BENCHMARK_MAIN();
