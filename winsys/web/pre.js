// A program that cannot be loaded, or stops outside the back end's own error
// path (a trap, no memory), leaves no window behind to use: the page says so
// and the run ends with the run-time error's status.
(function () {
  function stopped() {
    var desktop = document.getElementById('desktop');
    if (desktop) desktop.replaceChildren();
    var failed = document.getElementById('load-failed');
    if (failed) failed.hidden = false;
    document.documentElement.setAttribute('data-exit-status', '1');
  }
  addEventListener('error', stopped);
  addEventListener('unhandledrejection', stopped);
})();
