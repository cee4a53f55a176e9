// Serves a folder of static files on 127.0.0.1, for the page's tests and
// for a local try (scripts/web.sh):
//   node serve.mjs FOLDER [PORT]     (PORT 0 or none: a free one)
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png" };

// Serves `folder` on 127.0.0.1 (a free port); resolves to { url, close }.
export function serve(folder, port = 0) {
    const server = http.createServer((req, res) => {
        const name = decodeURIComponent(new URL(req.url, "http://x").pathname).replace(/^\/+/, "") || "index.html";
        const file = path.join(folder, name);
        // Nothing outside the folder.
        if (!file.startsWith(folder + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
            res.writeHead(404); res.end(); return;
        }
        res.writeHead(200, { "Content-Type": types[path.extname(file)] ?? "application/octet-stream" });
        fs.createReadStream(file).pipe(res);
    });
    return new Promise((resolve) => {
        server.listen(port, "127.0.0.1", () => resolve({
            url: `http://127.0.0.1:${server.address().port}/`,
            close: () => new Promise((r) => server.close(r)),
        }));
    });
}


if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
    const folder = path.resolve(process.argv[2] ?? ".");
    const { url } = await serve(folder, Number(process.argv[3] ?? 0));
    console.log(`serving ${folder} at ${url} (Ctrl-C ends it)`);
}
