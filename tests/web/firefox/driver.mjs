// Firefox for the web page's tests, driven over WebDriver BiDi by
// puppeteer-core: node driver.mjs NODE_DIR WIDTH HEIGHT starts Debian's
// firefox-esr (headless but as said below, a profile of its own), then
// answers one JSON request a line on standard input with one JSON line on
// standard output:
//   {"id": n, "command": ..., ...}  ->  {"id": n, "value": ...}
//                                   or  {"id": n, "error": "...", "script": true|false}
// NODE_DIR holds the node_modules that scripts/install-node-deps made.
// firefox_driver.py is the other end.
import {createRequire} from 'node:module';
import path from 'node:path';
import readline from 'node:readline';

const FIREFOX = '/usr/bin/firefox-esr';
const [nodeDir, width, height] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(nodeDir), 'package.json'));
const puppeteer = require('puppeteer-core');

const send = message => process.stdout.write(JSON.stringify(message) + '\n');

// With QUIZ_FIREFOX_ACCESSIBLE=1 Firefox has a window (on the display of
// DISPLAY) and offers its accessibility tree on the session's AT-SPI bus,
// which a headless Firefox never does.
const accessible = process.env.QUIZ_FIREFOX_ACCESSIBLE === '1';

// What a browser started anew must be given again: the viewport, the
// cache's setting, the scripts run before each document.
const settings = {viewport: {width: Number(width), height: Number(height)}, cache: true,
                  preloads: []};

// What the page asked of the network and wrote to its console, since the
// last time each was read (Selenium's "performance" and "browser" logs).
const logs = {requests: [], console: []};

let browser, page;

// A Firefox of its own, its page's scripts on or off: Firefox offers no
// WebDriver client a switch for a page's scripts, only its preference.
async function startOnce(scripts) {
  browser = await puppeteer.launch({
    browser: 'firefox', executablePath: FIREFOX, headless: !accessible,
    defaultViewport: settings.viewport,
    env: accessible ? {...process.env, GNOME_ACCESSIBILITY: '1'} : process.env,
    extraPrefsFirefox: {
      // The page's language, as Chromium's --lang gives it.
      'intl.accept_languages': 'zh-CN', 'intl.locale.requested': 'zh-CN',
      // Firefox's own rule for a page opened from disk, which puppeteer's
      // profile relaxes: a file:// page may not fetch the files beside it.
      'security.fileuri.strict_origin_policy': true,
      'javascript.enabled': scripts,
      // The accessibility service on whatever Firefox guesses of the desktop.
      ...(accessible ? {'accessibility.force_disabled': -1} : {}),
    },
  });
  // A tab of its own, brought to the front: the first one's document never
  // has the focus, and keys that press a button or a box need it.
  const first = await browser.pages();
  page = await browser.newPage();
  await page.bringToFront();
  for (const other of first) await other.close();
  page.on('request', request => logs.requests.push({url: request.url(),
                                                    document: page.url()}));
  page.on('console', message => logs.console.push(message.text()));
  page.on('pageerror', error => logs.console.push(String(error)));
  if (!settings.cache) await page.setCacheEnabled(false);
  for (const source of settings.preloads) await page.evaluateOnNewDocument(source);
}

// A Firefox that closes its connection while it starts up (once in a loaded
// CI run, before any page was opened) is started anew; the failure is told
// on standard error, and the last one ends the driver.
const STARTS = 3;
async function start(scripts) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await startOnce(scripts);
    } catch (error) {
      await browser?.close().catch(() => {});
      browser = undefined;
      if (attempt === STARTS) throw error;
      process.stderr.write(`Firefox failed to start (${error.message}); starting it again\n`);
    }
  }
}

let scripts = true;
try {
  await start(scripts);
} catch (error) {
  process.stderr.write(`Firefox did not start: ${error.message}\n`);
  process.exit(1);
}

let scriptTimeout = 30000;
const elements = new Map();  // id -> ElementHandle, for find and actions
let nextElement = 1;

// A script as Selenium runs one: the body of a function of `arguments`,
// its return value awaited; an asynchronous one ends when it calls the
// callback given as its last argument.
function scriptFunction(body, asynchronous) {
  const source = asynchronous
    ? `(...args) => new Promise((resolve, reject) => {
         (async function () {\n${body}\n}).apply(null, [...args, resolve]).catch(reject);
       })`
    : `(...args) => (async function () {\n${body}\n}).apply(null, args)`;
  // Built here, sent as text: puppeteer passes the function's source on.
  return new Function(`return ${source}`)();
}

function handle(id) {
  const element = elements.get(id);
  if (!element) throw new Error(`no element ${id}`);
  return element;
}

// Selenium's W3C actions, as WebDriver BiDi takes them: an element origin
// becomes a reference to the node.
async function actions(sources) {
  for (const source of sources) {
    for (const action of source.actions) {
      const origin = action.origin;
      if (origin && typeof origin === 'object') {
        const id = Object.values(origin)[0];
        const value = handle(id).remoteValue();
        action.origin = {type: 'element', element: {sharedId: value.sharedId}};
      }
    }
  }
  await page.mainFrame().browsingContext.performActions(sources);
}

function withTimeout(promise) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`script timed out after ${scriptTimeout} ms`)),
                       scriptTimeout);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// Whether the page's document is not (or no longer) the loaded one.
async function loading() {
  try {
    return await page.evaluate(() => document.readyState !== 'complete');
  } catch {
    return true;
  }
}

async function waitLoaded() {
  const deadline = Date.now() + scriptTimeout;
  while (await loading()) {
    if (Date.now() > deadline) throw new Error(`the page did not load in ${scriptTimeout} ms`);
    await new Promise(resolve => setTimeout(resolve, 20));
  }
}

const COMMANDS = {
  async get({url}) {
    elements.clear();
    await page.goto(url, {waitUntil: 'load'});
  },
  async script({body, args, asynchronous}) {
    const run = () => withTimeout(page.evaluate(scriptFunction(body, asynchronous), ...args));
    try {
      return await run();
    } catch (error) {
      // Chromium's driver runs a script once a navigation (a reload, say)
      // has loaded the new document; here a script can meet the document
      // being replaced. Then it runs again on the loaded one.
      if (!await loading()) {
        error.script = true;
        throw error;
      }
    }
    try {
      await waitLoaded();
      return await run();
    } catch (error) {
      error.script = true;
      throw error;
    }
  },
  async find({selector}) {
    const element = await page.$(selector);
    if (!element) return null;
    elements.set(nextElement, element);
    return nextElement++;
  },
  async displayed({element}) {
    return handle(element).evaluate(e => e.getClientRects().length > 0 &&
                                         getComputedStyle(e).visibility !== 'hidden');
  },
  actions: ({actions: sources}) => actions(sources),
  // The browser's zoom as the page sees it: BiDi's device pixel ratio.
  viewport({width, height, scale}) {
    settings.viewport = {width, height, deviceScaleFactor: scale};
    return page.setViewport(settings.viewport);
  },
  cache({enabled}) {
    settings.cache = enabled;
    return page.setCacheEnabled(enabled);
  },
  preload({source}) {
    settings.preloads.push(source);
    return page.evaluateOnNewDocument(source);
  },
  // The page's scripts on or off: a browser started anew, on a blank page.
  async scripts({enabled}) {
    if (enabled === scripts) return;
    elements.clear();
    await browser.close();
    scripts = enabled;
    await start(scripts);
  },
  // Firefox's process, whose accessibility tree is that of the application
  // of this process id on the AT-SPI bus.
  process: () => browser.process().pid,
  screenshot: ({path}) => page.screenshot({path}),
  timeout({milliseconds}) {
    scriptTimeout = milliseconds;
  },
  log({kind}) {
    const entries = logs[kind];
    logs[kind] = [];
    return entries;
  },
};

send({ready: true, accessible});
const lines = readline.createInterface({input: process.stdin});
for await (const line of lines) {
  const request = JSON.parse(line);
  if (request.command === 'quit') break;
  try {
    const command = COMMANDS[request.command];
    if (!command) throw new Error(`no command ${request.command}`);
    const value = await command(request);
    send({id: request.id, value: value ?? null});
  } catch (error) {
    send({id: request.id, error: error.message ?? String(error), script: !!error.script});
  }
}
await browser.close();
