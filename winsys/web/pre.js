// A page whose program cannot be loaded or dies says so, instead of staying blank.
Module['onAbort'] = function () {
  var failed = document.getElementById('load-failed');
  if (failed) failed.hidden = false;
};
