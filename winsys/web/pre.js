// The first line of quiz.js to run: the loader (load.js) learns that the
// program arrived whole and parsed.
if (typeof quizLoader === 'object') quizLoader.parsed = true;

// Runs main (INVOKE_RUN=0 leaves it to this): once the start-up window is up,
// the back end leaves main by the run time's 'unwind', which is no failure.
function ready() {
  try {
    run();
  } catch (e) {
    if (e !== 'unwind') throw e;
  }
}
