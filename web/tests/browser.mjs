// What the browser tests share: Chromium, headless, found on PATH or in
// TAMSEL_CHROMIUM, driven by puppeteer-core; and the page's folder served on
// 127.0.0.1 by the test itself.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";

export { serve } from "../serve.mjs";

export function findChromium() {
    const named = process.env.TAMSEL_CHROMIUM;
    if (named) return named;
    for (const dir of (process.env.PATH ?? "").split(path.delimiter)) {
        for (const name of ["chromium", "chromium-browser"]) {
            const p = path.join(dir, name);
            try { fs.accessSync(p, fs.constants.X_OK); return p; } catch { /* not here */ }
        }
    }
    throw new Error("no Chromium on PATH: install it (scripts/deps.sh web) or name it in TAMSEL_CHROMIUM");
}

export async function launch() {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "tamsel-chromium-"));
    const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`];
    // Chromium will not start as root with its sandbox; no one else goes without it.
    if (process.getuid?.() === 0) args.push("--no-sandbox");
    const browser = await puppeteer.launch({ executablePath: findChromium(), args, headless: true, pipe: true });
    return { browser, close: async () => { await browser.close(); fs.rmSync(profile, { recursive: true, force: true }); } };
}

// A page that reports every request that would leave it.
export async function openPage(browser, url) {
    const page = await browser.newPage();
    page.outside = [];
    page.errors = [];
    page.on("request", (r) => {
        const u = r.url();
        if (!/^(http:\/\/127\.0\.0\.1[:/]|file:|blob:|data:)/.test(u)) page.outside.push(u);
    });
    page.on("pageerror", (e) => page.errors.push(e.message));
    await page.goto(url);
    await ready(page);
    return page;
}

// Waits until the page has walked and checked its latest edit.
export async function ready(page, timeout = 30000) {
    await page.waitForFunction(() => document.body.dataset.state === "ready", { timeout, polling: 10 });
}

export async function panels(page) {
    return page.evaluate(() => ({
        commands: document.getElementById("commands").textContent,
        errors: document.getElementById("errors").textContent,
        diagnostics: document.getElementById("diagnostics").textContent,
        macros: document.getElementById("macros").textContent,
    }));
}
