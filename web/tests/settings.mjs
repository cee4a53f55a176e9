// Where the web tests find what they compare: the native command, the
// WebAssembly build, the scripts of the tree.  Each comes from a setting in
// the environment, else from the tree's usual build folders.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

function firstThere(list, what) {
    for (const p of list) if (p && fs.existsSync(p)) return path.resolve(p);
    throw new Error(`${what} not found (tried ${list.filter(Boolean).join(", ")})`);
}

// TAMSEL_NATIVE: the tamsel program the WebAssembly build is compared with.
export const nativeTamsel = () =>
    firstThere([process.env.TAMSEL_NATIVE, path.join(root, "build/default/bin/tamsel")], "the native tamsel");

// TAMSEL_WEB_BUILD: the wasm preset's build folder.
export const webBuild = () =>
    firstThere([process.env.TAMSEL_WEB_BUILD, path.join(root, "build/wasm")], "the WebAssembly build");

export function loadCoreFactory() {
    const file = path.join(webBuild(), "web/tamsel-core.js");
    return createRequire(import.meta.url)(file);
}

// The folder of static files the preset makes.
export const site = () => path.join(webBuild(), "web/site");

// The scripts every web test goes over: the golden scripts and the fuzz seeds.
export function scripts() {
    const list = [];
    const golden = path.join(root, "tests/golden");
    for (const f of fs.readdirSync(golden).sort()) if (f.endsWith(".tsl")) list.push(path.join(golden, f));
    const corpus = path.join(root, "fuzz/corpus");
    for (const dir of fs.readdirSync(corpus).sort()) {
        for (const f of fs.readdirSync(path.join(corpus, dir)).sort()) list.push(path.join(corpus, dir, f));
    }
    return list;
}
