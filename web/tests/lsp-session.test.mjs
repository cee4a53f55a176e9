// The worker's session of the language server (src/lsp-session.js): the
// server run on the WebAssembly tool library answers as `tamsel lsp` does,
// through the conversations the session replays.
import { test } from "node:test";
import assert from "node:assert/strict";

import { loadCore } from "../src/core.mjs";
import { LspSession, applyChange } from "../src/lsp-session.js";
import { loadCoreFactory } from "./settings.mjs";

const core = await loadCore(loadCoreFactory());
const uri = "file:///work/script.tsl";

function session() {
    const sent = [];
    const s = new LspSession(core.run, (m) => sent.push(m));
    return { s, sent };
}

function start(s, sent, text) {
    s.receive({ jsonrpc: "2.0", id: 1, method: "initialize", params: { processId: null, rootUri: null, capabilities: {} } });
    s.receive({ jsonrpc: "2.0", method: "initialized", params: {} });
    s.receive({ jsonrpc: "2.0", method: "textDocument/didOpen", params: { textDocument: { uri, languageId: "tamsel", version: 1, text } } });
    s.publish();
    return sent.find((m) => m.id === 1);
}

test("initialize answers with the server's capabilities under the client's id", () => {
    const { s, sent } = session();
    const init = start(s, sent, "devok \"OK\"\n");
    assert.equal(init.id, 1);
    assert.equal(init.result.serverInfo.name, "tamsel");
    assert.ok(init.result.capabilities.hoverProvider);
});

test("a near miss is published with its fix, and the fix applied clears it", () => {
    const { s, sent } = session();
    start(s, sent, "define \"<CR>\" | #0D\ndevok \"AT%NN%<CR>\"\n");
    const published = sent.filter((m) => m.method === "textDocument/publishDiagnostics");
    assert.equal(published.length, 1);
    const d = published[0].params.diagnostics.find((x) => x.code === "placeholder-near-miss");
    assert.ok(d, JSON.stringify(published[0].params.diagnostics));
    assert.equal(d.range.start.line, 1);

    s.receive({ jsonrpc: "2.0", id: 7, method: "textDocument/codeAction",
                params: { textDocument: { uri }, range: d.range, context: { diagnostics: [d] } } });
    const answer = sent.find((m) => m.id === 7);
    const edits = answer.result.flatMap((a) => a.edit.changes[uri]);
    assert.deepEqual(edits.map((e) => e.newText), ["%nn%"]);

    sent.length = 0;
    s.receive({ jsonrpc: "2.0", method: "textDocument/didChange",
                params: { textDocument: { uri, version: 2 }, contentChanges: edits.map((e) => ({ range: e.range, text: e.newText })) } });
    s.publish();
    const after = sent.filter((m) => m.method === "textDocument/publishDiagnostics");
    assert.equal(after.length, 1);
    assert.equal(after[0].params.version, 2);
    assert.deepEqual(after[0].params.diagnostics, []);
});

test("requests on the document as it stands after changes: hover and definition", () => {
    const { s, sent } = session();
    start(s, sent, "devok \"x\"\n");
    s.receive({ jsonrpc: "2.0", method: "textDocument/didChange",
                params: { textDocument: { uri, version: 2 }, contentChanges: [{ text: "define \"<A>\" | \"a\"\ndevok \"<A>\"\n" }] } });
    s.receive({ jsonrpc: "2.0", id: "h", method: "textDocument/hover", params: { textDocument: { uri }, position: { line: 1, character: 8 } } });
    s.receive({ jsonrpc: "2.0", id: "d", method: "textDocument/definition", params: { textDocument: { uri }, position: { line: 1, character: 8 } } });
    const hover = sent.find((m) => m.id === "h");
    assert.match(hover.result.contents.value, /"<A>" = "a"/);
    const def = sent.find((m) => m.id === "d");
    assert.equal(def.result.range.start.line, 0);
});

test("a method the server lacks is the server's own error", () => {
    const { s, sent } = session();
    start(s, sent, "devok \"x\"\n");
    s.receive({ jsonrpc: "2.0", id: 9, method: "textDocument/noSuchThing", params: { textDocument: { uri } } });
    const r = sent.find((m) => m.id === 9);
    assert.equal(r.error.code, -32601);
});

test("changes at positions are applied as the protocol places them", () => {
    const cases = [
        ["abc\ndef\n", { range: { start: { line: 1, character: 1 }, end: { line: 1, character: 2 } }, text: "X" }, "abc\ndXf\n"],
        ["abc\ndef\n", { range: { start: { line: 0, character: 3 }, end: { line: 1, character: 0 } }, text: "" }, "abcdef\n"],
        ["abc", { range: { start: { line: 5, character: 0 }, end: { line: 5, character: 0 } }, text: "!" }, "abc!"],
        ["a\r\nb", { range: { start: { line: 0, character: 9 }, end: { line: 0, character: 9 } }, text: "Z" }, "a\rZ\nb"],
        ["abc", { text: "whole" }, "whole"],
    ];
    for (const [text, change, want] of cases) assert.equal(applyChange(text, change), want, JSON.stringify(change));
});

// A change and a request for fixes that reach the server together (as an
// editor sends them while one types): the fixes are those of the changed
// text, natively and in WebAssembly alike, byte for byte.
test("fixes asked for with a change are the changed text's, natively as in WebAssembly", async () => {
    const { spawnSync } = await import("node:child_process");
    const { nativeTamsel } = await import("./settings.mjs");
    const frame = (o) => { const b = Buffer.from(JSON.stringify(o)); return Buffer.concat([Buffer.from(`Content-Length: ${b.length}\r\n\r\n`), b]); };
    const messages = [
        { jsonrpc: "2.0", id: 1, method: "initialize", params: { processId: null, rootUri: null, capabilities: {} } },
        { jsonrpc: "2.0", method: "initialized", params: {} },
        { jsonrpc: "2.0", method: "textDocument/didOpen", params: { textDocument: { uri, languageId: "tamsel", version: 1, text: "devok \"x\"\n" } } },
        // The near miss is on line 2 only in the changed text.
        { jsonrpc: "2.0", method: "textDocument/didChange", params: { textDocument: { uri, version: 2 },
          contentChanges: [{ text: "devok \"x\"\ndevok \"AT%NN%\"\n" }] } },
        { jsonrpc: "2.0", id: 2, method: "textDocument/codeAction", params: { textDocument: { uri },
          range: { start: { line: 1, character: 0 }, end: { line: 1, character: 14 } }, context: { diagnostics: [] } } },
        { jsonrpc: "2.0", id: 3, method: "shutdown" },
        { jsonrpc: "2.0", method: "exit" },
    ];
    const input = Buffer.concat(messages.map(frame));
    const native = spawnSync(nativeTamsel(), ["lsp"], { input });
    const wasm = core.run(["lsp"], input);
    assert.equal(Buffer.compare(Buffer.from(wasm.stdout), native.stdout), 0, Buffer.from(wasm.stdout).toString());
    const bodies = native.stdout.toString().split(/Content-Length: \d+\r\n\r\n/).filter(Boolean).map((b) => JSON.parse(b));
    const answer = bodies.find((m) => m.id === 2);
    const edits = answer.result.flatMap((a) => a.edit.changes[uri]);
    assert.deepEqual(edits, [{ range: { start: { line: 1, character: 9 }, end: { line: 1, character: 13 } }, newText: "%nn%" }]);
});
