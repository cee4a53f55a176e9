// The playground page: the editor, its language server in a worker, and the
// panels beside it, each what the tamsel command prints for the script.
import { EditorState, EditorSelection } from "@codemirror/state";
import {
    EditorView, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter, drawSelection,
    highlightSpecialChars, hoverTooltip,
} from "@codemirror/view";
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { StreamLanguage, syntaxHighlighting, HighlightStyle } from "@codemirror/language";
import { tags } from "@lezer/highlight";
import { setDiagnostics, lintGutter, lintKeymap } from "@codemirror/lint";
import { autocompletion, completionKeymap } from "@codemirror/autocomplete";
import { searchKeymap, highlightSelectionMatches } from "@codemirror/search";

import grammarJson from "../../editors/tamsel.tmLanguage.json";
import workerCode from "virtual:worker";
import examples from "virtual:examples";
import { Grammar, classOf } from "./textmate.js";
import { LspClient } from "./lsp-client.js";
import { bytesOfText, textOfBytes, base64url, fromBase64url } from "./bytes.js";

// The page's name for the script it holds, in its runs of the command.
const SCRIPT = "script.tsl";
const URI = "file:///work/" + SCRIPT;

const $ = (id) => document.getElementById(id);
// Output as text, one character per byte (TextDecoder's "latin1" is
// windows-1252, which would change the bytes 0x80 to 0x9F).
const shown = (bytes) => textOfBytes(bytes);

function setState(state) {
    document.body.dataset.state = state;
}
setState("busy");

// ---- Workers -----------------------------------------------------------------
// The worker's code travels inside this script and starts from a blob, so
// that the page needs no second request, also when opened from a file.
const workerUrl = URL.createObjectURL(new Blob([workerCode], { type: "text/javascript" }));
const toolWorker = new Worker(workerUrl);
const lspWorker = new Worker(workerUrl);

// ---- Highlighting: the editors' grammar ---------------------------------------
const grammar = new Grammar(grammarJson);
const tamselLanguage = StreamLanguage.define({
    name: "tamsel",
    startState: () => ({ stack: grammar.initial(), tokens: null, i: 0 }),
    copyState: (s) => ({ stack: s.stack, tokens: s.tokens, i: s.i }),
    token(stream, state) {
        if (stream.sol() || state.tokens === null) {
            const r = grammar.line(stream.string, state.stack);
            state.stack = r.stack;
            state.tokens = r.tokens;
            state.i = 0;
        }
        const t = state.tokens;
        while (state.i < t.length && t[state.i].to <= stream.pos) state.i++;
        if (state.i >= t.length || t[state.i].from > stream.pos) {
            const next = state.i < t.length ? t[state.i].from : stream.string.length;
            stream.pos = Math.max(next, stream.pos + 1);
            return null;
        }
        stream.pos = t[state.i].to;
        return classOf(t[state.i].scopes);
    },
    blankLine(state) {
        state.stack = grammar.line("", state.stack).stack;
        state.tokens = null;
    },
    tokenTable: {
        invalid: tags.invalid, comment: tags.comment, keyword: tags.keyword, operator: tags.operator,
        escape: tags.escape, number: tags.number, character: tags.character, atom: tags.atom,
        string: tags.string, special: tags.special(tags.variableName), variable: tags.variableName,
        definition: tags.definition(tags.variableName), standard: tags.standard(tags.name),
        punctuation: tags.punctuation,
    },
});
const highlightStyle = HighlightStyle.define([
    { tag: tags.comment, class: "tk-comment" },
    { tag: tags.keyword, class: "tk-keyword" },
    { tag: tags.operator, class: "tk-operator" },
    { tag: [tags.escape, tags.character, tags.number], class: "tk-constant" },
    { tag: tags.atom, class: "tk-atom" },
    { tag: tags.string, class: "tk-string" },
    { tag: [tags.variableName, tags.special(tags.variableName)], class: "tk-variable" },
    { tag: tags.punctuation, class: "tk-punctuation" },
    { tag: tags.invalid, class: "tk-invalid" },
]);

// ---- The language server's features ------------------------------------------
const client = new LspClient(lspWorker);
let lspVersion = 1;
let lspSent = 1;
let syncTimer = null;
let view;  // the editor, made below

function lspPosition(doc, pos) {
    const line = doc.lineAt(pos);
    return { line: line.number - 1, character: pos - line.from };
}
function offsetOf(doc, p) {
    if (p.line >= doc.lines) return doc.length;
    const line = doc.line(p.line + 1);
    return Math.min(line.from + p.character, line.to);
}

// The server is told the text as it stands before any request.
function syncNow() {
    if (syncTimer !== null) { clearTimeout(syncTimer); syncTimer = null; }
    if (lspSent === lspVersion) return;
    lspSent = lspVersion;
    client.notify("textDocument/didChange", {
        textDocument: { uri: URI, version: lspVersion },
        contentChanges: [{ text: view.state.doc.toString() }],
    });
}
function scheduleSync() {
    lspVersion++;
    if (syncTimer !== null) clearTimeout(syncTimer);
    syncTimer = setTimeout(syncNow, 120);
}

function applyWorkspaceEdit(edit) {
    const edits = [];
    if (edit?.changes?.[URI]) edits.push(...edit.changes[URI]);
    for (const dc of edit?.documentChanges ?? []) if (dc.textDocument?.uri === URI) edits.push(...dc.edits);
    if (edits.length === 0) return false;
    const doc = view.state.doc;
    const changes = edits.map((e) => ({ from: offsetOf(doc, e.range.start), to: offsetOf(doc, e.range.end), insert: e.newText }));
    view.dispatch({ changes });
    return true;
}

const severities = { 1: "error", 2: "warning", 3: "info", 4: "hint" };
let diagnosticsRound = 0;

client.on("textDocument/publishDiagnostics", async (params) => {
    if (params.uri !== URI) return;
    if (params.version !== undefined && params.version !== lspSent) return;
    const round = ++diagnosticsRound;
    const doc = view.state.doc;
    // The fixes: the server's code actions over the whole document, asked
    // for once, each given to the diagnostic it names (or, from a server
    // that names none, to the diagnostics of the line its edit is on).
    let actions = [];
    if (params.diagnostics.length > 0) {
        try {
            actions = (await client.request("textDocument/codeAction", {
                textDocument: { uri: URI },
                range: { start: { line: 0, character: 0 }, end: { line: doc.lines, character: 0 } },
                context: { diagnostics: params.diagnostics },
            })) ?? [];
        } catch { actions = []; }
    }
    if (round !== diagnosticsRound || view.state.doc !== doc) return;
    const editsOf = (a) => [...(a.edit?.changes?.[URI] ?? []),
                            ...(a.edit?.documentChanges ?? []).filter((c) => c.textDocument?.uri === URI).flatMap((c) => c.edits)];
    const lineOf = (a) => editsOf(a)[0]?.range.start.line ?? -1;
    const fixable = actions.filter((a) => editsOf(a).length > 0);
    const list = params.diagnostics.map((d) => {
        let from = offsetOf(doc, d.range.start), to = offsetOf(doc, d.range.end);
        if (to <= from) to = Math.min(doc.length, from + 1);
        const line = d.range.start.line;
        let own = fixable.filter((a) => (a.diagnostics ?? []).some((x) => x.message === d.message && x.range.start.line === line));
        if (own.length === 0) own = fixable.filter((a) => !a.diagnostics && lineOf(a) === line && a.title.endsWith(d.message));
        return {
            from, to, severity: severities[d.severity] ?? "error", source: d.code ? `tamsel ${d.code}` : "tamsel",
            message: d.message,
            actions: own.map((a) => ({ name: a.title, apply: () => applyWorkspaceEdit(a.edit) })),
        };
    });
    view.dispatch(setDiagnostics(view.state, list));
});

const hover = hoverTooltip(async (v, pos) => {
    syncNow();
    let r;
    try {
        r = await client.request("textDocument/hover", { textDocument: { uri: URI }, position: lspPosition(v.state.doc, pos) });
    } catch { return null; }
    if (!r || !r.contents) return null;
    const c = r.contents;
    const text = typeof c === "string" ? c : Array.isArray(c) ? c.map((x) => x.value ?? x).join("\n") : c.value;
    if (!text) return null;
    const doc = v.state.doc;
    return {
        pos: r.range ? offsetOf(doc, r.range.start) : pos,
        end: r.range ? offsetOf(doc, r.range.end) : pos,
        above: true,
        create() {
            const dom = document.createElement("pre");
            dom.className = "hover";
            dom.textContent = text;
            return { dom };
        },
    };
});

const completionTypes = { 14: "keyword", 21: "constant", 6: "variable", 3: "function" };
async function complete(ctx) {
    const word = ctx.matchBefore(/[^\s"|{}+#]*/);
    if (!word || (word.from === word.to && !ctx.explicit)) return null;
    syncNow();
    let r;
    try {
        r = await client.request("textDocument/completion", { textDocument: { uri: URI }, position: lspPosition(ctx.state.doc, ctx.pos) });
    } catch { return null; }
    const items = Array.isArray(r) ? r : r?.items ?? [];
    const doc = ctx.state.doc;
    // An item's own edit replaces its range (from its start to where the
    // cursor is when the item is taken); else the word before the cursor.
    const applyOf = (i) => {
        const edit = i.textEdit;
        if (!edit) return i.insertText ?? i.label;
        const range = edit.range ?? edit.replace ?? edit.insert;
        if (!range) return edit.newText;
        const start = offsetOf(doc, range.start);
        return (v, completion, from, to) => {
            v.dispatch({ changes: { from: Math.min(start, from), to, insert: edit.newText },
                         selection: { anchor: Math.min(start, from) + edit.newText.length }, userEvent: "input.complete" });
        };
    };
    return {
        from: word.from,
        options: items.map((i) => ({
            label: i.label, detail: i.detail, type: completionTypes[i.kind],
            info: typeof i.documentation === "string" ? i.documentation : i.documentation?.value,
            apply: applyOf(i),
        })),
    };
}

async function goToDefinition(v) {
    syncNow();
    let r;
    try {
        r = await client.request("textDocument/definition", { textDocument: { uri: URI }, position: lspPosition(v.state.doc, v.state.selection.main.head) });
    } catch (e) { status(`definition: ${e.message}`); return true; }
    const first = Array.isArray(r) ? r[0] : r;
    if (!first) { status("no definition here"); return true; }
    const range = first.targetSelectionRange ?? first.range;
    const doc = v.state.doc;
    v.dispatch({ selection: EditorSelection.range(offsetOf(doc, range.start), offsetOf(doc, range.end)), scrollIntoView: true });
    v.focus();
    return true;
}

async function rename(v) {
    if (!client.capabilities.renameProvider) {
        status("the language server offers no rename");
        return true;
    }
    syncNow();
    const sel = v.state.selection.main;
    const word = v.state.wordAt(sel.head);
    const current = word ? v.state.sliceDoc(word.from, word.to) : "";
    const name = window.prompt("New name", current);
    if (name === null || name === "") return true;
    try {
        const edit = await client.request("textDocument/rename", { textDocument: { uri: URI }, position: lspPosition(v.state.doc, sel.head), newName: name });
        if (!applyWorkspaceEdit(edit)) status("nothing to rename here");
    } catch (e) { status(`rename: ${e.message}`); }
    return true;
}

// ---- The panels: the command's output ----------------------------------------
let toolVersion = 0;
let shownVersion = -1;
let lastTrace = "";
let refreshTimer = null;
const timings = [];
window.tamselTimings = timings;  // each refresh: the edit's walk and check, in ms

function currentBytes() {
    return bytesOfText(view.state.doc.toString());
}

const pendingRuns = new Map();
let runId = 0;
toolWorker.addEventListener("message", (e) => {
    if (e.data?.kind !== "ran") return;
    const p = pendingRuns.get(e.data.id);
    if (p) { pendingRuns.delete(e.data.id); p(e.data.results); }
});
function runTool(runs, files) {
    const id = ++runId;
    return new Promise((resolve) => {
        pendingRuns.set(id, resolve);
        toolWorker.postMessage({ kind: "runs", id, files, runs });
    });
}

async function refresh() {
    refreshTimer = null;
    const version = toolVersion;
    const started = performance.now();
    const json = $("json").checked;
    const results = await runTool(
        [json ? ["--json", SCRIPT] : [SCRIPT], ["check", SCRIPT], ["macros", SCRIPT], ["--trace", SCRIPT]],
        { [SCRIPT]: currentBytes() });
    if (version !== toolVersion) return;  // a newer edit is on its way
    const [list, check, macros, trace] = results;
    $("commands").textContent = shown(list.stdout);
    $("errors").textContent = shown(list.stderr);
    $("diagnostics").textContent = shown(check.stdout) + shown(check.stderr);
    $("macros").textContent = shown(macros.stdout);
    lastTrace = shown(trace.stderr);
    showTrace();
    shownVersion = version;
    timings.push({ lines: view.state.doc.lines, total: performance.now() - started, runs: results.map((r) => r.ms) });
    if (timings.length > 50) timings.shift();
    setState("ready");
    refillIfAsked();
}

function scheduleRefresh() {
    toolVersion++;
    setState("busy");
    if (refreshTimer !== null) clearTimeout(refreshTimer);
    refreshTimer = setTimeout(refresh, 5);
}

// The trace of the statement under the cursor: the part of `tamsel --trace`
// that the statement's line heads.
function showTrace() {
    const line = view.state.doc.lineAt(view.state.selection.main.head).number;
    const head = new RegExp("^" + SCRIPT.replace(/\./g, "\\.") + ":(\\d+):");
    let best = null, bestLine = 0, current = null;
    const blocks = [];
    for (const l of lastTrace.split("\n")) {
        const m = head.exec(l);
        if (m) { current = { line: Number(m[1]), text: [l] }; blocks.push(current); }
        else if (current && l !== "") current.text.push(l);
    }
    for (const b of blocks) if (b.line <= line && b.line >= bestLine) { best = b; bestLine = b.line; }
    $("trace").textContent = best ? best.text.join("\n") + "\n" : "";
}

// The fill form: the command set with the values typed in, as
// `tamsel --fill KIND=VALUE... SCRIPT` gives it.
let fillAsked = false;
async function refill() {
    fillAsked = true;
    const args = [];
    for (const kind of ["nn", "b", "p"]) {
        const v = $("fill-" + kind).value;
        if (v !== "") args.push("--fill", `${kind}=${v}`);
    }
    const [r] = await runTool([[...args, SCRIPT]], { [SCRIPT]: currentBytes() });
    $("filled").textContent = shown(r.stdout) + shown(r.stderr);
}
function refillIfAsked() { if (fillAsked) refill(); }

// ---- Status, files, sharing, examples ----------------------------------------
function status(text) {
    $("status").textContent = text;
}

function load(bytes, name) {
    const text = textOfBytes(bytes);
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, selection: { anchor: 0 } });
    $("file-name").textContent = name ?? SCRIPT;
}

function shareAddress() {
    const url = new URL(window.location.href);
    url.hash = "s=" + base64url(currentBytes());
    return url.href;
}

function fromAddress() {
    const h = window.location.hash;
    if (!h.startsWith("#s=")) return null;
    return fromBase64url(h.slice(3));
}

// ---- The editor --------------------------------------------------------------
function makeEditor(text) {
    return new EditorView({
        parent: $("editor"),
        state: EditorState.create({
            doc: text,
            extensions: [
                // Lines end at LF only: a CR stays a character of the script,
                // so its bytes are kept as they are (CR LF mode reads it).
                EditorState.lineSeparator.of("\n"),
                lineNumbers(), highlightActiveLineGutter(), highlightSpecialChars(), history(), drawSelection(),
                highlightActiveLine(), highlightSelectionMatches(),
                tamselLanguage, syntaxHighlighting(highlightStyle),
                lintGutter(), hover, autocompletion({ override: [complete] }),
                keymap.of([
                    { key: "F12", run: (v) => { goToDefinition(v); return true; } },
                    { key: "F2", run: (v) => { rename(v); return true; } },
                    indentWithTab, ...completionKeymap, ...lintKeymap, ...searchKeymap, ...historyKeymap, ...defaultKeymap,
                ]),
                EditorView.updateListener.of((u) => {
                    if (u.docChanged) { scheduleRefresh(); scheduleSync(); }
                    else if (u.selectionSet) showTrace();
                }),
            ],
        }),
    });
}

async function start() {
    const bundled = examples[0];
    const fromHash = fromAddress();
    if (fromHash === null && window.location.hash.startsWith("#s=")) status("the address holds no script (not base64url): the bundled example instead");
    const initial = fromHash ?? Uint8Array.from(bundled.text, (c) => c.charCodeAt(0));
    view = makeEditor(textOfBytes(initial));
    window.tamselEditor = view;

    const menu = $("examples");
    examples.forEach((ex, i) => {
        const o = document.createElement("option");
        o.value = String(i);
        o.textContent = ex.title;
        menu.appendChild(o);
    });
    menu.addEventListener("change", () => {
        const ex = examples[Number(menu.value)];
        if (ex) load(Uint8Array.from(ex.text, (c) => c.charCodeAt(0)), ex.name);
        menu.value = "";
    });
    $("open").addEventListener("change", async () => {
        const f = $("open").files[0];
        if (!f) return;
        load(new Uint8Array(await f.arrayBuffer()), f.name);
        $("open").value = "";
    });
    $("save").addEventListener("click", () => {
        const a = document.createElement("a");
        a.href = URL.createObjectURL(new Blob([currentBytes()], { type: "application/octet-stream" }));
        a.download = $("file-name").textContent || SCRIPT;
        a.click();
        setTimeout(() => URL.revokeObjectURL(a.href), 1000);
    });
    $("share").addEventListener("click", async () => {
        const href = shareAddress();
        window.history.replaceState(null, "", href);
        $("share-address").value = href;
        try { await navigator.clipboard.writeText(href); status("address copied"); } catch { status("address in the field below"); }
    });
    window.addEventListener("hashchange", () => {
        const b = fromAddress();
        if (b) load(b, SCRIPT);
        else if (window.location.hash.startsWith("#s=")) status("the address holds no script (not base64url)");
    });
    $("json").addEventListener("change", scheduleRefresh);
    $("fill").addEventListener("submit", (e) => { e.preventDefault(); refill(); });

    const caps = await client.start("file:///work");
    client.notify("textDocument/didOpen", { textDocument: { uri: URI, languageId: "tamsel", version: lspVersion, text: view.state.doc.toString() } });
    const features = ["hoverProvider", "completionProvider", "definitionProvider", "codeActionProvider", "renameProvider"]
        .filter((k) => caps[k]).map((k) => k.replace("Provider", ""));
    $("features").textContent = "language server: " + features.join(", ");
    scheduleRefresh();
}

start();
