// The first line of quiz.js to run: the loader (load.js) learns that the
// program arrived whole and parsed.
if (typeof quizLoader === 'object') quizLoader.parsed = true;
