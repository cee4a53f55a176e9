// The tool library in WebAssembly, as JavaScript calls it: one module, and
// a run of the command on it.  Used by the page's worker and by the Node
// tests alike, so that both drive the module one way.
//
//   const core = await loadCore(createTamselCore);
//   const { status, stdout, stderr } = core.run(["script.tsl"], input);
//   core.writeFile("script.tsl", bytes);
//
// stdout and stderr are Uint8Array, the exact bytes the command wrote.
const INPUT = "/tmp/tamsel-stdin";
const OUTPUT = "/tmp/tamsel-stdout";
const ERRORS = "/tmp/tamsel-stderr";

const encoder = new TextEncoder();

function bytesOf(data) {
    if (data === undefined || data === null) return new Uint8Array(0);
    if (typeof data === "string") return encoder.encode(data);
    return data instanceof Uint8Array ? data : new Uint8Array(data);
}

export async function loadCore(createTamselCore, options = {}) {
    const m = await createTamselCore({
        print: () => {},
        printErr: () => {},
        ...options,
    });
    const FS = m.FS;
    // The files a run reads: relative names are the page's own, in /work.
    FS.mkdirTree("/work");
    FS.chdir("/work");

    // argv in the module's memory: the table of addresses first (aligned as
    // malloc's block is), then "tamsel" and the args, each NUL-terminated.
    function run(args, input) {
        FS.writeFile(INPUT, bytesOf(input));
        const argv = ["tamsel", ...args].map((a) => bytesOf(a));
        const total = argv.reduce((n, a) => n + a.length + 1, 0);
        const block = m._malloc(total + 4 * argv.length);
        if (block === 0) throw new Error("no memory for the arguments");
        try {
            const table = block;
            let at = block + 4 * argv.length;
            argv.forEach((a, i) => {
                m.HEAPU8.set(a, at);
                m.HEAPU8[at + a.length] = 0;
                m.HEAPU32[(table >> 2) + i] = at;
                at += a.length + 1;
            });
            const status = m._tamsel_web_run(argv.length, table);
            const stdout = FS.readFile(OUTPUT);
            const stderr = FS.readFile(ERRORS);
            return { status, stdout, stderr };
        } finally {
            m._free(block);
            for (const f of [INPUT, OUTPUT, ERRORS]) {
                try { FS.unlink(f); } catch { /* not made */ }
            }
        }
    }

    return {
        run,
        writeFile: (name, data) => FS.writeFile(name, bytesOf(data)),
        removeFile: (name) => { try { FS.unlink(name); } catch { /* not there */ } },
        module: m,
    };
}
