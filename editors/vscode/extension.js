'use strict';
// The Tamsel extension: the grammar and language configuration are declared
// in package.json; this starts the language server, `tamsel lsp`, for the
// scripts (language id tsl) and restarts it when its settings change.

const path = require('path');
const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');
const { serverCommand, findExecutable } = require('./server');

let client;

function settings() {
  const config = vscode.workspace.getConfiguration('tamsel');
  return {
    enabled: config.get('server.enabled', true),
    path: config.get('server.path', 'tamsel'),
    extraArgs: config.get('server.extraArgs', []),
  };
}

async function start() {
  const s = settings();
  if (!s.enabled) return;
  const folders = vscode.workspace.workspaceFolders;
  const { command, args } = serverCommand(s, folders && folders.length ? folders[0].uri.fsPath : undefined);
  const advice = 'Set tamsel.server.path to the tamsel command, or turn tamsel.server.enabled off.';
  // A command that is not there is the usual failure: told here, once (the
  // client library would add a message of its own).
  if (!findExecutable(command)) {
    vscode.window.showErrorMessage(`Tamsel: the language server "${command} lsp" did not start: ` +
      `no program ${command} ${path.isAbsolute(command) ? 'there' : 'on PATH'}. ${advice}`);
    return;
  }
  const executable = { command, args, transport: TransportKind.stdio };
  const clientOptions = {
    documentSelector: [{ language: 'tsl' }],
    synchronize: { configurationSection: 'tamsel' },
  };
  // The id 'tamsel' makes the client read tamsel.trace.server.
  client = new LanguageClient('tamsel', 'Tamsel language server', { run: executable, debug: executable }, clientOptions);
  try {
    await client.start();
  } catch (e) {
    const message = e && e.message ? e.message : String(e);
    vscode.window.showErrorMessage(`Tamsel: the language server "${command} lsp" did not start (${message}). ${advice}`);
    client = undefined;
  }
}

async function stop() {
  if (!client) return;
  const running = client;
  client = undefined;
  try {
    await running.stop();
  } catch (e) {
    // A server that is already gone has nothing left to stop.
  }
}

async function restart() {
  await stop();
  await start();
}

async function activate(context) {
  context.subscriptions.push(
    vscode.commands.registerCommand('tamsel.restartServer', restart),
    vscode.workspace.onDidChangeConfiguration((event) => {
      if (event.affectsConfiguration('tamsel.server')) restart();
    }),
    { dispose: () => { stop(); } });
  await start();
}

function deactivate() {
  return stop();
}

// serverCommand and findExecutable too, for the tests of the bundled script.
module.exports = { activate, deactivate, serverCommand, findExecutable };
