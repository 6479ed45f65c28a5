// The page's second script, asked for by load.js once the first page is
// painted: fetches quiz.wasm, then runs quiz.js on its bytes, and says in
// the page what went wrong when anything does.
(function () {
  'use strict';
  var quizLoader = window.quizLoader;
  quizLoader.starting = true;
  var started = false;  // quiz.js was put on the page

  // From disk a browser refuses the program's own files to the page; only a
  // server helps.
  function failed(text) {
    quizLoader.report(location.protocol === 'file:'
      ? '\u8fd9\u4e2a\u9875\u9762\u662f\u4ece\u78c1\u76d8\u6253\u5f00\u7684\uff0c' +
        '\u6d4f\u89c8\u5668\u4e0d\u8ba9\u5b83\u52a0\u8f7d\u81ea\u5df1\u7684\u7a0b\u5e8f\u3002' +
        '\u8bf7\u7528\u7f51\u9875\u670d\u52a1\u5668\u63d0\u4f9b\u8fd9\u4e2a\u6587\u4ef6\u5939' +
        '\uff08\u4f8b\u5982 scripts/run-web\uff09\uff0c\u518d\u6253\u5f00\u670d\u52a1\u5668' +
        '\u7684\u5730\u5740\u3002'
        // 这个页面是从磁盘打开的，浏览器不让它加载自己的程序。请用网页服务器提供这个文件夹（例如 scripts/run-web），再打开服务器的地址。
      : text);
  }

  // A program that stops outside the back end's own error path (a trap, no
  // memory) leaves no window behind to use: the page says so.
  // Before its first line ran, an error is quiz.js's own: it does not parse.
  function stopped() {
    quizLoader.report(started && !quizLoader.parsed ? broken('quiz.js') : '');
  }
  addEventListener('error', stopped);
  addEventListener('unhandledrejection', stopped);

  var FILE = '\u7a0b\u5e8f\u6587\u4ef6';  // 程序文件
  function notLoaded(name, detail) { return quizLoader.notLoaded(FILE, name, detail); }
  function broken(name) { return quizLoader.broken(FILE, name); }

  function run(bytes) {
    window.Module = {wasm: bytes};
    started = true;
    quizLoader.addScript(FILE, 'quiz.js', function () { return quizLoader.parsed; }, failed);
  }

  // The bytes as they came, whatever type the server gave them (a streaming
  // compile refuses all but application/wasm); quiz.js compiles them.
  function bytesOf(response) {
    if (!response.ok) {
      // 服务器答复 STATUS
      throw notLoaded('quiz.wasm', '\u670d\u52a1\u5668\u7b54\u590d ' + response.status);
    }
    return response.arrayBuffer().then(function (bytes) {
      if (!WebAssembly.validate(bytes)) throw broken('quiz.wasm');
      return bytes;
    }, function () { throw notLoaded('quiz.wasm'); });
  }

  // quiz.js comes while quiz.wasm does.
  var early = document.createElement('link');
  early.rel = 'preload';
  early.as = 'script';
  early.href = 'quiz.js';
  document.head.appendChild(early);
  var fetched;
  try {
    fetched = fetch('quiz.wasm');
  } catch (error) {
    fetched = Promise.reject(error);
  }
  fetched
    .catch(function () { throw notLoaded('quiz.wasm'); })
    .then(bytesOf)
    .then(run, function (why) {
      failed(typeof why === 'string' ? why : notLoaded('quiz.wasm'));
    });
})();
