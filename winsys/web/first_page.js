// Builds the page's first window at build time: runs the built quiz.js under
// node on a DOM of its own (just what dom.js uses) until the program shows its
// start-up window, and writes that window into the page, its markup into
// index.html and its places into quiz.css (the page's policy refuses style
// attributes). The page then shows the first page before any script runs.
//
//   node first_page.js QUIZ_JS QUIZ_WASM INDEX_IN CSS_IN INDEX_OUT CSS_OUT
//
// A program that shows no window at start-up (it reports an error) leaves the
// page without one.
'use strict';
const fs = require('fs');
const vm = require('vm');

const [quizJs, quizWasm, indexIn, cssIn, indexOut, cssOut] = process.argv.slice(2);

function fail(message) {
  console.error('first_page.js: ' + message);
  process.exit(1);
}

class Element {
  constructor(tag) {
    this.tagName = tag.toUpperCase();
    this.attributes = new Map();
    this.childNodes = [];  // elements and strings
    this.parentNode = null;
    this.styles = new Map();
    this.checked = false;
    const styles = this.styles;
    this.style = new Proxy({setProperty: (name, value) => styles.set(name, String(value))}, {
      set: (target, name, value) => (styles.set(name, String(value)), true),
    });
    this.dataset = new Proxy({}, {
      set: (target, name, value) => (this.setAttribute('data-' + name, value), true),
    });
  }
  setAttribute(name, value) { this.attributes.set(name, String(value)); }
  getAttribute(name) { return this.attributes.has(name) ? this.attributes.get(name) : null; }
  hasAttribute(name) { return this.attributes.has(name); }
  removeAttribute(name) { this.attributes.delete(name); }
  get id() { return this.getAttribute('id') || ''; }
  set id(value) { this.setAttribute('id', value); }
  set className(value) { this.setAttribute('class', value); }
  set type(value) { this.setAttribute('type', value); }
  get type() { return this.getAttribute('type') || ''; }
  set name(value) { this.setAttribute('name', value); }
  set tabIndex(value) { this.setAttribute('tabindex', value); }
  get hidden() { return this.hasAttribute('hidden'); }
  set hidden(value) { if (value) this.setAttribute('hidden', ''); else this.removeAttribute('hidden'); }
  set textContent(value) { this.childNodes = [String(value)]; }
  get textContent() {
    return this.childNodes.map((n) => (typeof n === 'string' ? n : n.textContent)).join('');
  }
  get isConnected() {
    let top = this;
    while (top.parentNode) top = top.parentNode;
    return top === document.documentElement;
  }
  get children() { return this.childNodes.filter((n) => typeof n !== 'string'); }
  appendChild(node) {
    if (node.parentNode) node.remove();
    node.parentNode = this;
    this.childNodes.push(node);
    return node;
  }
  append(...nodes) { nodes.forEach((n) => this.appendChild(n)); }
  remove() {
    if (!this.parentNode) return;
    const siblings = this.parentNode.childNodes;
    siblings.splice(siblings.indexOf(this), 1);
    this.parentNode = null;
  }
  replaceChildren() { [...this.children].forEach((n) => n.remove()); this.childNodes = []; }
  addEventListener() {}
  focus() { document.activeElement = this; }
  contains(node) {
    for (let n = node; n; n = n.parentNode) if (n === this) return true;
    return false;
  }
}

const VOID = new Set(['INPUT']);
const escapeText = (t) => t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const escapeValue = (v) => v.replace(/&/g, '&amp;').replace(/"/g, '&quot;');

// The markup of an element, and a rule of quiz.css for each element styled.
function serialize(element, rules) {
  const tag = element.tagName.toLowerCase();
  if (element.styles.size) {
    if (!element.id) fail(`a styled <${tag}> has no id to place it by`);
    const body = [...element.styles].map(([name, value]) => `${name}: ${value};`).join(' ');
    rules.push(`#${element.id} { ${body} }`);
  }
  const attributes = [...element.attributes].map(([name, value]) =>
    value === '' && name === 'hidden' ? ' hidden' : ` ${name}="${escapeValue(value)}"`).join('');
  if (VOID.has(element.tagName)) return `<${tag}${attributes}>`;
  const inner = element.childNodes.map((n) =>
    typeof n === 'string' ? escapeText(n) : serialize(n, rules)).join('');
  return `<${tag}${attributes}>${inner}</${tag}>`;
}

const document = {
  documentElement: new Element('html'),
  body: new Element('body'),
  activeElement: null,
  createElement: (tag) => new Element(tag),
  getElementById: (id) => (id === 'desktop' ? desktop : null),
};
document.documentElement.appendChild(document.body);
const desktop = document.body.appendChild(new Element('main'));
desktop.id = 'desktop';

globalThis.document = document;
globalThis.window = globalThis;
globalThis.addEventListener = () => {};
globalThis.Module = {wasm: fs.readFileSync(quizWasm)};

const deadline = Date.now() + 20000;
function written() {
  const first = desktop.children[0];
  if (!first && Date.now() < deadline) return setTimeout(written, 5);
  let html = fs.readFileSync(indexIn, 'utf8');
  let css = fs.readFileSync(cssIn, 'utf8');
  const empty = '<main id="desktop"></main>';
  if (!html.includes(empty)) fail(`${indexIn} has no ${empty}`);
  if (first && first.getAttribute('role') === 'dialog') {
    const rules = [];
    html = html.replace(empty, `<main id="desktop">${serialize(first, rules)}</main>`);
    css += '\n/* The first window\'s places, as the program sets them (first_page.js). */\n' +
      rules.join('\n') + '\n';
  } else {
    console.error('first_page.js: the program showed no window at start-up; the page has none');
  }
  fs.writeFileSync(indexOut, html);
  fs.writeFileSync(cssOut, css);
  process.exit(0);
}

try {
  vm.runInThisContext(fs.readFileSync(quizJs, 'utf8'), {filename: quizJs});
} catch (error) {
  fail(`${quizJs} does not run: ${error}`);
}
process.on('unhandledRejection', (error) => fail(`the program stopped: ${error}`));
written();
