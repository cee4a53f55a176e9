// The page's highlighting engine (src/textmate.js) against the tokenizer
// the editor extension uses (vscode-textmate over vscode-oniguruma, from
// editors/vscode/node_modules): the same scopes on every character of every
// example of the docs, the docs themselves read as scripts, the bundled
// example, the golden scripts and the fuzz seeds.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";

import { Grammar } from "../src/textmate.js";
import { root } from "./settings.mjs";

const grammarFile = path.join(root, "editors/tamsel.tmLanguage.json");
const extension = path.join(root, "editors/vscode");
const requireThere = createRequire(path.join(extension, "package.json"));

function texts() {
    const out = [];
    const md = fs.readFileSync(path.join(root, "docs/language.md"), "latin1");
    for (const m of md.matchAll(/^```tsl\n([\s\S]*?)^```/gm)) out.push(["docs/language.md example", m[1]]);
    // Whole documents read as scripts: prose with quotes, braces, bars and
    // percent signs in every order.
    for (const doc of ["docs/language.md", "docs/tamsel.md", "editors/README.md"])
        out.push([doc, fs.readFileSync(path.join(root, doc), "latin1")]);
    out.push(["examples/dl8_modem.tsl", fs.readFileSync(path.join(root, "examples/dl8_modem.tsl"), "latin1")]);
    const corpora = fs.readdirSync(path.join(root, "fuzz/corpus")).sort().map((d) => `fuzz/corpus/${d}`);
    for (const dir of ["tests/golden", ...corpora]) {
        for (const f of fs.readdirSync(path.join(root, dir)).sort()) {
            if (dir === "tests/golden" && !f.endsWith(".tsl")) continue;
            out.push([`${dir}/${f}`, fs.readFileSync(path.join(root, dir, f), "latin1")]);
        }
    }
    return out;
}

// Lines as the editor's document holds them: split at LF (a CR stays).
const lines = (text) => text.split("\n");

// The scopes of each character of each line, as "a b c" strings.
function perCharacter(tokensOfLine, line) {
    const out = new Array(line.length).fill("");
    for (const t of tokensOfLine) for (let i = t.from; i < t.to && i < line.length; i++) out[i] = t.scopes.join(" ");
    return out;
}

test("the page's engine gives every character the scopes the editor's tokenizer gives it", async (t) => {
    let vsctm, onig;
    try {
        vsctm = requireThere("vscode-textmate");
        onig = requireThere("vscode-oniguruma");
    } catch {
        t.skip("editors/vscode/node_modules is missing (editors/vscode/build.sh --deps-only installs it)");
        return;
    }
    const wasm = fs.readFileSync(requireThere.resolve("vscode-oniguruma/release/onig.wasm"));
    await onig.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
    const registry = new vsctm.Registry({
        onigLib: Promise.resolve({ createOnigScanner: (p) => new onig.OnigScanner(p), createOnigString: (s) => new onig.OnigString(s) }),
        loadGrammar: async () => vsctm.parseRawGrammar(fs.readFileSync(grammarFile, "utf8"), grammarFile),
    });
    const reference = await registry.loadGrammar("source.tamsel");
    const mine = new Grammar(JSON.parse(fs.readFileSync(grammarFile, "utf8")));
    const mismatches = [];
    let compared = 0;
    for (const [name, text] of texts()) {
        let theirs = vsctm.INITIAL, ours = mine.initial();
        lines(text).forEach((line, i) => {
            const r = reference.tokenizeLine(line, theirs, 0);
            theirs = r.ruleStack;
            const o = mine.line(line, ours);
            ours = o.stack;
            const want = perCharacter(r.tokens.map((x) => ({ from: x.startIndex, to: x.endIndex, scopes: x.scopes })), line);
            const got = perCharacter(o.tokens, line);
            compared += line.length;
            for (let c = 0; c < line.length; c++) {
                if (got[c] !== want[c]) {
                    mismatches.push(`${name}:${i + 1}:${c + 1} ${JSON.stringify(line.slice(0, 60))}: page "${got[c]}", editor "${want[c]}"`);
                    break;
                }
            }
        });
    }
    t.diagnostic(`${compared} characters compared`);
    assert.deepEqual(mismatches.slice(0, 20), []);
});

test("a line longer than the limit is one piece, and the next line starts where it did", async () => {
    const { MAX_LINE } = await import("../src/textmate.js");
    const g = new Grammar(JSON.parse(fs.readFileSync(grammarFile, "utf8")));
    const cases = [
        // [lines, scopes of the long line's piece, what the line after it shows]
        [["devok \"" + "<a>".repeat(MAX_LINE), "devok \"x\""], ["source.tamsel"], "keyword.other.device.tamsel"],
        [["profw {", " \"" + "<a>".repeat(MAX_LINE) + "\"", "}"], ["source.tamsel", "meta.statement.keyword.tamsel", "meta.block.tamsel"], "punctuation.section.block.end.tamsel"],
    ];
    for (const [lines, scopes, after] of cases) {
        let stack = g.initial();
        let long = null, last = null;
        for (const line of lines) {
            const r = g.line(line, stack);
            if (line.length > MAX_LINE) long = r; else last = r;
            stack = r.stack;
        }
        assert.equal(long.tokens.length, 1);
        assert.deepEqual(long.tokens[0].scopes, scopes);
        assert.ok(last.tokens.some((t) => t.scopes.includes(after)), JSON.stringify(last.tokens));
    }
});
