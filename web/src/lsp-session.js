// The language server's side of the page: `tamsel lsp` itself, run on the
// tool library in WebAssembly.  A module there has one thread, so the server
// cannot wait for the next message; instead the session keeps what the
// client has said that lasts (its initialize parameters and the open
// documents as they stand now) and, for each request, runs the server on a
// whole conversation: initialize, the documents opened as they are, the
// request, shutdown and exit.  The server's answer goes back to the client
// under the client's own id.  After changes to a document, one such run
// (without a request) brings its diagnostics.  Every answer is the server's
// own.
const encoder = new TextEncoder();
const decoder = new TextDecoder();

function frame(message) {
    const body = encoder.encode(JSON.stringify(message));
    const head = encoder.encode(`Content-Length: ${body.length}\r\n\r\n`);
    const out = new Uint8Array(head.length + body.length);
    out.set(head, 0);
    out.set(body, head.length);
    return out;
}

// The messages of a stream of frames.
function unframe(bytes) {
    const out = [];
    let at = 0;
    while (at < bytes.length) {
        let end = -1;
        for (let i = at; i + 3 < bytes.length; i++) {
            if (bytes[i] === 13 && bytes[i + 1] === 10 && bytes[i + 2] === 13 && bytes[i + 3] === 10) { end = i; break; }
        }
        if (end < 0) break;
        const head = decoder.decode(bytes.subarray(at, end));
        const m = /Content-Length:\s*(\d+)/i.exec(head);
        if (!m) break;
        const start = end + 4, length = Number(m[1]);
        out.push(JSON.parse(decoder.decode(bytes.subarray(start, start + length))));
        at = start + length;
    }
    return out;
}

// An edit of a document's text at LSP positions (UTF-16 units by line).
function offsetAt(text, position) {
    let at = 0;
    for (let line = 0; line < position.line; line++) {
        const nl = text.indexOf("\n", at);
        if (nl < 0) return text.length;
        at = nl + 1;
    }
    const nl = text.indexOf("\n", at);
    const end = nl < 0 ? text.length : nl;
    return Math.min(at + position.character, end);
}

export function applyChange(text, change) {
    if (!change.range) return change.text;
    const from = offsetAt(text, change.range.start), to = offsetAt(text, change.range.end);
    return text.slice(0, from) + change.text + text.slice(to);
}

export class LspSession {
    // run(args, inputBytes) -> { status, stdout, stderr } (core.mjs's run);
    // send(message): a message to the client.
    constructor(run, send, args = []) {
        this.run = run;
        this.send = send;
        this.args = args;
        this.initialize = null;
        this.documents = new Map();  // uri -> { languageId, version, text }
        this.stale = false;
    }

    // The server's whole conversation, `middle` between the documents and
    // shutdown; its messages, but for the answers to the session's own.
    converse(middle) {
        const own = { initialize: "tamsel-web:initialize", shutdown: "tamsel-web:shutdown" };
        const messages = [
            { jsonrpc: "2.0", id: own.initialize, method: "initialize", params: this.initialize ?? { processId: null, rootUri: null, capabilities: {} } },
            { jsonrpc: "2.0", method: "initialized", params: {} },
        ];
        for (const [uri, d] of this.documents) {
            messages.push({ jsonrpc: "2.0", method: "textDocument/didOpen",
                            params: { textDocument: { uri, languageId: d.languageId, version: d.version, text: d.text } } });
        }
        messages.push(...middle);
        messages.push({ jsonrpc: "2.0", id: own.shutdown, method: "shutdown" }, { jsonrpc: "2.0", method: "exit" });
        const parts = messages.map(frame);
        const input = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
        let at = 0;
        for (const p of parts) { input.set(p, at); at += p.length; }
        const r = this.run(["lsp", ...this.args], input);
        const out = unframe(r.stdout);
        return { status: r.status, stderr: r.stderr, initialize: out.find((m) => m.id === own.initialize),
                 messages: out.filter((m) => m.id !== own.initialize && m.id !== own.shutdown) };
    }

    // A message from the client.
    receive(message) {
        const { id, method, params } = message;
        if (method === "initialize") {
            this.initialize = params;
            const r = this.converse([]);
            if (r.initialize) this.send({ ...r.initialize, id });
            else this.send({ jsonrpc: "2.0", id, error: { code: -32603, message: "the server did not start: " + decoder.decode(r.stderr) } });
            return;
        }
        if (method === "initialized" || method === "$/cancelRequest" || method === "exit") return;
        if (method === "shutdown") { this.send({ jsonrpc: "2.0", id, result: null }); return; }
        if (method === "textDocument/didOpen") {
            const d = params.textDocument;
            this.documents.set(d.uri, { languageId: d.languageId, version: d.version, text: d.text });
            this.stale = true;
            return;
        }
        if (method === "textDocument/didChange") {
            const d = this.documents.get(params.textDocument.uri);
            if (!d) return;
            for (const c of params.contentChanges) d.text = applyChange(d.text, c);
            d.version = params.textDocument.version;
            this.stale = true;
            return;
        }
        if (method === "textDocument/didClose") {
            this.documents.delete(params.textDocument.uri);
            this.send({ jsonrpc: "2.0", method: "textDocument/publishDiagnostics", params: { uri: params.textDocument.uri, diagnostics: [] } });
            return;
        }
        if (method === undefined || id === undefined) return;  // a notification the server has no use for here
        // Only the answer: the diagnostics of the same texts come from
        // publish(), once for each change.
        const r = this.converse([message]);
        const answer = r.messages.find((m) => m.id === id && m.method === undefined);
        if (answer) this.send(answer);
        else
            this.send({ jsonrpc: "2.0", id, error: { code: -32603, message: "the server gave no answer: " + decoder.decode(r.stderr) } });
    }

    // The diagnostics of the documents as they stand, when they changed
    // since the last run.
    publish() {
        if (!this.stale) return;
        this.stale = false;
        for (const m of this.converse([]).messages) this.send(m);
    }
}
