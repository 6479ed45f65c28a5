// A page turn on the Qt back end, from the press of Command1 to the next
// page's first frame: Form1's discard and reload, the same turn done by
// updating the window in place, and plain Qt destroying and recreating the
// same five controls (the toolkit's floor). Runs on whatever platform Qt is
// given (offscreen, or xcb on Xvfb).
//
// --turns_out=FILE writes every reported turn's milliseconds there as JSON,
// {"QtPageTurn/recreate": [...], ...}: the medians and percentiles of single
// turns, where Google Benchmark reports each repetition's mean.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bare_qt_window.h"
#include "frame_wait.h"
#include "in_place_form.h"
#include "quiz_fixture.h"
#include "window/form1.h"
#include "winsys/qt/qt_window_system.h"

namespace {

using Clock = std::chrono::steady_clock;

// The turns of one benchmark, by run. Google Benchmark first runs a benchmark
// with growing iteration counts to size it, then repeats it at the size found;
// only the runs of that size are reported, and only their turns are kept.
struct TurnRecord {
    struct Run {
        benchmark::IterationCount Size;
        std::vector<double> Ms;
    };
    std::vector<Run> Runs;

    std::vector<double> Reported() const
    {
        std::vector<double> turns;
        if (Runs.empty()) return turns;  // not run (filtered out)
        for (const Run& run : Runs) {
            if (run.Size == Runs.back().Size) {
                turns.insert(turns.end(), run.Ms.begin(), run.Ms.end());
            }
        }
        return turns;
    }
};

// Times one turn: `turn` changes the window, then the loop runs to its frame.
template <class Turn>
bool TimeTurn(benchmark::State& state, bench::PaintCounter& paints, TurnRecord::Run& run,
              Turn&& turn)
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
    run.Ms.push_back(seconds * 1e3);
    return true;
}

template <class FormType>
void QtPageTurn(benchmark::State& state, TurnRecord& record)
{
    winsys::QtWindowSystem ws;
    bench::PaintCounter paints;
    std::optional<FormType> form;
    int turns = 0;
    // A walk turns every page up to the result; then a new run starts,
    // outside the timing.
    auto startRun = [&] {
        if (form) ws.Unload(*form);
        const long before = paints.Count();
        form.emplace(ws);
        ws.Show(*form);
        paints.WaitForFrameAfter(before);
        turns = 0;
    };
    startRun();
    TurnRecord::Run& run = record.Runs.emplace_back(TurnRecord::Run{state.max_iterations, {}});
    for (auto _ : state) {
        if (turns == fixture::ResultPage) startRun();
        auto* button = ws.WindowOf(*form)->template findChild<QPushButton*>("Command1");
        if (!TimeTurn(state, paints, run, [&] { button->click(); })) break;
        ++turns;
    }
    if (form) ws.Unload(*form);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BareQtPageTurn(benchmark::State& state, TurnRecord& record)
{
    // The second question, as the tests' fixture has it.
    const auto text = [](std::u16string_view view) {
        return QString::fromUtf16(view.data(), static_cast<qsizetype>(view.size()));
    };
    const fixture::Page& shown =
        fixture::Pages[static_cast<std::size_t>(fixture::FirstQuestionPage() + 1)];
    const bench::BarePage page{
        text(shown.Label),
        {text(shown.Options[0]), text(shown.Options[1]), text(shown.Options[2])},
        text(shown.Button)};
    bench::PaintCounter paints;
    QWidget* window = bench::BuildBareWindow(page);
    const long before = paints.Count();
    window->show();
    paints.WaitForFrameAfter(before);
    TurnRecord::Run& run = record.Runs.emplace_back(TurnRecord::Run{state.max_iterations, {}});
    for (auto _ : state) {
        const bool framed = TimeTurn(state, paints, run, [&] {
            delete window;
            window = bench::BuildBareWindow(page);
            window->show();
        });
        if (!framed) break;
    }
    delete window;
}

bool WriteTurns(const char* path, const std::map<std::string, TurnRecord>& records)
{
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) return false;
    const char* separator = "";
    std::fputc('{', file);
    for (const auto& [name, record] : records) {
        std::fprintf(file, "%s\n\"%s\": [", separator, name.c_str());
        const char* comma = "";
        for (const double ms : record.Reported()) {
            std::fprintf(file, "%s%.4f", comma, ms);
            comma = ", ";
        }
        std::fputc(']', file);
        separator = ",";
    }
    std::fputs("\n}\n", file);
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Our own flag, taken out before Google Benchmark reads the rest.
    const char* turnsOut = nullptr;
    constexpr const char TurnsFlag[] = "--turns_out=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], TurnsFlag, sizeof TurnsFlag - 1) == 0) {
            turnsOut = argv[i] + sizeof TurnsFlag - 1;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;

    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    std::map<std::string, TurnRecord> records;
    auto add = [&](const char* name, void (*turns)(benchmark::State&, TurnRecord&)) {
        TurnRecord& record = records[name];
        benchmark::RegisterBenchmark(
            name, [turns, &record](benchmark::State& state) { turns(state, record); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    };
    add("QtPageTurn/recreate", QtPageTurn<window::Form1>);
    add("QtPageTurn/in_place", QtPageTurn<bench::InPlaceForm1>);
    add("QtPageTurn/bare_qt", BareQtPageTurn);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (turnsOut != nullptr && !WriteTurns(turnsOut, records)) {
        std::fprintf(stderr, "qt_turn_bench: cannot write %s\n", turnsOut);
        return 1;
    }
    return 0;
}
