// tamsel lsp through the protocol library of the editors: the findings of
// `tamsel check --json`, before and after changes, and what the walk tells.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const {start, run, checkJson, expected, published, SOURCE} = require('./client');

const mistakes = fs.readFileSync(path.join(SOURCE, 'tests/golden/mistakes.tsl'));
const URI = 'file:///scripts/mistakes.tsl';

// Semantic tokens, decoded from the protocol's relative form to
// [line, character, length, type, modifiers] with the server's legend.
async function tokens(s, uri, legend) {
  const {data} = await s.conn.sendRequest('textDocument/semanticTokens/full', {textDocument: {uri}});
  const out = [];
  for (let i = 0, line = 0, ch = 0; i < data.length; i += 5) {
    line += data[i];
    ch = data[i] === 0 ? ch + data[i + 1] : data[i + 1];
    out.push([line, ch, data[i + 2], legend.tokenTypes[data[i + 3]], data[i + 4] ? 'declaration' : '']);
  }
  return out;
}
// The document as an editor that reads the script as ISO 8859-1 holds it.
const text = mistakes.toString('latin1');

test('the golden mistakes script, changed, hovered and walked', async (t) => {
  const s = start();
  const init = await s.initialize();
  const caps = init.capabilities;
  assert.equal(caps.textDocumentSync.change, 2);  // incremental
  for (const c of ['hoverProvider', 'definitionProvider', 'referencesProvider', 'documentSymbolProvider'])
    assert.equal(caps[c], true, c);
  assert.equal(caps.positionEncoding, 'utf-16');

  await t.test('open: exactly the findings of tamsel check --json', async () => {
    const d = await s.open(URI, text);
    assert.ok(d.diagnostics.length >= 10);
    assert.deepEqual(published(d.diagnostics), expected(mistakes));
    for (const x of d.diagnostics) assert.equal(x.source, 'tamsel');
    // Where the checker knows the end of the text, the range ends there.
    checkJson(mistakes).forEach((c, i) => {
      if (c.end_column) assert.equal(d.diagnostics[i].range.end.character, c.end_column - 1, c.code);
      else assert.ok(d.diagnostics[i].range.end.character >= d.diagnostics[i].range.start.character);
    });
  });

  await t.test('code actions: each replacement the checker suggests, each "did you mean", and no other', async () => {
    let offered = 0;
    for (const c of checkJson(mistakes)) {
      const at = {line: c.line - 1, character: c.column - 1};
      const actions = await s.conn.sendRequest('textDocument/codeAction',
                                               {textDocument: {uri: URI}, range: {start: at, end: at}, context: {diagnostics: []}});
      const mine = actions.filter((a) => a.diagnostics.length === 1 && a.diagnostics[0].message === c.message);
      // The name the message quotes first, and the one it suggests.
      const named = /^"([^"\\]*)"/.exec(c.message);
      const hint = /did you mean "([^"\\]*)"\?$/.exec(c.message);
      let want = [];
      if (c.replacement !== undefined) {
        want = [{title: `Replace with ${JSON.stringify(c.replacement)}`, range: {start: at, end: {line: at.line, character: (c.end_column || c.column) - 1}},
                 newText: c.replacement}];
      } else if (hint && named) {
        want = [{title: `Replace with "${hint[1]}"`, newText: hint[1],
                 range: {start: at, end: {line: at.line, character: at.character + named[1].length}}}];
      }
      assert.deepEqual(mine.map((a) => ({title: a.title, ...a.edit.changes[URI][0]})),
                       want.map((w) => ({title: w.title, range: w.range, newText: w.newText})), c.code);
      for (const a of mine) assert.equal(a.kind, 'quickfix');
      offered += mine.length;
    }
    assert.equal(offered, 2, 'the two "did you mean" findings of the script');
  });

  let now = text;
  const lines = () => now.split('\n');
  const edit = (line, from, to, insert) => {
    const l = lines();
    l[line] = l[line].slice(0, from) + insert + l[line].slice(to);
    now = l.join('\n');
  };

  await t.test('an incremental change: the undefined name mended, its finding gone', async () => {
    const line = lines().findIndex((l) => l.includes('<CRL>'));
    const at = lines()[line].indexOf('<CRL>');
    const range = {start: {line, character: at + 3}, end: {line, character: at + 4}};
    const d = await s.change(URI, 2, [{range, text: ''}]);
    edit(line, at + 3, at + 4, '');
    const want = expected(Buffer.from(now, 'latin1'));
    assert.deepEqual(published(d.diagnostics), want);
    assert.ok(!want.some((x) => x.code === 'undefined-macro'));
    assert.equal(d.version, 2);
  });

  await t.test('several incremental changes in one message, and a new finding', async () => {
    // A line put in front of everything else after the byte-order mark line,
    // then a bad character code typed into it.
    const d = await s.change(URI, 3, [
      {range: {start: {line: 1, character: 0}, end: {line: 1, character: 0}}, text: 'initdev "A" #Q1\n'},
      {range: {start: {line: 1, character: 13}, end: {line: 1, character: 15}}, text: 'G7'},
    ]);
    const l = lines();
    l.splice(1, 0, 'initdev "A" #G7');
    now = l.join('\n');
    assert.deepEqual(published(d.diagnostics), expected(Buffer.from(now, 'latin1')));
    assert.ok(d.diagnostics.some((x) => x.code === 'bad-char-code' && x.range.start.line === 1));
  });

  await t.test('on save the script is checked again', async () => {
    const d = s.diagnostics(URI);
    s.conn.sendNotification('textDocument/didSave', {textDocument: {uri: URI}});
    assert.deepEqual(published((await d).diagnostics), expected(Buffer.from(now, 'latin1')));
  });

  await t.test('a burst of changes: the findings of the last version', async () => {
    // Twenty changes sent at once, each typing one character into line 7;
    // publications may be fewer (coalesced), the last is of the last version.
    const line = 7;
    const seen = [];
    const last = new Promise((resolve) => {
      const wait = () => s.diagnostics(URI).then((p) => { seen.push(p.version); if (p.version === 2020) resolve(p); else wait(); });
      wait();
    });
    for (let i = 0; i < 20; ++i)
      s.conn.sendNotification('textDocument/didChange', {textDocument: {uri: URI, version: 2001 + i},
        contentChanges: [{range: {start: {line, character: 0}, end: {line, character: 0}}, text: 'x'}]});
    edit(line, 0, 0, 'x'.repeat(20));
    const p = await last;
    assert.deepEqual(published(p.diagnostics), expected(Buffer.from(now, 'latin1')));
    assert.ok(seen.every((v, i) => i === 0 || v > seen[i - 1]), 'versions in order: ' + seen);
    // And back, for the tests below.
    const back = await s.change(URI, 2021, [{range: {start: {line, character: 0}, end: {line, character: 20}}, text: ''}]);
    edit(line, 0, 20, '');
    assert.deepEqual(published(back.diagnostics), expected(Buffer.from(now, 'latin1')));
  });

  await t.test('a full change', async () => {
    now = 'define "<CR>" | #0D\ndevok "OK<CR>"\n';
    const d = await s.change(URI, 4, [{text: now}]);
    assert.deepEqual(d.diagnostics, []);
    now = text;
    const back = await s.change(URI, 5, [{text: now}]);
    assert.deepEqual(published(back.diagnostics), expected(mistakes));
  });

  const at = (needle, n = 0, shift = 0) => {
    const l = lines();
    for (let i = 0, seen = 0; i < l.length; ++i) {
      const c = l[i].indexOf(needle);
      if (c >= 0 && seen++ === n) return {line: i, character: c + shift};
    }
    throw new Error('not in the script: ' + needle);
  };
  const td = {uri: URI};

  await t.test('hover on a macro name: its value as tamsel macros prints it, its line and table', async () => {
    const h = await s.conn.sendRequest('textDocument/hover', {textDocument: td, position: at('"<CR>" "<LF>"', 0, 2)});
    // (tamsel macros stops at the script's first failing statement: its clean head.)
    const head = Buffer.from(lines().slice(0, 7).join('\n') + '\n', 'latin1');
    const macros = run(['macros'], head).split('\n').find((l) => l.includes('"<CR>"'));
    // table    line name value
    const [, table, line, value] = macros.match(/^(\w+)\s+(\d+) "<CR>" (".*")$/);
    assert.match(h.contents.value, new RegExp(`^"<CR>" = ${value.replace(/\\/g, '\\\\')}\n`));
    assert.ok(h.contents.value.includes(`held in the ${table} table, defined at line ${line}`), h.contents.value);
    assert.deepEqual(h.range, {start: at('"<CR>" "<LF>"', 0, 1), end: at('"<CR>" "<LF>"', 0, 5)});
  });

  await t.test('hover on a keyword: its number and the command of its line as tamsel prints it', async () => {
    const pos = at('devok "OK"', 0, 2);
    const h = await s.conn.sendRequest('textDocument/hover', {textDocument: td, position: pos});
    const listing = run([], mistakes).split('\n').find((l) => l.startsWith(String(pos.line + 1).padStart(5) + ' '));
    const [, number, word, command] = listing.match(/^\s*\d+\s+(\d+) (\w+)\s+(".*")$/);
    assert.equal(h.contents.value.split('\n')[0], `${word}: keyword ${number}`);
    assert.ok(h.contents.value.includes(`command ${command}`), h.contents.value);
  });

  await t.test('definition and references of a name', async () => {
    const use = at('"<CR>" "<LF>"', 0, 3);
    const def = await s.conn.sendRequest('textDocument/definition', {textDocument: td, position: use});
    const where = at('define "<CR>"', 0, 8);
    assert.deepEqual(def, {uri: URI, range: {start: where, end: {line: where.line, character: where.character + 4}}});
    const refs = await s.conn.sendRequest('textDocument/references',
                                          {textDocument: td, position: where, context: {includeDeclaration: true}});
    assert.deepEqual(refs.map((r) => r.range.start), [where, at('"<CR>" "<LF>"', 0, 1)]);
    const without = await s.conn.sendRequest('textDocument/references',
                                             {textDocument: td, position: use, context: {includeDeclaration: false}});
    assert.deepEqual(without.map((r) => r.range.start), [at('"<CR>" "<LF>"', 0, 1)]);
  });

  await t.test('symbols: each definition and keyword statement', async () => {
    const syms = await s.conn.sendRequest('textDocument/documentSymbol', {textDocument: td});
    // The listing of tamsel, up to the statement that fails (line 10), then
    // the keyword lines the walk goes on to.
    const listing = run([], mistakes).split('\n').slice(1).filter((l) => l.trim())
      .map((l) => { const m = l.match(/^\s*(\d+)\s+\d+ (\w+)/); return [Number(m[1]), m[2]]; });
    const keywords = syms.filter((x) => x.kind === 12).map((x) => [x.range.start.line + 1, x.name]);
    assert.ok(listing.length >= 3);
    assert.deepEqual(keywords, [...listing, [10, 'profw'], [11, 'setnr'], [12, 'profr'], [13, 'initansw'],
                                [18, 'messigon'], [19, 'profinfo']]);
    const names = syms.filter((x) => x.kind === 14).map((x) => [x.name, x.range.start.line]);
    assert.deepEqual(names, [['"<CR>"', 1], ['"<LF>"', 3], ['"<AT>"', 4]]);
  });

  await t.test('completion: words at a line\'s start, names inside texts, each replacing what was typed', async () => {
    const complete = async (line, character) => (await s.conn.sendRequest('textDocument/completion',
        {textDocument: td, position: {line, character}})).items;
    const edit = (line, from, to, newText) => ({range: {start: {line, character: from}, end: {line, character: to}}, newText});
    const words = await complete(2, 0);
    for (const w of ['firstinit', 'devok', 'setnr', 'define', 'undefine']) assert.ok(words.some((i) => i.label === w), w);
    assert.equal(words.length, 15 + 2);
    for (const i of words) assert.deepEqual(i.textEdit, edit(2, 0, 0, i.label));
    // A word begun: only the words it begins, replacing it.
    const set = at('setimeout', 0, 3);  // "set" typed
    const begun = await complete(set.line, set.character);
    const sets = words.map((i) => i.label).filter((w) => w.startsWith('set')).sort();
    assert.ok(sets.includes('setnr') && sets.includes('settimeout'));
    assert.deepEqual(begun.map((i) => i.label).sort(), sets);
    for (const i of begun) assert.deepEqual(i.textEdit, edit(set.line, 0, 3, i.label));
    // Behind the word, outside a text: nothing.
    assert.deepEqual(await complete(4, 7), []);
    // Just inside the quote of "OK": the names standing there and the placeholders.
    const names = await complete(5, 7);
    assert.deepEqual(names.map((i) => i.label).sort(),
                     ['%@b1,b2,b3,b4,b5,b6,b7,b8%', '%@p1,p2,p3,p4,p5,p6,p7,p8%', '%nn%', '<AT>', '<CR>', '<LF>']);
    for (const i of names) assert.deepEqual(i.textEdit, edit(5, 7, 7, i.label));
    assert.equal(names.find((i) => i.label === '<CR>').detail, '"\\r"');
    // "<C" typed in "<CRL>": "<CR>" in its place.
    const crl = at('<CRL>', 0, 2);
    const typed = await complete(crl.line, crl.character);
    assert.deepEqual(typed.map((i) => [i.label, i.textEdit]),
                     [['<CR>', edit(crl.line, crl.character - 2, crl.character, '<CR>')]]);
  });

  const e = await s.stop();
  assert.deepEqual(e, {code: 0, signal: null});
});

test('a name defined, used, undefined, and a placeholder', async () => {
  const s = start();
  const legend = (await s.initialize()).capabilities.semanticTokensProvider.legend;
  const init = await s.conn.sendRequest('initialize', {processId: null, rootUri: null, capabilities: {}}).catch(() => null);
  assert.equal(init, null, 'initialize twice is refused');
  const uri = 'file:///scripts/undefine.tsl';
  const script = 'define "<X>" | "ab"\nprofr "<X>%nn%"\nundefine "<X>"\ndevok "<X>"\n';
  const d = await s.open(uri, script);
  assert.deepEqual(published(d.diagnostics), expected(Buffer.from(script, 'latin1')));
  const td = {uri};
  const refs = await s.conn.sendRequest('textDocument/references',
                                        {textDocument: td, position: {line: 1, character: 8}, context: {includeDeclaration: true}});
  // The define, the use, the undefine; not the text on line 4, which no longer names it.
  assert.deepEqual(refs.map((r) => [r.range.start.line, r.range.start.character]), [[0, 8], [1, 7], [2, 10]]);
  assert.equal(await s.conn.sendRequest('textDocument/definition', {textDocument: td, position: {line: 3, character: 8}}), null);
  const h = await s.conn.sendRequest('textDocument/hover', {textDocument: td, position: {line: 2, character: 11}});
  assert.match(h.contents.value, /removed at line 3/);
  const p = await s.conn.sendRequest('textDocument/hover', {textDocument: td, position: {line: 1, character: 12}});
  assert.match(p.contents.value, /^"%nn%": the number placeholder \(kind 0\)/);
  assert.deepEqual(p.range, {start: {line: 1, character: 10}, end: {line: 1, character: 14}});
  const late = (await s.conn.sendRequest('textDocument/completion', {textDocument: td, position: {line: 3, character: 7}})).items;
  assert.ok(late.some((i) => i.label === '%nn%'), 'the placeholders are offered in a text');
  assert.ok(!late.some((i) => i.label === '<X>'), 'an undefined name is not offered below its undefine');
  const used = (await s.conn.sendRequest('textDocument/completion', {textDocument: td, position: {line: 1, character: 7}})).items;
  assert.ok(used.some((i) => i.label === '<X>'), 'a name is offered while it stands');
  // The words to colour: "<X>" stands from line 2 to its undefine only.
  assert.deepEqual(await tokens(s, uri, legend), [
    [0, 0, 6, 'keyword', ''], [0, 8, 3, 'macro', 'declaration'],
    [1, 0, 5, 'keyword', ''], [1, 7, 3, 'macro', ''], [1, 10, 4, 'variable', ''],
    [2, 0, 8, 'keyword', ''], [2, 10, 3, 'macro', ''],
    [3, 0, 5, 'keyword', ''],
  ]);
  await s.stop();
});

test('columns: UTF-16 units of the editor, bytes of the script', async () => {
  const s = start();
  await s.initialize();
  const uri = 'file:///scripts/columns.tsl';
  // "é" is the byte E9; "€" (U+20AC) stands for its three UTF-8 bytes and one
  // column, the emoji for its four bytes and two columns.
  const line = 'devok "\u00e9\u20ac\u{1F600}<CRL>"';
  const script = 'define "<CR>" | #0D\n' + line + '\n';
  const d = await s.open(uri, script);
  const bytes = Buffer.concat([Buffer.from('define "<CR>" | #0D\ndevok "\u00e9', 'latin1'),
                               Buffer.from('\u20ac\u{1F600}<CRL>"\n', 'utf8')]);
  const want = require('./client').checkJson(bytes);
  assert.equal(want.length, 1);
  assert.equal(want[0].column, 7 + 1 + 3 + 4 + 1);  // bytes
  assert.equal(d.diagnostics.length, 1);
  assert.equal(d.diagnostics[0].range.start.character, 7 + 1 + 1 + 2);  // UTF-16 units
  assert.equal(d.diagnostics[0].range.end.character, 7 + 1 + 1 + 2 + 5);
  // An edit behind the emoji, in UTF-16 units: "<CRL>" becomes "<CR>".
  const c = await s.change(uri, 2, [{range: {start: {line: 1, character: 14}, end: {line: 1, character: 15}}, text: ''}]);
  assert.deepEqual(c.diagnostics, []);
  const h = await s.conn.sendRequest('textDocument/hover', {textDocument: {uri}, position: {line: 1, character: 12}});
  assert.match(h.contents.value, /^"<CR>" = "\\r"/);
  assert.deepEqual(h.range, {start: {line: 1, character: 11}, end: {line: 1, character: 15}});
  const legend = {tokenTypes: ['keyword', 'macro', 'variable']};
  assert.deepEqual((await tokens(s, uri, legend)).slice(2), [[1, 0, 5, 'keyword', ''], [1, 11, 4, 'macro', '']]);
  await s.stop();
});

test('the options of check: --system and --lf', async () => {
  const args = ['--system', '<HOST>', '--lf'];
  const s = start(args);
  await s.initialize();
  const uri = 'file:///scripts/options.tsl';
  // With --lf a character 26 is an ordinary one and the script goes on behind it.
  const script = 'define "<HOST>" | "no"\ndevok "A\u001aB<HOST>"\ndevok "<CRL>"\ndefine "<CR>" | #0D\n';
  const d = await s.open(uri, script);
  const want = expected(Buffer.from(script, 'latin1'), args);
  assert.deepEqual(published(d.diagnostics), want);
  assert.ok(want.some((x) => x.code === 'definition-refused'), 'the host\'s name cannot be defined');
  assert.ok(!want.some((x) => x.code === 'eof-char'));
  const h = await s.conn.sendRequest('textDocument/hover', {textDocument: {uri}, position: {line: 1, character: 12}});
  assert.match(h.contents.value, /^"<HOST>": a system name of the host \(--system\)/);
  await s.stop();
});

test('a script with CR LF line ends and a CR inside a line', async () => {
  const s = start();
  await s.initialize();
  const uri = 'file:///scripts/crlf.tsl';
  // The library drops every CR of a line; the command's columns count the
  // rest, the editor's count the CR inside: the range covers the same text.
  const script = 'define "<CR>" | #0D\r\ndevok "O\rK<CRL>"\r\ninitdev "X" #ZZ\r\n';
  const d = await s.open(uri, script);
  const want = require('./client').checkJson(Buffer.from(script, 'latin1'));
  assert.deepEqual(d.diagnostics.map((x) => [x.code, x.range.start.line]), want.map((w) => [w.code, w.line - 1]));
  const lines = script.split('\r\n');
  for (const x of d.diagnostics) {
    const l = lines[x.range.start.line];
    const text = l.slice(x.range.start.character, x.range.end.character);
    assert.ok(text === '<CRL>' || text === '#ZZ', x.code + ': ' + JSON.stringify(text));
  }
  await s.stop();
});

test('rename, highlight, folding and hovers on the parts of a statement', async () => {
  const s = start();
  const caps = (await s.initialize()).capabilities;
  assert.deepEqual(caps.renameProvider, {prepareProvider: true});
  assert.equal(caps.documentHighlightProvider, true);
  assert.equal(caps.foldingRangeProvider, true);
  const uri = 'file:///scripts/features.tsl';
  const script = [
    '; modem',
    '; settings',
    'define "<CR>" | #0D',
    'define "<AT>" | "AT"',
    'initdev {',
    '  "<AT>Z<CR>"',
    '  "%$%1..2$<AT>S%$<CR>%0%"',
    '}',
    'undefine "<CR>"',
  ].join('\n') + '\n';
  await s.open(uri, script);
  const td = {textDocument: {uri}};
  const pos = (line, character) => ({line, character});
  const range = (line, from, to) => ({start: pos(line, from), end: pos(line, to)});

  const prep = await s.conn.sendRequest('textDocument/prepareRename', {...td, position: pos(5, 10)});
  assert.deepEqual(prep, {range: range(5, 8, 12), placeholder: '<CR>'});
  const edit = await s.conn.sendRequest('textDocument/rename', {...td, position: pos(5, 10), newName: '<EOL>'});
  assert.deepEqual(edit.changes[uri].map((e) => [e.range, e.newText]),
                   [[range(2, 8, 12), '<EOL>'], [range(5, 8, 12), '<EOL>'], [range(6, 18, 22), '<EOL>'],
                    [range(8, 10, 14), '<EOL>']]);
  // Refused: a name that stands already; the message says why.
  await assert.rejects(s.conn.sendRequest('textDocument/rename', {...td, position: pos(5, 10), newName: '<AT>'}),
                       (e) => e.code === -32803 && /already defined at line 4/.test(e.message));
  // Nothing to rename on a keyword.
  assert.equal(await s.conn.sendRequest('textDocument/prepareRename', {...td, position: pos(4, 2)}), null);

  const hl = await s.conn.sendRequest('textDocument/documentHighlight', {...td, position: pos(3, 9)});
  assert.deepEqual(hl, [{range: range(3, 8, 12), kind: 3}, {range: range(5, 3, 7), kind: 2}, {range: range(6, 11, 15), kind: 2}]);

  const folds = await s.conn.sendRequest('textDocument/foldingRange', td);
  assert.deepEqual(folds, [{startLine: 0, endLine: 1, kind: 'comment'}, {startLine: 2, endLine: 3, kind: 'region'},
                           {startLine: 4, endLine: 7, kind: 'region'}]);

  const hover = async (line, character) => (await s.conn.sendRequest('textDocument/hover', {...td, position: pos(line, character)}));
  const open = await hover(4, 8);
  assert.deepEqual(open.range, range(4, 8, 9));
  assert.match(open.contents.value, /^block open \(lines 5 to 8\)\nA `\{` begins a block/);
  assert.match(open.contents.value, /the command: "ATZ\\rATS1\\rATS2\\r"$/);
  const rep = await hover(6, 5);
  assert.deepEqual(rep.range, range(6, 3, 25));
  assert.match(rep.contents.value, /from "1" \(1\) to "2" \(2\): 2 copies, width 1\nexpands to "ATS1\\rATS2\\r"$/);
  await s.stop();
});
