// The playground's package checked by using it: unpacked, its index.html
// opened in Chromium from file://, the page walks the bundled example, lists
// it among the examples, and makes no request outside itself.
//   node package-check.mjs UNPACKED_FOLDER EXAMPLE_NAME
import assert from "node:assert/strict";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { launch, openPage, panels } from "./browser.mjs";

const [folder, example] = process.argv.slice(2);
if (!folder || !example) {
    console.error("usage: node package-check.mjs UNPACKED_FOLDER EXAMPLE_NAME");
    process.exit(2);
}
const chromium = await launch();
try {
    const page = await openPage(chromium.browser, pathToFileURL(path.join(path.resolve(folder), "index.html")).href);
    const options = await page.$$eval("#examples option", (o) => o.map((x) => x.textContent));
    assert.ok(options.some((o) => o.includes(example)), `the bundled example ${example} is not listed: ${options.join(" | ")}`);
    const shown = await panels(page);
    assert.match(shown.commands, /^ line  no keyword +command\n/, "the command set of the bundled example");
    assert.ok(shown.commands.split("\n").length > 3, shown.commands);
    assert.deepEqual(page.outside, [], "requests that left the page");
    assert.deepEqual(page.errors, [], "the page's failures");
    console.log(`package check: ${folder} opened from file://, ${options.length - 1} examples, ${shown.commands.split("\n").length - 2} commands`);
} finally {
    await chromium.close();
}
