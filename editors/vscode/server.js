'use strict';
// How the extension starts the language server: the tamsel command with the
// subcommand lsp, speaking the protocol over its standard input and output.
// Kept apart from extension.js, which needs the editor, so that it can be
// tested under plain Node.

const fs = require('fs');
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

// The file the command would run: an absolute path as it stands, a bare
// name looked up in the folders of PATH; on Windows a name without an ending
// also with each ending of PATHEXT.  A file counts when it is a regular file
// that may be executed (on Windows: that exists).  Undefined when there is
// none: the extension then says so once, instead of leaving it to the client
// library, whose own message on a failed start names no setting.
function findExecutable(command, env = process.env, platform = process.platform) {
  const windows = platform === 'win32';
  const endings = windows ? (env.PATHEXT || '.COM;.EXE;.BAT;.CMD').split(';').filter(Boolean) : [];
  const forms = (file) => (windows && !path.extname(file) ? [file, ...endings.map((e) => file + e)] : [file]);
  const runnable = (file) => {
    try {
      if (!fs.statSync(file).isFile()) return false;
      if (!windows) fs.accessSync(file, fs.constants.X_OK);
      return true;
    } catch (e) {
      return false;
    }
  };
  if (path.isAbsolute(command)) return forms(command).find(runnable);
  for (const folder of (env.PATH || '').split(path.delimiter)) {
    if (!folder) continue;
    const found = forms(path.join(folder, command)).find(runnable);
    if (found) return found;
  }
  return undefined;
}

module.exports = { serverCommand, findExecutable };
