// The web back end's side on the page: builds, changes and removes window
// elements for web_window_system.cpp and reports the user's acts back to it.
// Texts come over as UTF-16 code units and are used exactly as they are.
mergeInto(LibraryManager.library, {
  // adopted: the first window was looked for in the page's HTML;
  // dropClick: the press under way is the tail of a turning one.
  $quizDom: {windows: {}, desktop: null, adopted: false, dropClick: false},

  $quizText: function (pointer, length) {
    var text = '';
    for (var i = 0; i < length; ++i) text += String.fromCharCode(HEAPU16[(pointer >> 1) + i]);
    return text;
  },

  $quizElement: function (tag, className, text) {
    var element = document.createElement(tag);
    if (className) element.className = className;
    if (text !== undefined) element.textContent = text;
    return element;
  },

  // Loading is over once the program shows a window or a report of its own.
  $quizReady: function () {
    if (typeof quizLoader === 'object') quizLoader.ready();
  },

  $quizSetStatus: function (status) {
    document.documentElement.setAttribute('data-exit-status', String(status));
  },

  $quizShowEnded__deps: ['$quizDom'],
  $quizShowEnded: function () {
    var ended = document.getElementById('ended');
    if (!ended) return;
    ended.hidden = false;
    var restart = document.getElementById('restart');
    if (restart) {
      restart.addEventListener('click', function () { location.reload(); });
      restart.focus({preventScroll: true});
    }
  },

  // Every press and release goes through the turn's input rules before the
  // browser acts on it. The rest of a double click or a double tap that
  // turned the page lands on the new page, and its click is no one's: it
  // neither presses a button nor chooses an option. (A click's count cannot
  // tell: Firefox counts 1 for every tap.)
  $quizWatchInput__deps: ['$quizDom'],
  $quizWatchInput: function () {
    var kinds = {mouse: 0, pen: 1, touch: 2};
    function pointer(release) {
      return function (event) {
        var kind = kinds[event.pointerType] || 0;
        if (!_quiz_web_pointer(release, event.timeStamp, event.clientX, event.clientY,
                               event.button, kind)) {
          quizDom.dropClick = true;
        } else if (!release) {
          quizDom.dropClick = false;
        }
      };
    }
    addEventListener('pointerdown', pointer(0), true);
    addEventListener('pointerup', pointer(1), true);
    addEventListener('keydown', function () {
      quizDom.dropClick = false;  // a key's click is a press, whatever came before
      _quiz_web_key();
    }, true);
    addEventListener('click', function (event) {
      if (!quizDom.dropClick) return;
      quizDom.dropClick = false;
      event.preventDefault();
      event.stopImmediatePropagation();
    }, true);
  },

  quiz_dom_start__deps: ['$quizDom', '$quizWatchInput'],
  quiz_dom_start: function () {
    quizDom.desktop = document.getElementById('desktop') || document.body;
    quizWatchInput();
  },

  // The page's HTML carries the first window as the program builds it
  // (first_page.js), so that it shows before the program runs: the program
  // takes that window for its start-up window instead of building one. Every
  // later window is built here.
  $quizAdoptable__deps: ['$quizDom'],
  $quizAdoptable: function (handle) {
    if (quizDom.adopted) return null;
    quizDom.adopted = true;
    var root = document.getElementById('window-' + handle);
    return root && root.parentNode === quizDom.desktop ? root : null;
  },

  // The element of a part of an adopted window, in its design state (shown),
  // or a new one.
  $quizPart__deps: ['$quizElement'],
  $quizPart: function (record, id, tag, className, text) {
    var part = record.adopted && document.getElementById(id);
    if (part && part.closest('.window') === record.root) {
      part.hidden = false;
      return part;
    }
    part = quizElement(tag, className, text);
    part.id = id;
    return part;
  },

  quiz_dom_create_window__deps: ['$quizDom', '$quizText', '$quizElement', '$quizForwardKey',
                                 '$quizAdoptable', '$quizPart'],
  quiz_dom_create_window: function (handle, title, titleLength, width, height) {
    if (quizDom.windows[handle]) return 0;
    var adopted = quizAdoptable(handle);
    var record = {root: adopted, adopted: !!adopted, controls: {}, order: [], group: null,
                  lastLabel: null, pending: null, settle: 0};
    var root = record.root = quizPart(record, 'window-' + handle, 'section', 'window');
    root.setAttribute('role', 'dialog');
    root.setAttribute('aria-labelledby', 'window-title-' + handle);
    root.tabIndex = -1;
    root.dataset.window = String(handle);
    var titleText = quizPart(record, 'window-title-' + handle, 'span', 'title');
    titleText.textContent = quizText(title, titleLength);
    // The style sheet sizes the client area, and scales the window to fit.
    root.style.setProperty('--client-width', width + 'px');
    root.style.setProperty('--client-height', height + 'px');
    record.client = quizPart(record, 'window-' + handle + '-client', 'div', 'client');
    // The close box comes after the controls, so Tab reaches it last.
    var close = quizPart(record, 'window-' + handle + '-close', 'button', 'close', '\u00d7');
    close.type = 'button';
    close.setAttribute('aria-label', '\u5173\u95ed');  // 关闭
    close.addEventListener('click', function () { _quiz_web_event(handle, -1, 1); });
    if (!record.adopted) {
      var titleBar = quizElement('div', 'titlebar');
      titleBar.appendChild(titleText);
      root.append(titleBar, record.client, close);
    }
    root.addEventListener('keydown', function (event) { quizForwardKey(record, event); });
    quizDom.windows[handle] = record;
    return 1;
  },

  quiz_dom_add_control__deps: ['$quizDom', '$quizText', '$quizElement', '$quizPart'],
  quiz_dom_add_control: function (handle, id, kind, caption, captionLength, left, top, width,
                                  height) {
    var record = quizDom.windows[handle];
    if (!record || record.controls[id]) return 0;
    var text = quizText(caption, captionLength);
    var control = {kind: kind};
    var name = 'window-' + handle + '-control-' + id;
    var element;
    if (kind === 0) {  // label: the window's text, and the question of the group after it
      element = control.element = control.text = quizPart(record, name, 'div', 'control label');
      element.textContent = text;
      if (!record.root.hasAttribute('aria-describedby')) {
        record.root.setAttribute('aria-describedby', element.id);
      }
      record.lastLabel = element;
      record.client.appendChild(element);
    } else if (kind === 1) {  // option button: one radio group per record
      if (!record.group) {
        record.group = quizPart(record, 'window-' + handle + '-group', 'div', 'group');
        record.group.setAttribute('role', 'radiogroup');
        if (record.lastLabel) record.group.setAttribute('aria-labelledby', record.lastLabel.id);
        record.client.appendChild(record.group);
      }
      element = control.element = quizPart(record, name, 'label', 'control option');
      control.input = record.adopted && element.querySelector('input') || quizElement('input');
      control.input.type = 'radio';
      control.input.name = 'window-' + handle;
      control.input.checked = false;
      control.text = record.adopted && element.querySelector('.caption') ||
                     quizElement('span', 'caption');
      control.text.textContent = text;
      element.append(control.input, control.text);
      record.group.appendChild(element);
    } else if (kind === 2) {  // command button
      element = control.element = control.text = quizPart(record, name, 'button', 'control command');
      element.textContent = text;
      element.type = 'button';
      element.addEventListener('click', function () { _quiz_web_event(handle, id, 0); });
      record.client.appendChild(element);
    } else {
      return 0;
    }
    var style = element.style;
    style.left = left + 'px';
    style.top = top + 'px';
    style.width = width + 'px';
    style.height = height + 'px';
    record.controls[id] = control;
    record.order.push(control);  // tab order
    return 1;
  },

  // The first control that takes the focus, in tab order, as in a newly
  // activated desktop window.
  $quizFirstControl: function (record) {
    for (var i = 0; i < record.order.length; ++i) {
      var control = record.order[i];
      if (control.kind !== 0 && !control.element.hidden) return control.input || control.element;
    }
    return null;
  },

  // A screen reader speaks a dialog's name and description when the dialog
  // itself takes the focus, not when the focus lands inside it: the window
  // takes it first, its first control a moment later. A key typed in that
  // moment is the first control's.
  $quizEnter__deps: ['$quizFirstControl', '$quizSettle'],
  $quizEnter: function (record) {
    record.root.focus({preventScroll: true});
    record.pending = quizFirstControl(record);
    if (record.pending) record.settle = setTimeout(function () { quizSettle(record); }, 600);
  },

  $quizSettle: function (record) {
    var first = record.pending;
    clearTimeout(record.settle);
    record.pending = null;
    // Focusing an option does not choose it. A user who put the focus
    // elsewhere keeps it there.
    if (first && document.activeElement === record.root) first.focus({preventScroll: true});
    return first;
  },

  // A key that reaches the window itself while its first control is still to
  // take the focus acts as it would on that control.
  $quizForwardKey__deps: ['$quizSettle'],
  $quizForwardKey: function (record, event) {
    if (event.target !== record.root || !record.pending) return;
    var first = quizSettle(record);
    if (document.activeElement !== first) return;
    var key = event.key;
    if (first.type === 'radio') {
      var radios = [].filter.call(record.group.querySelectorAll('input'), function (input) {
        return !input.parentNode.hidden;
      });
      var step = key === 'ArrowDown' || key === 'ArrowRight' ? 1
               : key === 'ArrowUp' || key === 'ArrowLeft' ? radios.length - 1 : 0;
      if (step) {
        var next = radios[(radios.indexOf(first) + step) % radios.length];
        next.focus({preventScroll: true});
        next.click();
      } else if (key === ' ') {
        first.click();
      } else {
        return;  // Tab and the rest go on from the control
      }
    } else if (key === ' ' || key === 'Enter') {
      if (!event.repeat) first.click();
    } else {
      return;
    }
    event.preventDefault();
  },

  quiz_dom_show__deps: ['$quizDom', '$quizReady', '$quizEnter', '$quizFirstControl'],
  quiz_dom_show: function (handle) {
    var record = quizDom.windows[handle];
    if (!record) return 0;
    if (!record.root.isConnected) {
      quizDom.desktop.appendChild(record.root);
      quizEnter(record);
    } else if (record.adopted && !record.entered) {
      // A screen reader takes no notice of the focus while the page loads,
      // and reads the loaded page (its load, its landmarks) first: Orca
      // passes over a focus that moved while it did so. The page's own
      // window takes the focus once the page has loaded, unless the user
      // has already put the focus in it, and takes it anew a moment later,
      // for the screen reader to speak it, unless a key has gone on to its
      // first control meanwhile.
      var enter = function () {
        if (quizDom.windows[handle] !== record || record.root.contains(document.activeElement)) {
          return;
        }
        record.root.focus({preventScroll: true});
        record.pending = quizFirstControl(record);
        record.settle = setTimeout(function () {
          if (quizDom.windows[handle] === record && document.activeElement === record.root) {
            record.root.blur();
            quizEnter(record);
          }
        }, 1000);
      };
      if (document.readyState === 'complete') enter();
      else addEventListener('load', enter, {once: true});
    }
    record.entered = true;
    quizReady();
    return 1;
  },

  quiz_dom_remove__deps: ['$quizDom'],
  quiz_dom_remove: function (handle) {
    var record = quizDom.windows[handle];
    if (!record) return 0;
    clearTimeout(record.settle);
    record.root.remove();
    delete quizDom.windows[handle];
    return 1;
  },

  quiz_dom_set_caption__deps: ['$quizDom', '$quizText'],
  quiz_dom_set_caption: function (handle, id, text, length) {
    var record = quizDom.windows[handle];
    var control = record && record.controls[id];
    if (!control) return 0;
    control.text.textContent = quizText(text, length);
    return 1;
  },

  quiz_dom_set_visible__deps: ['$quizDom'],
  quiz_dom_set_visible: function (handle, id, visible) {
    var record = quizDom.windows[handle];
    var control = record && record.controls[id];
    if (!control) return 0;
    control.element.hidden = !visible;
    if (control.kind === 1) {
      // A group with no option to see is not there for a screen reader either.
      record.group.hidden = !record.order.some(function (other) {
        return other.kind === 1 && !other.element.hidden;
      });
    }
    return 1;
  },

  quiz_dom_option_checked__deps: ['$quizDom'],
  quiz_dom_option_checked: function (handle, id) {
    var record = quizDom.windows[handle];
    var control = record && record.controls[id];
    if (!control || control.kind !== 1) return -1;
    return control.input.checked ? 1 : 0;
  },

  quiz_dom_fail__deps: ['$quizDom', '$quizText', '$quizElement', '$quizSetStatus',
                        '$quizShowEnded', '$quizReady'],
  quiz_dom_fail: function (title, titleLength, report, reportLength) {
    for (var handle in quizDom.windows) {
      clearTimeout(quizDom.windows[handle].settle);
      quizDom.windows[handle].root.remove();
    }
    quizDom.windows = {};
    var alert = quizElement('section', 'window error');
    alert.setAttribute('role', 'alertdialog');
    alert.setAttribute('aria-labelledby', 'error-title');
    alert.setAttribute('aria-describedby', 'error-report');
    var titleBar = quizElement('div', 'titlebar');
    var titleText = quizElement('span', 'title', quizText(title, titleLength));
    titleText.id = 'error-title';
    titleBar.appendChild(titleText);
    var body = quizElement('div', 'report');
    var text = quizElement('p', '', quizText(report, reportLength));
    text.id = 'error-report';
    var ok = quizElement('button', '', '\u786e\u5b9a');  // 确定
    ok.type = 'button';
    ok.addEventListener('click', function () {
      alert.remove();
      quizShowEnded();
    });
    body.append(text, ok);
    alert.append(titleBar, body);
    quizDom.desktop.appendChild(alert);
    quizSetStatus(1);
    quizReady();
    ok.focus({preventScroll: true});
  },

  quiz_dom_end__deps: ['$quizSetStatus', '$quizShowEnded', '$quizReady'],
  quiz_dom_end: function (status) {
    quizSetStatus(status);
    quizReady();
    quizShowEnded();
  },
});
