// A page turn on the Qt back end, from the press of Command1 to the next
// page's first frame: Form1's discard and reload, the same turn done by
// updating the window in place, and plain Qt destroying and recreating the
// same five controls (the toolkit's floor). Runs on whatever platform Qt is
// given (offscreen, or xcb on Xvfb).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "bare_qt_window.h"
#include "frame_wait.h"
#include "in_place_form.h"
#include "window/form1.h"
#include "winsys/qt/qt_window_system.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times one turn: `turn` changes the window, then the loop runs to its frame.
template <class Turn>
bool TimeTurn(benchmark::State& state, bench::PaintCounter& paints, double& slowest, Turn&& turn)
{
    const long before = paints.Count();
    const auto start = Clock::now();
    turn();
    if (!paints.WaitForFrameAfter(before)) {
        state.SkipWithError("no frame within 5 s");
        return false;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    slowest = std::max(slowest, seconds * 1e3);
    return true;
}

template <class FormType>
void QtPageTurn(benchmark::State& state)
{
    winsys::QtWindowSystem ws;
    bench::PaintCounter paints;
    std::optional<FormType> form;
    int turns = 0;
    // A walk has twelve turns; then a new run starts, outside the timing.
    auto startRun = [&] {
        if (form) ws.Unload(*form);
        const long before = paints.Count();
        form.emplace(ws);
        ws.Show(*form);
        paints.WaitForFrameAfter(before);
        turns = 0;
    };
    startRun();
    double slowest = 0;
    for (auto _ : state) {
        if (turns == 12) startRun();
        auto* button = ws.WindowOf(*form)->template findChild<QPushButton*>("Command1");
        if (!TimeTurn(state, paints, slowest, [&] { button->click(); })) break;
        ++turns;
    }
    if (form) ws.Unload(*form);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.counters["slowest_ms"] = slowest;
}

void BareQtPageTurn(benchmark::State& state)
{
    const bench::BarePage page{QStringLiteral("第2题 贾宝玉梦游太虚仙境时叫的“可卿”是谁的名字?  "),
                               {QStringLiteral("A 贾珍的妻子 "), QStringLiteral("B 贾蓉的妻子 "),
                                QStringLiteral("C 贾琏的妻子 ")},
                               QStringLiteral("下一题")};
    bench::PaintCounter paints;
    QWidget* window = bench::BuildBareWindow(page);
    const long before = paints.Count();
    window->show();
    paints.WaitForFrameAfter(before);
    double slowest = 0;
    for (auto _ : state) {
        const bool framed = TimeTurn(state, paints, slowest, [&] {
            delete window;
            window = bench::BuildBareWindow(page);
            window->show();
        });
        if (!framed) break;
    }
    delete window;
    state.counters["slowest_ms"] = slowest;
}

double Max(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

BENCHMARK(QtPageTurn<window::Form1>)
    ->Name("QtPageTurn/recreate")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("max", Max);
BENCHMARK(QtPageTurn<bench::InPlaceForm1>)
    ->Name("QtPageTurn/in_place")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("max", Max);
BENCHMARK(BareQtPageTurn)
    ->Name("QtPageTurn/bare_qt")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("max", Max);

}  // namespace

int main(int argc, char** argv)
{
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
