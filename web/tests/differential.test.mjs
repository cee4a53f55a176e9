// The tool library in WebAssembly against the native command: for every
// golden script and fuzz seed, each form of the command below gives the
// same standard output, standard error and exit status, byte for byte.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { loadCore } from "../src/core.mjs";
import { loadCoreFactory, nativeTamsel, root, scripts } from "./settings.mjs";

// The forms of the command, SCRIPT standing for the script's name; `stdin`
// gives the script on standard input instead.
const forms = [
    { args: ["SCRIPT"] },
    { args: ["--json", "SCRIPT"] },
    { args: ["--trace", "SCRIPT"] },
    { args: ["--lf", "SCRIPT"] },
    { args: ["--fill", "nn=7", "--fill", "b=text:x", "SCRIPT"] },
    // Reals read and written by the conversions of the system's own seam.
    { args: ["--fill", "nn=real:0.1", "--fill", "b=real:-1.5e300", "--fill", "p=real:2.5e-7", "SCRIPT"] },
    { args: ["--fill", "nn=real:4e-320", "SCRIPT"] },
    { args: ["--fill", "nn=real:1e999", "--fill", "b=real:1e-999", "--fill", "p=12345678901234567890", "SCRIPT"] },
    { args: ["check", "SCRIPT"] },
    { args: ["check", "--json", "SCRIPT"] },
    { args: ["check", "--format=sarif", "SCRIPT"] },
    { args: ["macros", "SCRIPT"] },
    { args: ["macros", "--json", "SCRIPT"] },
    { args: ["get", "devok", "--trace", "SCRIPT"] },
    { args: ["expand", "--script", "SCRIPT", "--trace", "<A>%nn%<CR>"] },
    { args: ["-"], stdin: true },
    { args: ["check", "-"], stdin: true },
    // A small budget: the failures of memory are the same ones.
    { args: ["--max-memory", "4K", "SCRIPT"] },
];

const core = await loadCore(loadCoreFactory());
const work = fs.mkdtempSync(path.join(os.tmpdir(), "tamsel-web-diff-"));
const tamsel = nativeTamsel();

function native(args, input) {
    const r = spawnSync(tamsel, args, { cwd: work, input, maxBuffer: 1 << 28, env: { ...process.env, NO_COLOR: "1" } });
    if (r.error) throw r.error;
    return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

function show(bytes) {
    return Buffer.from(bytes).toString("latin1");
}

// What differs between a run in WebAssembly and the native one, as lines.
function differences(label, got, want) {
    const out = [];
    if (got.status !== want.status) out.push(`${label}: status ${got.status}, native ${want.status}`);
    for (const stream of ["stdout", "stderr"]) {
        if (Buffer.compare(Buffer.from(got[stream]), want[stream]) !== 0)
            out.push(`${label}: ${stream} differs\n--- wasm\n${show(got[stream])}\n--- native\n${show(want[stream])}`);
    }
    return out;
}

test("every script, every form: the same bytes and status as the native command", () => {
    const list = scripts();
    assert.ok(list.length > 0, "no scripts found");
    const mismatches = [];
    for (const file of list) {
        const bytes = fs.readFileSync(file);
        const name = "script.tsl";
        fs.writeFileSync(path.join(work, name), bytes);
        core.writeFile(name, bytes);
        for (const form of forms) {
            const args = form.args.map((a) => (a === "SCRIPT" ? name : a));
            const input = form.stdin ? bytes : Buffer.alloc(0);
            const want = native(args, input);
            const got = core.run(args, input);
            mismatches.push(...differences(`${path.relative(root, file)}: tamsel ${args.join(" ")}`, got, want));
        }
    }
    assert.deepEqual(mismatches, []);
});

// Forms that read no script: the conversions of numbers to and from text
// (the system's own seam) among them.
const scriptless = [
    ["fill", "--escaped", "[%@p1,p2,p3,p4,p5,p6,p7,p8%]", "p=real:0.123456789012345678"],
    ["fill", "--escaped", "[%@b1,b2,b3,b4,b5,b6,b7,b8%]", "b=real:-1.5e300"],
    ["fill", "--escaped", "[%nn%]", "nn=real:2.5"],
    ["fill", "--escaped", "[%nn%]", "nn=real:1e-5000"],
    ["fill", "--escaped", "[%nn%]", "nn=2147483648"],
    ["fill", "--escaped", "[%nn%][%nn%][%nn%]", "nn=text:2.5", "nn=text:3.5", "nn=text:1e3"],
    ["fill", "--escaped", "[%nn%][%nn%]", "nn=text:0.5e1", "nn=text:-0.0"],
    ["fill", "--escaped", "[%nn%]", "nn=text:1e400"],
    ["fill", "--escaped", "[%nn%]", "nn=text:1e-400"],
    ["fill", "--escaped", "[%nn%]", "nn=text:12.5e-1"],
    // A list placeholder between numbers: the sum, written as a real.
    ...["real:0.123456789012345678", "real:1e300", "real:-2.5e-7", "real:123456789.125", "text:0.1", "real:-1e-310"]
        .map((v) => ["fill", "--escaped", "1%@p1,p2,p3,p4,p5,p6,p7,p8%2", `p=${v}`]),
    ["fill", "--escaped", "[%@p1,p2,p3,p4,p5,p6,p7,p8%]", "p=text:ab\\x00c"],
    ["expand", "--escaped", "%$%1..3$x%0%"],
    ["--version"],
    ["--help"],
    ["no-such-command"],
];

test("forms without a script: the same bytes and status as the native command", () => {
    const mismatches = [];
    for (const args of scriptless) {
        const want = native(args, Buffer.alloc(0));
        const got = core.run(args, "");
        mismatches.push(...differences(`tamsel ${args.join(" ")}`, got, want));
    }
    assert.deepEqual(mismatches, []);
});

// The comparison itself can fail: a run whose script differs on one side
// is told apart.
test("the comparison tells a different script apart", () => {
    core.writeFile("other.tsl", "devok \"a\"\n");
    fs.writeFileSync(path.join(work, "other.tsl"), "devok \"b\"\n");
    const d = differences("other.tsl", core.run(["other.tsl"], ""), native(["other.tsl"], Buffer.alloc(0)));
    assert.equal(d.length, 1);
    assert.match(d[0], /stdout differs/);
});
