// tamsel lsp on input no client should send, and on clients that go away:
// an error response, or the server goes on; never a crash or a hang.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const cp = require('child_process');
const {start, expected, published, proto, TAMSEL} = require('./client');

// The server spoken to in raw bytes: frames written as given, responses
// read back as they come.
const strict = new TextDecoder('utf-8', {fatal: true});
function raw(args = []) {
  const child = cp.spawn(TAMSEL, ['lsp', ...args], {stdio: ['pipe', 'pipe', 'pipe']});
  let buffer = Buffer.alloc(0);
  const messages = [];
  let wake = null;
  child.stdout.on('data', (d) => {
    buffer = Buffer.concat([buffer, d]);
    for (;;) {
      const head = buffer.indexOf('\r\n\r\n');
      if (head < 0) break;
      const n = Number(/Content-Length: (\d+)/.exec(buffer.subarray(0, head).toString())[1]);
      if (buffer.length < head + 4 + n) break;
      // Every reply is read as strict UTF-8: a byte that is none fails the test.
      messages.push(JSON.parse(strict.decode(buffer.subarray(head + 4, head + 4 + n))));
      buffer = buffer.subarray(head + 4 + n);
    }
    if (wake) wake();
  });
  child.stdin.on('error', () => {});  // a server that is gone: seen by its exit
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({code, signal})));
  const frame = (body) => {
    const b = Buffer.isBuffer(body) ? body : Buffer.from(typeof body === 'string' ? body : JSON.stringify(body));
    return Buffer.concat([Buffer.from(`Content-Length: ${b.length}\r\n\r\n`), b]);
  };
  return {
    child, exited,
    send(body) { child.stdin.write(frame(body)); },
    write(bytes) { child.stdin.write(bytes); },
    // The next message that `match` takes.
    async next(match = () => true) {
      for (;;) {
        const i = messages.findIndex(match);
        if (i >= 0) return messages.splice(i, 1)[0];
        await new Promise((resolve) => { wake = resolve; });
      }
    },
    async request(id, method, params) {
      this.send({jsonrpc: '2.0', id, method, params});
      return this.next((m) => m.id === id);
    },
  };
}

const init = {processId: null, rootUri: null, capabilities: {}};

test('malformed messages get an error response and the server goes on', async () => {
  const s = raw();
  const cases = [
    // [what is sent, the error code of the response]
    ['{"jsonrpc": "2.0", "id": 1, "method": "initialize"', -32700],   // cut short
    ['\u00ff\u00fe not JSON at all', -32700],
    ['[' .repeat(100000) + ']'.repeat(100000), -32700],               // nested too deep
    ['[1, 2, 3]', -32600],                                          // no request
    ['{"jsonrpc": "2.0", "id": 2}', -32600],                        // no method
    ['{"jsonrpc": "2.0", "id": 3, "method": 7}', -32600],
  ];
  for (const [body, code] of cases) {
    s.send(body);
    const r = await s.next((m) => m.error !== undefined);
    assert.equal(r.error.code, code, body.slice(0, 40));
  }
  // A header without Content-Length, then one with a broken value.
  s.write(Buffer.from('Content-Type: application/json\r\n\r\n'));
  assert.equal((await s.next((m) => m.error !== undefined)).error.code, -32600);
  s.write(Buffer.from('Content-Length: 12x\r\n\r\n'));
  assert.equal((await s.next((m) => m.error !== undefined)).error.code, -32600);
  // Each told for what it is, its bytes shown as text.
  const lengths = [
    ['-5', '"-5"'], ['+5', '"+5"'], ['2\0', '"2\\x00"'], ['\xff\xfe', '"\\xff\\xfe"'],
  ];
  for (const [value, shown] of lengths) {
    s.write(Buffer.concat([Buffer.from('Content-Length: '), Buffer.from(value, 'latin1'), Buffer.from('\r\n\r\n')]));
    const r = await s.next((m) => m.error !== undefined);
    assert.equal(r.error.code, -32600);
    assert.equal(r.error.message, 'a Content-Length that is not a number of bytes (decimal digits alone): ' + shown);
  }
  // A method named by bytes that are no UTF-8: the reply names it in U+FFFD.
  s.send(Buffer.concat([Buffer.from('{"jsonrpc": "2.0", "id": 9, "method": "'), Buffer.from([0xff, 0xfe]),
                        Buffer.from('"}')]));
  assert.equal((await s.next((m) => m.id === 9)).error.code, -32002);
  // Before initialize a request is refused; then the server answers as usual.
  assert.equal((await s.request(10, 'textDocument/hover', {})).error.code, -32002);
  assert.ok((await s.request(11, 'initialize', init)).result.capabilities);
  assert.equal((await s.request(12, 'no/such/method', {})).error.code, -32601);
  s.send(Buffer.concat([Buffer.from('{"jsonrpc": "2.0", "id": 16, "method": "x'), Buffer.from([0xff, 0xfe]),
                        Buffer.from('"}')]));
  assert.equal((await s.next((m) => m.id === 16)).error.message, 'no such method: x\ufffd\ufffd');
  assert.equal((await s.request(13, 'textDocument/hover', {textDocument: {uri: 'file:///not-open.tsl'},
                                                          position: {line: 0, character: 0}})).error.code, -32602);
  assert.equal((await s.request(14, 'shutdown')).result, null);
  assert.equal((await s.request(15, 'textDocument/hover', {})).error.code, -32600);  // after shutdown
  s.send({jsonrpc: '2.0', method: 'exit'});
  assert.deepEqual(await s.exited, {code: 0, signal: null});
});

test('a message over --max-message is read past and refused', async () => {
  const s = raw(['--max-message', '200']);
  s.send({jsonrpc: '2.0', id: 1, method: 'initialize', params: {...init, padding: 'x'.repeat(300)}});
  const r = await s.next((m) => m.error !== undefined);
  assert.equal(r.id, null);
  assert.equal(r.error.code, -32600);
  assert.match(r.error.message, /^a message of \d+ bytes, over the limit of 200 \(lsp --max-message\)$/);
  assert.ok((await s.request(2, 'initialize', init)).result.capabilities);
  assert.equal((await s.request(3, 'shutdown')).result, null);
  s.send({jsonrpc: '2.0', method: 'exit'});
  assert.deepEqual(await s.exited, {code: 0, signal: null});
});

test('positions outside the document and parameters of the wrong type', async () => {
  const s = start();
  await s.initialize();
  const uri = 'file:///scripts/p.tsl';
  await s.open(uri, 'define "<A>" | "x"\ndevok "<A>"\n');
  const td = {uri};
  const req = (params) => s.conn.sendRequest('textDocument/hover', {textDocument: td, ...params});
  for (const position of [{line: 3, character: 0}, {line: 1e9, character: 0}, {line: -1, character: 0},
                          {line: 0.5, character: 0}, {line: 'one', character: 0}, undefined]) {
    await assert.rejects(req({position}), (e) => e.code === -32602, JSON.stringify(position));
  }
  // A column past a line's end stands for its end, as the protocol says.
  assert.equal(await req({position: {line: 1, character: 1000}}), null);
  // A change whose range lies past the end is taken at the end.
  const d = await s.change(uri, 2, [{range: {start: {line: 40, character: 3}, end: {line: 50, character: 0}},
                                     text: 'devok "<B>"\n'}]);
  assert.deepEqual(published(d.diagnostics), expected(Buffer.from('define "<A>" | "x"\ndevok "<A>"\ndevok "<B>"\n')));
  await s.stop();
});

test('the newer methods on bad input: protocol errors, and the server goes on', async () => {
  const s = start();
  await s.initialize();
  const uri = 'file:///scripts/n.tsl';
  await s.open(uri, 'define "<A>" | "x"\ndevok "<A>"\n');
  const td = {textDocument: {uri}};
  const invalid = (e) => e.code === -32602;
  for (const method of ['textDocument/documentHighlight', 'textDocument/prepareRename', 'textDocument/rename',
                        'textDocument/completion', 'textDocument/hover', 'textDocument/definition']) {
    for (const position of [{line: 3, character: 0}, {line: 2 ** 32, character: 0}, {line: 0, character: -1}, null]) {
      await assert.rejects(s.conn.sendRequest(method, {...td, position, newName: '<B>'}), invalid,
                           method + ' ' + JSON.stringify(position));
    }
  }
  // New names that are no names, or of the wrong type.
  for (const newName of ['', '<"B>', '<\nB>', '<\u0000>']) {
    await assert.rejects(s.conn.sendRequest('textDocument/rename', {...td, position: {line: 1, character: 8}, newName}),
                         invalid, JSON.stringify(newName));
  }
  for (const newName of [undefined, 7, null, ['<B>']]) {
    await assert.rejects(s.conn.sendRequest('textDocument/rename', {...td, position: {line: 1, character: 8}, newName}),
                         invalid, JSON.stringify(newName));
  }
  // A range that runs backwards, or is no range.
  for (const range of [{start: {line: 1, character: 0}, end: {line: 0, character: 0}}, {start: {line: 0}}, 'all']) {
    await assert.rejects(s.conn.sendRequest('textDocument/codeAction', {...td, range, context: {diagnostics: []}}), invalid,
                         JSON.stringify(range));
  }
  // Folding of an empty document, and of one not open.
  await s.open('file:///scripts/empty.tsl', '');
  assert.deepEqual(await s.conn.sendRequest('textDocument/foldingRange', {textDocument: {uri: 'file:///scripts/empty.tsl'}}), []);
  await assert.rejects(s.conn.sendRequest('textDocument/foldingRange', {textDocument: {uri: 'file:///nope.tsl'}}), invalid);
  // Still answering, the name renamed.
  const edit = await s.conn.sendRequest('textDocument/rename', {...td, position: {line: 1, character: 8}, newName: '<B>'});
  assert.equal(edit.changes[uri].length, 2);
  await s.stop();
});

test('a script with NUL bytes and a line of 100 MB', async () => {
  const s = start();
  await s.initialize();
  const nul = 'define "<A\u0000>" | "x\u0000y"\ndevok "<A\u0000>\u0000" j\u0000nk\n\u0000\u0000\n';
  const d = await s.open('file:///scripts/nul.tsl', nul);
  assert.deepEqual(published(d.diagnostics), expected(Buffer.from(nul, 'latin1')));
  const h = await s.conn.sendRequest('textDocument/hover',
                                     {textDocument: {uri: 'file:///scripts/nul.tsl'}, position: {line: 1, character: 9}});
  assert.match(h.contents.value, /^"<A\\x00>" = "x\\x00y"/);

  const long = 'devok "' + 'A'.repeat(100 * 1000 * 1000) + '" junk\nprofr "ok"\n';
  const l = await s.open('file:///scripts/long.tsl', long);
  assert.deepEqual(published(l.diagnostics), [{line: 0, character: 100000009, severity: 2, code: 'ignored-text',
    message: 'text behind the value of "devok" is ignored: "junk"', related: []}]);
  const k = await s.conn.sendRequest('textDocument/hover',
                                     {textDocument: {uri: 'file:///scripts/long.tsl'}, position: {line: 1, character: 1}});
  assert.match(k.contents.value, /^profr: keyword/);
  await s.stop();
});

test('a client that goes away', async (t) => {
  await t.test('its input ends without exit', async () => {
    const s = raw();
    assert.ok((await s.request(1, 'initialize', init)).result);
    s.child.stdin.end();
    assert.deepEqual(await s.exited, {code: 1, signal: null});
  });
  await t.test('in the middle of a message', async () => {
    const s = raw();
    s.write(Buffer.from('Content-Length: 100\r\n\r\n{"jsonrpc": "2.0", '));
    s.child.stdin.end();
    assert.deepEqual(await s.exited, {code: 1, signal: null});
  });
  await t.test('it stops reading: the server ends at its next write', async () => {
    const s = raw();
    s.child.stdout.destroy();
    s.send({jsonrpc: '2.0', id: 1, method: 'initialize', params: init});
    const e = await s.exited;
    assert.equal(e.signal, null);
    assert.equal(e.code, 1);
  });
  await t.test('exit without shutdown', async () => {
    const s = raw();
    await s.request(1, 'initialize', init);
    s.send({jsonrpc: '2.0', method: 'exit'});
    assert.deepEqual(await s.exited, {code: 1, signal: null});
  });
});

test('hovers on the lines of a block, below a statement word longer than them', async () => {
  const s = start();
  await s.initialize();
  // The statement's word (and the blanks behind it) is longer than the
  // block's lines: a hover there must not read that far into them.
  const cases = [
    // [document, line, character]
    ['settimeout' + ' '.repeat(20) + '{\n"a"\n', 1, 1],
    ['devok "x"\ninitdev {\n"a"\n', 2, 1],
    ['initdev' + ' '.repeat(200) + '{\n\n"a"\n}\n', 2, 0],
  ];
  for (const [i, [text, line, character]] of cases.entries()) {
    const uri = `file:///scripts/block${i}.tsl`;
    await s.open(uri, text);
    const h = await s.conn.sendRequest('textDocument/hover', {textDocument: {uri}, position: {line, character}});
    assert.equal(h, null, JSON.stringify(text));
  }
  await s.stop();
});
