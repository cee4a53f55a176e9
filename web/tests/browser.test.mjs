// The page in a real browser (headless Chromium), served on 127.0.0.1:
// what it shows is what the native command prints, its editor's language
// features work through the server in its worker, sharing round-trips,
// large and bad scripts leave it usable.  Saves docs/playground.png.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { launch, serve, openPage, ready, panels } from "./browser.mjs";
import { nativeTamsel, root, site } from "./settings.mjs";

const work = fs.mkdtempSync(path.join(os.tmpdir(), "tamsel-web-browser-"));
let chromium, server;

before(async () => {
    assert.ok(fs.existsSync(path.join(site(), "index.html")), `no page at ${site()}: build the wasm preset`);
    server = await serve(site());
    chromium = await launch();
});
after(async () => {
    await chromium?.close();
    await server?.close();
});

// What the native command prints for `bytes` saved as script.tsl: the
// four things the page shows, as text one character per byte.
function native(bytes, extra = []) {
    fs.writeFileSync(path.join(work, "script.tsl"), bytes);
    const run = (args) => {
        const r = spawnSync(nativeTamsel(), args, { cwd: work, maxBuffer: 1 << 28, env: { ...process.env, NO_COLOR: "1" } });
        if (r.error) throw r.error;
        return { out: r.stdout.toString("latin1"), err: r.stderr.toString("latin1") };
    };
    const list = run([...extra, "script.tsl"]), check = run(["check", ...extra, "script.tsl"]);
    const macros = run(["macros", ...extra, "script.tsl"]);
    return { commands: list.out, errors: list.err, diagnostics: check.out + check.err, macros: macros.out };
}

const shareUrl = (bytes) => server.url + "index.html#s=" + Buffer.from(bytes).toString("base64url");

async function fresh(url) {
    return openPage(chromium.browser, url);
}

function assertClean(page) {
    assert.deepEqual(page.outside, [], "requests that left the page");
    assert.deepEqual(page.errors, [], "the page's own failures");
}

// The page's elements are compared as wholes; a mismatch names the element.
function assertPanels(got, want, label) {
    for (const k of Object.keys(want)) assert.equal(got[k], want[k], `${label}: #${k}`);
}

test("every golden script opened by its address: the three elements are the native command's output", async () => {
    const golden = path.join(root, "tests/golden");
    const scripts = fs.readdirSync(golden).filter((f) => f.endsWith(".tsl")).sort();
    assert.ok(scripts.length > 0);
    const page = await fresh(server.url + "index.html");
    for (const f of scripts) {
        const bytes = fs.readFileSync(path.join(golden, f));
        await page.goto("about:blank");
        await page.goto(shareUrl(bytes));
        await ready(page);
        assertPanels(await panels(page), native(bytes), f);
    }
    assertClean(page);
    await page.close();
});

async function typeAtEnd(page, text) {
    await page.click(".cm-content");
    await page.keyboard.down("Control");
    await page.keyboard.press("End");
    await page.keyboard.up("Control");
    await page.keyboard.type(text);
}

test("a mistake typed shows its diagnostic, and its fix applied clears it", async (t) => {
    // A mistake the script has (its fix: "%nn%"), on the line before the end.
    const clean = Buffer.from('define "<CR>" | #0D\ndevok "OK<CR>"\nsetnr "AT%nn<CR>"\n');
    const page = await fresh(shareUrl(clean));
    assert.match((await panels(page)).diagnostics, /placeholder-near-miss/);
    await page.waitForSelector(".cm-lintRange-warning, .cm-lintRange-error", { timeout: 5000 });
    await typeAtEnd(page, 'profw "AT%NN%<CR>"');
    const typed = Date.now();
    await page.waitForFunction(() => document.querySelectorAll(".cm-lintRange-warning, .cm-lintRange-error").length === 2,
                               { timeout: 5000, polling: 5 });
    const shownAfter = Date.now() - typed;
    t.diagnostic(`diagnostic shown ${shownAfter} ms after the last keystroke`);
    assert.ok(shownAfter < 3000, `the diagnostic took ${shownAfter} ms`);
    await ready(page);
    assert.match((await panels(page)).diagnostics, /placeholder-near-miss/);

    // The fix, as a person takes it: the lint panel's action.
    await page.keyboard.down("Control");
    await page.keyboard.down("Shift");
    await page.keyboard.press("KeyM");
    await page.keyboard.up("Shift");
    await page.keyboard.up("Control");
    // One action for each of the two mistakes (the one typed, and one the
    // script had): each mends its own.
    await page.waitForSelector(".cm-panel.cm-panel-lint .cm-diagnosticAction", { timeout: 5000 });
    const actions = await page.$$eval(".cm-panel.cm-panel-lint .cm-diagnosticAction", (b) => b.map((x) => x.textContent));
    assert.equal(actions.length, 2, actions.join(" | "));
    for (let i = 0; i < 2; i++) {
        const action = await page.waitForSelector(".cm-panel.cm-panel-lint .cm-diagnosticAction", { timeout: 5000 });
        const before = await page.evaluate(() => window.tamselEditor.state.doc.toString());
        await action.click();
        await page.waitForFunction((b) => window.tamselEditor.state.doc.toString() !== b, { timeout: 5000 }, before);
        await ready(page);
        await page.waitForFunction((n) => document.querySelectorAll(".cm-lintRange-warning, .cm-lintRange-error").length <= n,
                                   { timeout: 5000 }, 1 - i);
    }
    await page.waitForFunction(() => !document.querySelector(".cm-lintRange-warning, .cm-lintRange-error"), { timeout: 5000 });
    await ready(page);
    const text = await page.evaluate(() => window.tamselEditor.state.doc.toString());
    assert.equal(text, clean.toString("latin1").replace("%nn", "%nn%") + 'profw "AT%nn%<CR>"');
    assertPanels(await panels(page), native(Buffer.from(text, "latin1")), "after the fix");
    assert.equal((await panels(page)).diagnostics, "");
    assertClean(page);
    await page.close();
});

test("the editor's language features come from the server: hover, completion, definition, rename", async () => {
    const script = 'define "<CR>" | #0D\ndevok "OK<CR>"\n';
    const page = await fresh(shareUrl(Buffer.from(script)));
    const coords = (pos) => page.evaluate((p) => {
        const c = window.tamselEditor.coordsAtPos(p);
        return { x: (c.left + c.right) / 2 + 1, y: (c.top + c.bottom) / 2 };
    }, pos);

    // Hover over the use of <CR>: what it stands for and where it is defined.
    const use = script.indexOf("<CR>", script.indexOf("devok")) + 1;
    const at = await coords(use);
    await page.mouse.move(at.x, at.y);
    const tip = await page.waitForSelector(".cm-tooltip-hover", { timeout: 5000 });
    const hoverText = await tip.evaluate((e) => e.textContent);
    assert.match(hoverText, /"<CR>" = "\\r"/);
    assert.match(hoverText, /defined at line 1/);
    await page.mouse.move(1, 1);

    // Go to definition (F12) from the use: the name on line 1.
    await page.evaluate((p) => { window.tamselEditor.dispatch({ selection: { anchor: p } }); window.tamselEditor.focus(); }, use);
    await page.keyboard.press("F12");
    await page.waitForFunction(() => {
        const v = window.tamselEditor;
        return v.state.doc.lineAt(v.state.selection.main.head).number === 1;
    }, { timeout: 5000 });
    const selected = await page.evaluate(() => {
        const v = window.tamselEditor, r = v.state.selection.main;
        return v.state.sliceDoc(r.from, r.to);
    });
    assert.match(selected, /<CR>/);

    // Completion on a new line: the server's keywords.
    await typeAtEnd(page, "pro");
    await page.waitForSelector(".cm-tooltip-autocomplete .cm-completionLabel", { timeout: 5000 });
    const labels = await page.$$eval(".cm-tooltip-autocomplete .cm-completionLabel", (e) => e.map((x) => x.textContent));
    for (const k of ["profinfo", "profinfoansw", "profw", "profr"]) assert.ok(labels.includes(k), labels.join(" "));
    // The editor takes no choice in the first moments a list is shown.
    await new Promise((r) => setTimeout(r, 200));
    await page.keyboard.press("Enter");
    await ready(page);
    const last = await page.evaluate(() => { const d = window.tamselEditor.state.doc; return d.line(d.lines).text; });
    assert.ok(labels.includes(last), `completion inserted ${JSON.stringify(last)}: ${JSON.stringify(await page.evaluate(() => window.tamselEditor.state.doc.toString()))}`);

    // Rename (F2) where the server offers it; else the page says so.
    const caps = await page.$eval("#features", (e) => e.textContent);
    await page.evaluate((p) => { window.tamselEditor.dispatch({ selection: { anchor: p } }); window.tamselEditor.focus(); }, use);
    if (caps.includes("rename")) {
        page.once("dialog", (d) => d.accept("<RET>"));
        await page.keyboard.press("F2");
        await page.waitForFunction(() => !window.tamselEditor.state.doc.toString().includes("<CR>"), { timeout: 5000 });
        const text = await page.evaluate(() => window.tamselEditor.state.doc.toString());
        assert.equal(text.split("<RET>").length - 1, 2, text);
    } else {
        await page.keyboard.press("F2");
        await page.waitForFunction(() => document.getElementById("status").textContent.includes("no rename"), { timeout: 5000 });
    }
    assertClean(page);
    await page.close();
});

test("the share address carries the script's bytes exactly, and opens to the same page", async () => {
    const cases = [
        Buffer.from('define "<CR>" | #0D\r\ndevok "OK<CR>"\r\n'),
        Buffer.from([0x64, 0x65, 0x76, 0x6f, 0x6b, 0x20, 0x22, 0xff, 0x00, 0x09, 0xe9, 0x22, 0x0a, 0x1a, 0x0a]),
        Buffer.from(""),
    ];
    for (const bytes of cases) {
        const page = await fresh(shareUrl(bytes));
        await page.click("#share");
        await page.waitForFunction(() => document.getElementById("share-address").value !== "");
        const address = await page.$eval("#share-address", (e) => e.value);
        const hash = new URL(address).hash;
        assert.ok(hash.startsWith("#s="), address);
        assert.equal(hash.slice(3), bytes.toString("base64url"));
        assert.ok(!hash.slice(3).includes("="), "no padding after #s=");
        const first = await panels(page);
        const again = await fresh(address);
        assert.deepEqual(await panels(again), first);
        assertPanels(first, native(bytes), `share of ${bytes.toString("hex")}`);
        assertClean(page);
        await page.close();
        await again.close();
    }
    // An address whose script is no base64url: said so, and the bundled example shown.
    const broken = await fresh(server.url + "index.html#s=no+such*script");
    assert.match(await broken.$eval("#status", (e) => e.textContent), /no script/);
    assertPanels(await panels(broken), native(fs.readFileSync(path.join(root, "examples/dl8_modem.tsl"))), "a broken address");
    await broken.close();

    // A character beyond one byte, typed: its UTF-8 bytes, as the server reads it.
    const page = await fresh(shareUrl(Buffer.from('devok "a"\n')));
    await typeAtEnd(page, 'devok "\u20ac"');
    await ready(page);
    await page.click("#share");
    await page.waitForFunction(() => document.getElementById("share-address").value.includes("#s="));
    const address = await page.$eval("#share-address", (e) => e.value);
    assert.deepEqual(Buffer.from(new URL(address).hash.slice(3), "base64url"), Buffer.from('devok "a"\ndevok "\u20ac"', "utf8"));
    await page.close();
});

test("a script of 10,000 lines: an edit is walked and checked quickly", async (t) => {
    const lines = [];
    for (let i = 0; lines.length < 10000; i++) {
        lines.push(`define "<M${i}>" | "v${i}<CR>"`);
        lines.push(`; remark ${i}`);
        lines.push(`devok "<M${i}>"`);
        lines.push(`profw "AT%nn%<M${i}>"`);
    }
    const bytes = Buffer.from('define "<CR>" | #0D\n' + lines.slice(0, 9999).join("\n") + "\n");
    const page = await fresh(shareUrl(bytes));
    assertPanels(await panels(page), native(bytes), "10,000 lines");
    const totals = [], walks = [];
    for (let k = 0; k < 7; k++) {
        await typeAtEnd(page, "x");
        const t0 = Date.now();
        await page.waitForFunction(() => document.body.dataset.state === "busy", { timeout: 5000, polling: 5 }).catch(() => {});
        await ready(page);
        totals.push(Date.now() - t0);
        const last = await page.evaluate(() => window.tamselTimings[window.tamselTimings.length - 1]);
        walks.push(last.runs[0] + last.runs[1]);  // the listing's walk and the check
    }
    const median = (a) => [...a].sort((x, y) => x - y)[a.length >> 1];
    t.diagnostic(`10,000 lines: walk and check ${median(walks).toFixed(1)} ms (median of ${walks.length}: ${walks.map((w) => w.toFixed(0)).join(", ")}); keystroke to ready ${median(totals)} ms`);
    // A bound for a loaded machine; the figures are reported above.
    assert.ok(median(walks) < 1500, `walk and check took ${median(walks)} ms`);
    const text = await page.evaluate(() => window.tamselEditor.state.doc.toString());
    assertPanels(await panels(page), native(Buffer.from(text, "latin1")), "10,000 lines, edited");
    assertClean(page);
    await page.close();
});

// The page's memory budget: a quarter of what its module may take (1 GiB),
// as the command's default is a quarter of the machine's.
const PAGE_BUDGET = ["--max-memory", "256M"];

test("bad input: the command's error, and the page stays usable", async (t) => {
    const doubling = ['define "<A0>" | "xy"'];
    for (let i = 1; i <= 40; i++) doubling.push(`define "<A${i}>" | "<A${i - 1}><A${i - 1}>"`);
    doubling.push('devok "<A40>"', 'deverror "still read"');
    const cases = [
        { name: "NUL bytes", bytes: Buffer.from('devok "a\0b"\n\0define "<X>" | "\0"\ndeverror "<X>"\n', "latin1") },
        { name: "a 5 MB line", bytes: Buffer.from('devok "' + "ab".repeat(2.5 * 1024 * 1024) + '"\ndeverror "<Q>"\n'), file: true },
        // Many pieces to colour on one line: the editor stays responsive.
        { name: "a 1 MB line of macro names", bytes: Buffer.from('devok "' + "<a>".repeat(350000) + '"\n'), file: true },
        { name: "a doubling definition", bytes: Buffer.from(doubling.join("\n") + "\n"), extra: PAGE_BUDGET },
    ];
    const page = await fresh(server.url + "index.html");
    for (const c of cases) {
        if (c.file) {
            const file = path.join(work, "big.tsl");
            fs.writeFileSync(file, c.bytes);
            const input = await page.$("#open");
            await input.uploadFile(file);
            await page.waitForFunction(() => document.getElementById("file-name").textContent === "big.tsl", { timeout: 20000 });
        } else {
            await page.goto("about:blank");
            await page.goto(shareUrl(c.bytes));
        }
        await ready(page, 60000);
        const want = native(c.bytes, c.extra ?? []);
        assertPanels(await panels(page), want, c.name);
        t.diagnostic(`${c.name}: ${want.errors.split("\n")[0] || want.diagnostics.split("\n")[0]}`);
        // Still usable: an example chosen from the menu is walked anew.
        await page.select("#examples", "0");
        await ready(page, 30000);
        const ex = fs.readFileSync(path.join(root, "examples/dl8_modem.tsl"));
        assertPanels(await panels(page), native(ex), `${c.name}, then the bundled example`);
    }
    assertClean(page);
    await page.close();
});

test("the JSON switch, the fill form and saving: as the command has them", async () => {
    const bytes = Buffer.from('define "<CR>" | #0D\r\nsetnr "AT#NR=%nn%<CR>"\r\nprofw "%@b1,b2,b3,b4,b5,b6,b7,b8%"\r\n\xff\n', "latin1");
    fs.writeFileSync(path.join(work, "script.tsl"), bytes);
    const run = (args) => spawnSync(nativeTamsel(), args, { cwd: work, env: { ...process.env, NO_COLOR: "1" } });
    const cmd = (args) => { const r = run(args); return r.stdout.toString("latin1") + r.stderr.toString("latin1"); };
    const page = await fresh(shareUrl(bytes));

    await page.click("#json");
    await ready(page);
    await page.waitForFunction(() => document.getElementById("commands").textContent.startsWith("["), { timeout: 5000 }).catch(() => {});
    assert.equal(await page.$eval("#commands", (e) => e.textContent), run(["--json", "script.tsl"]).stdout.toString("latin1"));
    await page.click("#json");
    await ready(page);

    const fills = [[["7", "", ""], ["--fill", "nn=7"]], [["text:x", "1,2", "real:2.5"], ["--fill", "nn=text:x", "--fill", "b=1,2", "--fill", "p=real:2.5"]]];
    for (const [values, args] of fills) {
        for (const [i, kind] of ["nn", "b", "p"].entries()) {
            await page.$eval(`#fill-${kind}`, (e, v) => { e.value = v; }, values[i]);
        }
        await page.click("#fill button");
        await page.waitForFunction((want) => document.getElementById("filled").textContent === want, { timeout: 5000 },
                                   cmd([...args, "script.tsl"])).catch(() => {});
        assert.equal(await page.$eval("#filled", (e) => e.textContent), cmd([...args, "script.tsl"]), args.join(" "));
    }

    // Save: the download is the script's bytes.
    const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "tamsel-web-save-"));
    const cdp = await page.createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    await page.click("#save");
    const saved = path.join(downloads, "script.tsl");
    for (let i = 0; i < 100 && !fs.existsSync(saved); i++) await new Promise((r) => setTimeout(r, 50));
    assert.deepEqual(fs.readFileSync(saved), bytes);
    assertClean(page);
    await page.close();
});

test("the bundled example, the cursor on a statement: its trace, and a screenshot for the docs", async () => {
    const page = await fresh(server.url + "index.html");
    await page.setViewport({ width: 1280, height: 800 });
    const options = await page.$$eval("#examples option", (o) => o.map((x) => x.textContent));
    assert.ok(options.some((o) => o.includes("dl8_modem.tsl")), options.join(" | "));
    assert.ok(options.length > 5, "the examples of docs/language.md are listed");
    const ex = fs.readFileSync(path.join(root, "examples/dl8_modem.tsl"));
    assertPanels(await panels(page), native(ex), "the bundled example");
    // The cursor on the line of the fourth keyword: the trace is that
    // statement's part of the command's --trace.
    fs.writeFileSync(path.join(work, "script.tsl"), ex);
    const trace = spawnSync(nativeTamsel(), ["--trace", "script.tsl"], { cwd: work }).stderr.toString("latin1");
    const heads = [...trace.matchAll(/^script\.tsl:(\d+): /gm)].map((m) => Number(m[1]));
    const line = heads[3];
    await page.evaluate((n) => {
        const v = window.tamselEditor;
        v.dispatch({ selection: { anchor: v.state.doc.line(n).from + 2 }, scrollIntoView: true });
        v.focus();
    }, line);
    const shown = await page.$eval("#trace", (e) => e.textContent);
    const block = trace.split(/(?=^script\.tsl:\d+: )/m).find((b) => b.startsWith(`script.tsl:${line}: `));
    assert.equal(shown, block);
    await page.screenshot({ path: path.join(root, "docs/playground.png") });
    assertClean(page);
    await page.close();
});
