// A page turn on the in-memory window system: discard and reload (Form1)
// against updating the same window in place.
#include <benchmark/benchmark.h>

#include "in_place_form.h"
#include "quiz_fixture.h"
#include "support/memory_window_system.h"
#include "window/form1.h"

namespace {

template <class FormType>
void PageTurns(benchmark::State& state)
{
    for (auto _ : state) {
        testing_support::MemoryWindowSystem ws;
        FormType form(ws);
        ws.Show(form);
        for (int page = 0; page < fixture::ResultPage; ++page) ws.Click(window::Command1);
        benchmark::DoNotOptimize(form.State());
    }
    state.SetItemsProcessed(state.iterations() * fixture::ResultPage);
}
BENCHMARK(PageTurns<window::Form1>)->Name("MemoryPageTurn/recreate");
BENCHMARK(PageTurns<bench::InPlaceForm1>)->Name("MemoryPageTurn/in_place");

}  // namespace
