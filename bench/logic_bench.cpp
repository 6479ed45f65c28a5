// The quiz logic alone: one press (Advance) and the next page (ShowPage) on a
// recording view, per page of the walk.
#include <benchmark/benchmark.h>

#include "quiz/advance.h"
#include "quiz/show_page.h"
#include "quiz_fixture.h"
#include "support/recording_page_view.h"

namespace {

void AdvanceAndShowPage(benchmark::State& state)
{
    testing_support::RecordingPageView view;
    view.Selected = {quiz::OptionChoice::B};
    for (auto _ : state) {
        quiz::QuizState quiz{};
        for (int page = 0; page < fixture::ResultPage; ++page) {
            view.Calls.clear();
            quiz::Advance(quiz, view);
            quiz::ShowPage(quiz, view);
        }
        benchmark::DoNotOptimize(quiz);
    }
    state.SetItemsProcessed(state.iterations() * fixture::ResultPage);
}
BENCHMARK(AdvanceAndShowPage);

}  // namespace
