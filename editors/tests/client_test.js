'use strict';
// Runs the packaged extension's one script against the real language server,
// with a stand-in for the editor: activate() must start `tamsel lsp`, finish
// the protocol's opening handshake, and deactivate() must shut it down; a
// server that cannot be started is reported once, as an error message.
// What the client sends is read from a copy of its messages (a wrapper
// around tamsel tees them into a file), so a bundle that lost a module the
// client loads late, or a launch that never reaches the server, fails here.
//
//   node client_test.js VSIX TAMSEL

const fs = require('fs');
const path = require('path');
const Module = require('module');

const { args, check, tally, unpack } = require('./package_tools');

const [vsix, tamsel] = args('client_test.js', ['VSIX', 'TAMSEL']);
// A promise of the client's that fails with no one to catch it is a failure
// too (reported by its message: the bundle's lines are too long to print).
process.on('unhandledRejection', (e) => check(false, `unhandled rejection: ${e && e.message ? e.message : e}`));

const dir = unpack(vsix, 'tamsel-client-');
const bundle = path.join(dir, 'extension', 'dist', 'extension.js');

// The server as the client starts it, its input copied to a log.
const log = path.join(dir, 'sent.log');
const wrapper = path.join(dir, 'tamsel-logged');
fs.writeFileSync(wrapper, `#!/bin/sh\ntee "${log}" | "${path.resolve(tamsel)}" "$@"\n`, { mode: 0o755 });

// ---- The stand-in for the editor's module ------------------------------------
class Disposable {
  constructor(fn) { this.fn = fn; }
  static from(...items) { return new Disposable(() => items.forEach((d) => d && d.dispose && d.dispose())); }
  dispose() { if (this.fn) this.fn(); this.fn = undefined; }
}
class EventEmitter {
  constructor() { this.listeners = []; this.event = (l) => { this.listeners.push(l); return new Disposable(() => {}); }; }
  fire(e) { this.listeners.forEach((l) => l(e)); }
  dispose() { this.listeners = []; }
}
// Anything not modelled below: a function that returns a disposable, and an
// object whose every property is such a function. Never a promise.
function anything() {
  const f = function () { return new Proxy(new Disposable(() => {}), { get: (t, p) => (p in t ? t[p] : p === 'then' ? undefined : anything()) }); };
  return new Proxy(f, { get: (t, p) => (p === 'then' ? undefined : p in t ? t[p] : anything()) });
}
function objectOf(fields) {
  return new Proxy(fields, { get: (t, p) => (p in t ? t[p] : p === 'then' ? undefined : anything()) });
}
const errors = [];
let settings = {};
const uri = (fsPath) => ({ scheme: 'file', fsPath, path: fsPath, toString: () => `file://${fsPath}` });
const editor = objectOf({
  version: '1.82.0',
  Disposable,
  EventEmitter,
  Uri: objectOf({ file: uri, parse: (s) => uri(s.replace(/^file:\/\//, '')) }),
  env: objectOf({ appName: 'stand-in', language: 'en', machineId: '0', sessionId: '0' }),
  workspace: objectOf({
    workspaceFolders: undefined,
    textDocuments: [],
    getConfiguration: (section) => objectOf({
      get: (key, fallback) => {
        const name = section ? `${section}.${key}` : key;
        return name in settings ? settings[name] : fallback;
      },
      has: () => false,
    }),
  }),
  window: objectOf({
    showErrorMessage: (message) => { errors.push(String(message)); return Promise.resolve(undefined); },
    showWarningMessage: () => Promise.resolve(undefined),
    showInformationMessage: () => Promise.resolve(undefined),
    activeTextEditor: undefined,
    visibleTextEditors: [],
    createOutputChannel: (name) => objectOf({ name, append: () => {}, appendLine: () => {}, replace: () => {},
      clear: () => {}, show: () => {}, hide: () => {}, dispose: () => {} }),
  }),
});
const resolve = Module._resolveFilename;
Module._resolveFilename = function (request, parent, ...rest) {
  return request === 'vscode' ? 'vscode' : resolve.call(this, request, parent, ...rest);
};
require.cache.vscode = { id: 'vscode', filename: 'vscode', loaded: true, exports: editor };

function sent() {
  const text = fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
  return new Set([...text.matchAll(/"method"\s*:\s*"([^"]+)"/g)].map((m) => m[1]));
}
const waitFor = async (ok, ms) => {
  for (let t = 0; t < ms && !ok(); t += 20) await new Promise((r) => setTimeout(r, 20));
  return ok();
};

async function main() {
  const extension = require(bundle);
  const context = { subscriptions: [], extensionPath: path.join(dir, 'extension') };

  // Started: the handshake reaches the server and is answered.
  settings = { 'tamsel.server.path': wrapper };
  await extension.activate(context);
  check(await waitFor(() => sent().has('initialized'), 10000),
    `the client did not finish the handshake with tamsel lsp (sent: ${[...sent()].join(', ') || 'nothing'})`);
  check(sent().has('initialize'), 'the client sent no initialize');
  check(errors.length === 0, `errors shown while the server runs: ${errors.join(' | ')}`);
  check(context.subscriptions.length > 0, 'activate registered nothing (the restart command, the settings watch)');
  await extension.deactivate();
  check(await waitFor(() => sent().has('exit'), 5000), `deactivate did not stop the server (sent: ${[...sent()].join(', ')})`);
  check(sent().has('shutdown'), 'the client sent no shutdown before exit');

  // A server that cannot be started: one error message that names it.
  settings = { 'tamsel.server.path': path.join(dir, 'no-such-tamsel') };
  errors.length = 0;
  await extension.activate({ subscriptions: [] });
  await waitFor(() => errors.length > 0, 5000);
  check(errors.length === 1 && errors[0].includes('no-such-tamsel lsp') && errors[0].includes('did not start'),
    `a missing server was reported as ${JSON.stringify(errors)}`);
  await extension.deactivate();

  // Switched off: no server at all.
  settings = { 'tamsel.server.enabled': false, 'tamsel.server.path': wrapper };
  fs.rmSync(log, { force: true });
  await extension.activate({ subscriptions: [] });
  await new Promise((r) => setTimeout(r, 300));
  check(!fs.existsSync(log), 'a server was started with tamsel.server.enabled off');
  await extension.deactivate();
}

main().then(() => {
  if (tally.failures) {
    console.error(`${tally.failures} failure(s)`);
    process.exit(1);
  }
  console.error('client: the bundled client starts and stops tamsel lsp');
  process.exit(0);
}, (e) => {
  console.error(`FAIL ${e && e.message ? e.message : e}`);
  process.exit(1);
});
