// The language server's formatting and range formatting through the protocol
// library of the editors: the edits, applied as an editor applies them, give
// what `tamsel fmt` writes; each edit is as small as its change; a range
// changes only its own lines.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const {start, run, SOURCE} = require('./client');

// The edits applied to `text` as the protocol has it: positions in UTF-16
// units of lines ended by LF, the edits of one answer against the text as it
// was (applied from the last).
function apply(text, edits) {
  const starts = [0];
  for (let i = 0; i < text.length; ++i) if (text[i] === '\n') starts.push(i + 1);
  const offset = (p) => {
    if (p.line >= starts.length) return text.length;
    const end = p.line + 1 < starts.length ? starts[p.line + 1] - 1 : text.length;
    return Math.min(starts[p.line] + p.character, end);
  };
  const sorted = [...edits].sort((a, b) => offset(b.range.start) - offset(a.range.start));
  for (const e of sorted) text = text.slice(0, offset(e.range.start)) + e.newText + text.slice(offset(e.range.end));
  return text;
}

// Runs `body` with a started, initialized server, which is stopped after it
// (killed, when the body failed), so that a failing case fails, not hangs.
async function withServer(body, args = []) {
  const s = start(args);
  try {
    const init = await s.initialize();
    await body(s, init);
    await s.stop();
  } finally {
    if (s.child.exitCode === null && s.child.signalCode === null) s.child.kill();
  }
}

const format = (s, uri, options = {tabSize: 8, insertSpaces: true}) =>
  s.conn.sendRequest('textDocument/formatting', {textDocument: {uri}, options});
const formatRange = (s, uri, range) =>
  s.conn.sendRequest('textDocument/rangeFormatting', {textDocument: {uri}, range, options: {tabSize: 8, insertSpaces: true}});

const messy = [
  'DEFINE "<CR>"|#0D',
  'define   "<LONGER>"   |  "x"   ; the remark stays in its column',
  'devok    "OK<CR>"   ',
  '',
  '',
  '',
  'initdev {',
  '        "AT&F"',
  '    {',
  '"nested"',
  '    }',
  '}   "end"',
  '  devok "indented: left as written"  ',
  'define "<I>" |{',
  '',
].join('\n');

test('formatting: the edits give what tamsel fmt writes', () => withServer(async (s, init) => {
  assert.equal(init.capabilities.documentFormattingProvider, true);
  assert.equal(init.capabilities.documentRangeFormattingProvider, true);
  const scripts = [
    ['messy.tsl', messy],
    ['mistakes.tsl', fs.readFileSync(path.join(SOURCE, 'tests/golden/mistakes.tsl')).toString('latin1')],
    ['faults.tsl', fs.readFileSync(path.join(SOURCE, 'tests/golden/faults.tsl')).toString('latin1')],
    ['dl8_modem.tsl', fs.readFileSync(path.join(SOURCE, 'examples/dl8_modem.tsl')).toString('latin1')],
    ['crlf.tsl', 'DEVOK   "a"\r\n\r\n\r\nsetnr  "b"  \r\n'],
  ];
  for (const [name, text] of scripts) {
    const uri = 'file:///scripts/' + name;
    await s.open(uri, text);
    const edits = await format(s, uri);
    const want = run(['fmt'], Buffer.from(text, 'latin1'));
    assert.equal(apply(text, edits), want, name);
    // Each edit puts in blanks or a word in small letters, or takes out
    // whole lines: never a rewrite of the rest of a line.
    for (const e of edits) {
      assert.match(e.newText, /^[ a-z]*$/, name + ': ' + JSON.stringify(e));
      if (e.range.start.line !== e.range.end.line) assert.equal(e.newText, '', name);
    }
    // Formatted, the document needs no edit.
    await s.change(uri, 2, [{text: want}]);
    assert.deepEqual(await format(s, uri), [], name + ' formatted');
  }
}));

test('formatting: edits as small as the change', () => withServer(async (s) => {
  const uri = 'file:///scripts/small.tsl';
  await s.open(uri, 'DEVOK    "OK"\ndevok "a"\n\n\n\ndevok "b"\n');
  assert.deepEqual(await format(s, uri), [
    {range: {start: {line: 0, character: 0}, end: {line: 0, character: 5}}, newText: 'devok'},
    {range: {start: {line: 0, character: 6}, end: {line: 0, character: 9}}, newText: ''},
    {range: {start: {line: 3, character: 0}, end: {line: 5, character: 0}}, newText: ''},
  ]);
}));

test('range formatting: the lines of the range alone', () => withServer(async (s) => {
  const uri = 'file:///scripts/range.tsl';
  const text = 'devok    "a"\ndevok    "b"\ndevok    "c"\ndevok    "d"\n';
  await s.open(uri, text);
  // Lines 1 and 2, the range ending at the start of line 3.
  const edits = await formatRange(s, uri, {start: {line: 1, character: 4}, end: {line: 3, character: 0}});
  assert.equal(apply(text, edits), 'devok    "a"\ndevok "b"\ndevok "c"\ndevok    "d"\n');
  // A range over a run of definitions gets their alignment too.
  const defs = 'define "a"|"1"\ndefine "bbb"|"2"\ndevok    "x"\n';
  await s.change(uri, 2, [{text: defs}]);
  const d = await formatRange(s, uri, {start: {line: 0, character: 0}, end: {line: 1, character: 3}});
  assert.equal(apply(defs, d), 'define "a"   | "1"\ndefine "bbb" | "2"\ndevok    "x"\n');
}));

test('formatting: columns in UTF-16 units of a document beyond ISO 8859-1', () => withServer(async (s) => {
  const uri = 'file:///scripts/wide.tsl';
  // "€" stands for its UTF-8 bytes in the script, one column of the protocol;
  // "😀" for four bytes and two columns.
  const text = 'define "é€"|"x"\ndefine "a" | "😀"    \n';
  await s.open(uri, text);
  assert.equal(apply(text, await format(s, uri)), 'define "é€" | "x"\ndefine "a"  | "😀"\n');
}));

test('formatting with the server\'s --system: a definition of a host name stays as written', () => withServer(async (s) => {
  const uri = 'file:///scripts/host.tsl';
  const text = 'define  "<HOST>"  |  "x"\ndevok   "<HOST>"\n';
  await s.open(uri, text);
  assert.equal(apply(text, await format(s, uri)), 'define  "<HOST>"  |  "x"\ndevok "<HOST>"\n');
}, ['--system', '<HOST>']));
