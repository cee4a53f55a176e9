// The page's worker: the tool library in WebAssembly, for the page's runs
// of the command and for the language server (lsp-session.js).
//
// Messages to it:
//   { kind: "runs", id, files: { name: bytes }, runs: [args...] }
//       writes the files, runs the command once per args; answers
//       { kind: "ran", id, results: [{ status, stdout, stderr, ms }] }
//   { kind: "lsp", message }   a message of the protocol from the client;
//       the server's messages come back as { kind: "lsp", message }
// A module that fails (a trap: nothing the command reports, but memory
// the module could not have or its stack overflowing) is made anew, and
// the run answers status 2 with the failure on standard error.
import createTamselCore from "tamsel-core";
import { loadCore } from "./core.mjs";
import { LspSession } from "./lsp-session.js";

const encoder = new TextEncoder();
let ready = loadCore(createTamselCore);
let session = null;
let publishing = false;

async function run(args, input) {
    const core = await ready;
    const t0 = performance.now();
    try {
        const r = core.run(args, input);
        return { ...r, ms: performance.now() - t0 };
    } catch (e) {
        ready = loadCore(createTamselCore);
        return { status: 2, stdout: new Uint8Array(0), stderr: encoder.encode(`tamsel: error: the WebAssembly module failed: ${e?.message ?? e} [failure]\n`), ms: performance.now() - t0 };
    }
}

// Messages are taken in the order they came.
let queue = Promise.resolve();
self.onmessage = (e) => {
    queue = queue.then(() => handle(e.data)).catch((err) => console.error(err));
};

async function handle(m) {
    if (m.kind === "runs") {
        const core = await ready;
        for (const [name, bytes] of Object.entries(m.files ?? {})) core.writeFile(name, bytes);
        const results = [];
        for (const args of m.runs) results.push(await run(args, m.stdin));
        self.postMessage({ kind: "ran", id: m.id, results });
    } else if (m.kind === "lsp") {
        const core = await ready;
        if (!session) {
            session = new LspSession((args, input) => {
                try {
                    return core.run(args, input);
                } catch (e) {
                    ready = loadCore(createTamselCore);
                    return { status: 2, stdout: new Uint8Array(0), stderr: encoder.encode(String(e?.message ?? e)) };
                }
            }, (message) => self.postMessage({ kind: "lsp", message }));
        }
        session.receive(m.message);
        // Diagnostics once the messages that came together are all in.
        if (session.stale && !publishing) {
            publishing = true;
            setTimeout(() => {
                queue = queue.then(() => { publishing = false; session.publish(); });
            }, 0);
        }
    }
}
