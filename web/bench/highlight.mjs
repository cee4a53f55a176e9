// Times the page's highlighting (src/textmate.js) on lines of many pieces
// and on the bundled example: the median of several runs of each.
//   node bench/highlight.mjs [RUNS]
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Grammar } from "../src/textmate.js";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const grammar = new Grammar(JSON.parse(fs.readFileSync(path.join(root, "editors/tamsel.tmLanguage.json"), "utf8")));
const runs = Number(process.argv[2] ?? 9);
const example = fs.readFileSync(path.join(root, "examples/dl8_modem.tsl"), "latin1").split("\n");

const cases = [
    ["one line, 6,600 macro names", ['devok "' + "<a>".repeat(6600) + '"']],
    ["one line, 9,000 special names", ['devok "' + "%%".repeat(9000) + '"']],
    ["one line, 3,000 joined texts", ["define " + '"a" + '.repeat(3000)]],
    ["the bundled example, 100 times", Array.from({ length: 100 }, () => example).flat()],
];
for (const [name, lines] of cases) {
    const times = [];
    for (let r = 0; r < runs; r++) {
        const t0 = performance.now();
        let stack = grammar.initial();
        for (const l of lines) stack = grammar.line(l, stack).stack;
        times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    console.log(`${name}: median ${times[times.length >> 1].toFixed(1)} ms (min ${times[0].toFixed(1)}, max ${times[times.length - 1].toFixed(1)}, ${runs} runs)`);
}
