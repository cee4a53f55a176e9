'use strict';
// How the extension starts the language server: the tamsel command with the
// subcommand lsp, speaking the protocol over its standard input and output.
// Kept apart from extension.js, which needs the editor, so that it can be
// tested under plain Node.

const path = require('path');
const os = require('os');

// settings: {path, extraArgs} as read from the tamsel.server.* settings.
// workspaceFolder: the folder of the first workspace, or undefined.
// Returns {command, args}. The path "tamsel" (the default) or any other bare
// name is looked up on PATH when started; "~/" stands for the home folder; a
// relative path with a folder in it, such as build/default/bin/tamsel, is
// taken from the workspace folder (from the current folder without one).
function serverCommand(settings, workspaceFolder) {
  let command = (settings && typeof settings.path === 'string' && settings.path.trim()) || 'tamsel';
  if (command === '~' || command.startsWith('~/')) {
    command = path.join(os.homedir(), command.slice(1));
  } else if (!path.isAbsolute(command) && /[\\/]/.test(command)) {
    command = path.resolve(workspaceFolder || process.cwd(), command);
  }
  const extra = settings && Array.isArray(settings.extraArgs) ? settings.extraArgs.map(String) : [];
  return { command, args: ['lsp', ...extra] };
}

module.exports = { serverCommand };
