// Builds the playground into a folder of static files:
//   node build.mjs --core BUILD/web/tamsel-core.js --out BUILD/web/site
// index.html and style.css as they are, and app.js: the page's script with
// the worker's (the WebAssembly module inside) and the examples.  The
// examples are the bundled example script and every ```tsl block of
// docs/language.md, under the heading it stands below.
import * as esbuild from "esbuild";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..");
const opt = {};
for (let i = 2; i < process.argv.length; i += 2) opt[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
if (!opt.core || !opt.out) {
    console.error("usage: node build.mjs --core tamsel-core.js --out FOLDER [--example NAME]");
    process.exit(2);
}
const exampleName = opt.example ?? "dl8_modem.tsl";

function examples() {
    const list = [];
    const bundled = path.join(root, "examples", exampleName);
    list.push({ title: `Bundled example: ${exampleName}`, name: exampleName, text: fs.readFileSync(bundled).toString("latin1") });
    const md = fs.readFileSync(path.join(root, "docs/language.md"), "latin1").split("\n");
    let heading = "", n = 0, block = null;
    for (const line of md) {
        if (block) {
            if (line.startsWith("```")) {
                n++;
                list.push({ title: `${heading} (${n})`, name: "example.tsl", text: block.join("\n") + "\n" });
                block = null;
            } else block.push(line);
        } else if (/^##+ /.test(line)) { heading = line.replace(/^#+ /, ""); n = 0; }
        else if (/^```tsl\s*$/.test(line)) block = [];
    }
    return list;
}

// The worker first: its code becomes a text of the page's script.
const worker = await esbuild.build({
    entryPoints: [path.join(here, "src/worker.js")],
    bundle: true, format: "iife", minify: true, write: false, platform: "browser", target: "es2020",
    // The module's loader has parts for Node that a page never runs.
    external: ["fs", "path", "crypto", "url", "ws", "worker_threads"],
    alias: { "tamsel-core": path.resolve(opt.core) },
    logLevel: "warning",
});
const workerText = worker.outputFiles[0].text;

const virtual = {
    name: "virtual",
    setup(b) {
        b.onResolve({ filter: /^virtual:/ }, (a) => ({ path: a.path, namespace: "virtual" }));
        b.onLoad({ filter: /.*/, namespace: "virtual" }, (a) => {
            if (a.path === "virtual:worker") return { contents: `export default ${JSON.stringify(workerText)};`, loader: "js" };
            if (a.path === "virtual:examples") return { contents: JSON.stringify(examples()), loader: "json" };
            return null;
        });
    },
};

fs.mkdirSync(opt.out, { recursive: true });
await esbuild.build({
    entryPoints: [path.join(here, "src/main.js")],
    bundle: true, format: "iife", minify: true, platform: "browser", target: "es2020",
    outfile: path.join(opt.out, "app.js"), plugins: [virtual], logLevel: "warning", legalComments: "none",
});
for (const f of ["index.html", "style.css"]) fs.copyFileSync(path.join(here, f), path.join(opt.out, f));
let total = 0;
for (const f of fs.readdirSync(opt.out)) total += fs.statSync(path.join(opt.out, f)).size;
console.log(`playground: ${opt.out} (${(total / 1024).toFixed(0)} KiB)`);
