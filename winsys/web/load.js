// The page's first script. The browser runs it before it paints the first
// page, so it holds only what cannot wait for that paint: the page marked
// as loading, a press on the first page held, the word of a failure. Once
// the page is painted it asks for start.js, which fetches the program and
// runs it. Neither can be quiz.js: a notice that only quiz.js can show is
// never shown when quiz.js is missing or broken.
(function () {
  'use strict';
  var root = document.documentElement;

  // A press on the page's first window before the program has taken it over
  // is kept and made once the program runs, as a user expects of a button
  // that looks ready; meanwhile the page says at once that it is loading.
  var held = null;
  function hold(event) {
    if (root.getAttribute('data-load') !== 'loading') return;
    var target = event.target.closest && event.target.closest('#desktop .command, #desktop .close');
    if (!target) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    held = held || target.id;  // one press: the first window turns one page
    root.setAttribute('data-held', '');
  }

  var quizLoader = window.quizLoader = {
    parsed: false,   // quiz.js ran its first line
    starting: false, // start.js ran its first line
    reported: false,
    // The program has shown its first window, or its own report: loading is over.
    ready: function () {
      if (quizLoader.reported || root.getAttribute('data-load') === 'ready') return;
      root.setAttribute('data-load', 'ready');
      document.removeEventListener('click', hold, true);
      var press = held && document.getElementById(held);
      if (press) setTimeout(function () { press.click(); });
    },
    // Shows the failure notice in place of the window, with TEXT in place
    // of its general reason when given.
    report: function (text) {
      if (quizLoader.reported) return;
      quizLoader.reported = true;
      var desktop = document.getElementById('desktop');
      if (desktop) desktop.replaceChildren();
      var why = document.getElementById('load-failed-reason');
      if (why && text) why.textContent = text;
      var failed = document.getElementById('load-failed');
      if (failed) failed.hidden = false;
      root.setAttribute('data-load', 'failed');
      root.setAttribute('data-exit-status', '1');
    },
    // KIND NAME 没有加载成功（DETAIL）。 KIND: what the file is to the user.
    notLoaded: function (kind, name, detail) {
      return kind + ' ' + name + ' \u6ca1\u6709\u52a0\u8f7d\u6210\u529f' +
        (detail ? '\uff08' + detail + '\uff09' : '') + '\u3002';
    },
    // KIND NAME 已损坏，无法运行。
    broken: function (kind, name) {
      return kind + ' ' + name + ' \u5df2\u635f\u574f\uff0c\u65e0\u6cd5\u8fd0\u884c\u3002';
    },
    // Puts the script NAME on the page, and says through FAIL when it does
    // not load, or loads but RAN() says its first line never ran: it is
    // cut short or not ours.
    addScript: function (kind, name, ran, fail) {
      var script = document.createElement('script');
      script.src = name;
      script.addEventListener('error', function () { fail(quizLoader.notLoaded(kind, name)); });
      script.addEventListener('load', function () {
        if (!ran()) fail(quizLoader.broken(kind, name));
      });
      document.head.appendChild(script);
    },
  };
  root.setAttribute('data-load', 'loading');
  document.addEventListener('click', hold, true);
  // A quick load shows nothing; after a moment the page says it loads.
  setTimeout(function () { root.setAttribute('data-slow', ''); }, 400);

  function start() {
    quizLoader.addScript('\u9875\u9762\u7684\u811a\u672c', 'start.js',  // 页面的脚本
                         function () { return quizLoader.starting; }, quizLoader.report);
  }

  // Once the first page is on the screen, which is after the frame that
  // paints it: requests and compiles made in the meantime still hold that
  // paint up. Where the browser keeps no paint timing, after the first
  // frame; where it reports no contentful paint (the page shows nothing,
  // nor "loading" after 0.4 s), after a second and a half.
  var asked = false;
  function once() {
    if (asked) return;
    asked = true;
    start();
  }
  var types = (window.PerformanceObserver && PerformanceObserver.supportedEntryTypes) || [];
  if (types.indexOf('paint') >= 0) {
    new PerformanceObserver(function (list, observer) {
      if (!list.getEntriesByName('first-contentful-paint').length) return;
      observer.disconnect();
      setTimeout(once);
    }).observe({type: 'paint', buffered: true});
    setTimeout(once, 1500);
  } else {
    requestAnimationFrame(function () {
      setTimeout(once);  // after the frame that follows the callback
    });
  }
})();
