// How long tamsel lsp takes from a change of a large script to its
// diagnostics, through the protocol library of the editors (the packages of
// tests/lsp, installed by `scripts/deps.sh lsp`):
//
//     TAMSEL=build/default/bin/tamsel taskset -c 3 node bench/lsp_latency.js [MIB] [CHANGES] [PLACE]
//
// A script of MIB MiB (10 by default) of definitions and keyword lines, a
// few of them with mistakes, is opened; then each of CHANGES (30) edits
// types one character into a line, or takes it out again, and waits for the
// diagnostics of that version.  PLACE says where: middle (the default), start
// (near the first keyword lines), end (the last line), each typing into the
// quoted text of a keyword line; finding, which types into the keyword word
// of the second keyword line, so that a finding comes and goes behind the
// first one's use of a name never defined (held back to the end, with every
// finding behind it); or define, which puts the line `undefine "<N7>"` in
// front of the keyword lines and takes it out again, so that every later use
// of "<N7>" changes.  The last two must walk to the end: the worst case.  Beside each change the same
// script is checked by `tamsel check --json` as a process, so the figures
// show what the server adds to the check.  Prints the median, the least and
// the most of each, and the median of the per-pair ratio.
//
//     node bench/lsp_latency.js --write-script FILE [MIB]
// writes the script alone (bench/cli_figures.sh formats it).
'use strict';
process.env.TAMSEL_SOURCE = process.env.TAMSEL_SOURCE || require('path').join(__dirname, '..');
const cp = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const writeTo = process.argv[2] === '--write-script' ? process.argv[3] : null;
const args = process.argv.slice(writeTo ? 4 : 2);
const mib = Number(args[0] || 10);
const changes = Number(args[1] || 30);
const place = args[2] || 'middle';
if (!['middle', 'start', 'end', 'finding', 'define'].includes(place)) throw new Error(`no such place: ${place}`);

function script() {
  const lines = ['define "<CR>" | #0D'];
  for (let i = 0; i < 2000; ++i) lines.push(`define "<N${i}>" | "val${i}"`);
  const kw = ['devok', 'deverror', 'settimeout', 'initdev', 'profw', 'profr', 'setnr'];
  let size = lines.join('\n').length;
  for (let i = 0; size < mib * 1024 * 1024; ++i) {
    const l = i % 20000 === 0 ? 'devok "<CRL>"'
                              : `${kw[i % 7]} "AT<N${i % 2000}>+X%nn%<CR>" "more text here <N${(i * 7) % 2000}>"`;
    lines.push(l);
    size += l.length + 1;
  }
  return lines.join('\n') + '\n';
}

const median = (v) => { const s = [...v].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const summary = (v) => `median ${median(v).toFixed(1)} ms, least ${Math.min(...v).toFixed(1)}, most ${Math.max(...v).toFixed(1)}`;

(async () => {
  if (writeTo) {
    fs.writeFileSync(writeTo, script());
    return;
  }
  const {start} = require('../tests/lsp/client');
  let text = script();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tamsel-lsp-bench-'));
  const file = path.join(dir, 'big.tsl');
  const s = start();
  await s.initialize();
  const uri = 'file:///bench/big.tsl';
  let t0 = process.hrtime.bigint();
  const first = await s.open(uri, text);
  const open = Number(process.hrtime.bigint() - t0) / 1e6;
  const count = text.split('\n').length;
  // (start: the first keyword line whose eighth column lies in its quoted text.)
  const line = {start: 2005, end: count - 2, finding: 2002, define: 2001}[place] ?? count >> 1;
  const lsp = [], check = [], ratio = [];
  for (let i = 0; i < changes; ++i) {
    const typing = i % 2 === 0;
    const range = place === 'define'
                      ? {start: {line, character: 0}, end: {line: typing ? line : line + 1, character: 0}}
                      : {start: {line, character: 7}, end: {line, character: typing ? 7 : 8}};
    const inserted = place === 'define' ? 'undefine "<N7>"\n' : 'Z';
    t0 = process.hrtime.bigint();
    const d = await s.change(uri, i + 2, [{range, text: typing ? inserted : ''}]);
    const a = Number(process.hrtime.bigint() - t0) / 1e6;
    if (d.version !== i + 2) throw new Error('diagnostics of another version');
    fs.writeFileSync(file, text);  // the text before the change: the same size
    t0 = process.hrtime.bigint();
    cp.spawnSync(process.env.TAMSEL, ['check', '--json', file], {stdio: 'ignore'});
    const b = Number(process.hrtime.bigint() - t0) / 1e6;
    lsp.push(a);
    check.push(b);
    ratio.push(a / b);
  }
  await s.stop();
  fs.rmSync(dir, {recursive: true});
  console.log(`script: ${(text.length / 1048576).toFixed(1)} MiB, ${text.split('\n').length} lines, ` +
              `${first.diagnostics.length} findings; changes at ${place} (line ${line + 1})`);
  console.log(`open to diagnostics: ${open.toFixed(1)} ms`);
  console.log(`change to diagnostics (tamsel lsp): ${summary(lsp)}`);
  console.log(`tamsel check --json as a process:   ${summary(check)}`);
  console.log(`per-pair ratio lsp/check: median ${median(ratio).toFixed(2)}, ` +
              `least ${Math.min(...ratio).toFixed(2)}, most ${Math.max(...ratio).toFixed(2)}`);
})().catch((e) => { console.error(e); process.exit(1); });
