// A client of `tamsel lsp` for the tests: the server started as a child
// process, spoken to through the protocol library of the editors.
'use strict';
const cp = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
let proto;
try {
  proto = require('vscode-languageserver-protocol/node');
} catch (e) {
  throw new Error('the packages of tests/lsp are not installed: run scripts/deps.sh lsp (' + e.message + ')');
}

const TAMSEL = process.env.TAMSEL;
const SOURCE = process.env.TAMSEL_SOURCE;
if (!TAMSEL || !SOURCE) throw new Error('TAMSEL (the program) and TAMSEL_SOURCE (the source tree) must be set');

// The server and a connection to it; diagnostics gathered by document.
function start(args = []) {
  const child = cp.spawn(TAMSEL, ['lsp', ...args], {stdio: ['pipe', 'pipe', 'pipe']});
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({code, signal})));
  const conn = proto.createProtocolConnection(new proto.StreamMessageReader(child.stdout),
                                              new proto.StreamMessageWriter(child.stdin));
  const waiting = new Map();  // uri -> resolvers of the next diagnostics
  conn.onNotification(proto.PublishDiagnosticsNotification.type, (p) => {
    const list = waiting.get(p.uri) || [];
    waiting.delete(p.uri);
    for (const resolve of list) resolve(p);
  });
  conn.listen();
  return {
    child, conn, exited, stderr: () => stderr,
    // The next diagnostics published for `uri`.
    diagnostics(uri) {
      return new Promise((resolve) => {
        if (!waiting.has(uri)) waiting.set(uri, []);
        waiting.get(uri).push(resolve);
      });
    },
    async initialize() {
      const r = await conn.sendRequest(proto.InitializeRequest.type,
                                       {processId: process.pid, rootUri: null, capabilities: {}});
      conn.sendNotification(proto.InitializedNotification.type, {});
      return r;
    },
    // Opens `text` as `uri` and waits for its diagnostics.
    async open(uri, text, version = 1) {
      const d = this.diagnostics(uri);
      conn.sendNotification(proto.DidOpenTextDocumentNotification.type,
                            {textDocument: {uri, languageId: 'tamsel', version, text}});
      return d;
    },
    async change(uri, version, contentChanges) {
      const d = this.diagnostics(uri);
      conn.sendNotification(proto.DidChangeTextDocumentNotification.type,
                            {textDocument: {uri, version}, contentChanges});
      return d;
    },
    async stop() {
      await conn.sendRequest(proto.ShutdownRequest.type);
      conn.sendNotification(proto.ExitNotification.type);
      const e = await exited;
      conn.dispose();
      return e;
    },
  };
}

// What `tamsel check --json` reports for the script `bytes` (a Buffer).
function checkJson(bytes, args = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tamsel-lsp-'));
  const file = path.join(dir, 'script.tsl');
  fs.writeFileSync(file, bytes);
  const r = cp.spawnSync(TAMSEL, ['check', '--json', ...args, file], {encoding: 'latin1'});
  fs.rmSync(dir, {recursive: true});
  if (r.status !== 0 && r.status !== 1) throw new Error('tamsel check failed: ' + r.stderr);
  return JSON.parse(r.stdout).diagnostics;
}

// The output of a tamsel subcommand on the script `bytes`, as text.
function run(args, bytes) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tamsel-lsp-'));
  const file = path.join(dir, 'script.tsl');
  fs.writeFileSync(file, bytes);
  const r = cp.spawnSync(TAMSEL, [...args, file], {encoding: 'latin1'});
  fs.rmSync(dir, {recursive: true});
  return r.stdout;
}

// The findings of the command as the server is to publish them, for a
// script whose every byte is one character (ISO 8859-1).
// The checker's notes, which follow the finding they belong to, are its
// related locations.
function expected(bytes, args = []) {
  const out = [];
  const at = (d) => ({line: Math.max(0, d.line - 1), character: Math.max(0, d.column - 1)});
  for (const d of checkJson(bytes, args)) {
    if (d.severity === 'note' && out.length) {
      out[out.length - 1].related.push({...at(d), message: d.message});
      continue;
    }
    out.push({...at(d), severity: {error: 1, warning: 2, note: 3}[d.severity], code: d.code, message: d.message,
              related: []});
  }
  return out;
}

function published(diagnostics) {
  return diagnostics.map((d) => ({
    line: d.range.start.line, character: d.range.start.character, severity: d.severity,
    code: d.code, message: d.message,
    related: (d.relatedInformation || []).map((r) => ({
      line: r.location.range.start.line, character: r.location.range.start.character, message: r.message,
    })),
  }));
}

module.exports = {start, checkJson, run, expected, published, proto, SOURCE, TAMSEL};
