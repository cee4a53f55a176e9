'use strict';
// What the checks of the packaged extension share (vsix_test.js,
// client_test.js): their arguments, a tally of failed checks, and the
// package unpacked into a folder that goes when the process ends.

const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

// The command line's arguments, all required: NAMES in the usage line.
function args(script, names) {
  const given = process.argv.slice(2, 2 + names.length);
  if (given.length < names.length || given.some((a) => !a)) {
    console.error(`usage: node ${script} ${names.join(' ')}`);
    process.exit(2);
  }
  return given;
}

const tally = { failures: 0 };
function check(ok, message) {
  if (!ok) {
    tally.failures += 1;
    console.error(`FAIL ${message}`);
  }
}

// The .vsix unpacked into a new folder (python3's zipfile, as Debian has it).
function unpack(vsix, prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  execFileSync('python3', ['-m', 'zipfile', '-e', vsix, dir]);
  return dir;
}

module.exports = { args, check, tally, unpack };
