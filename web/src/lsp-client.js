// The editor's client of the language protocol: requests with their
// answers, notifications both ways, over a worker's messages.
export class LspClient {
    constructor(worker) {
        this.worker = worker;
        this.next = 1;
        this.pending = new Map();
        this.handlers = new Map();
        this.capabilities = {};
        worker.addEventListener("message", (e) => {
            if (e.data?.kind !== "lsp") return;
            const m = e.data.message;
            if (m.id !== undefined && m.method === undefined) {
                const p = this.pending.get(m.id);
                if (!p) return;
                this.pending.delete(m.id);
                if (m.error) p.reject(Object.assign(new Error(m.error.message), { code: m.error.code }));
                else p.resolve(m.result);
            } else if (m.method) {
                this.handlers.get(m.method)?.(m.params);
            }
        });
    }

    post(message) {
        this.worker.postMessage({ kind: "lsp", message: { jsonrpc: "2.0", ...message } });
    }

    request(method, params) {
        const id = this.next++;
        return new Promise((resolve, reject) => {
            this.pending.set(id, { resolve, reject });
            this.post({ id, method, params });
        });
    }

    notify(method, params) {
        this.post({ method, params });
    }

    on(method, handler) {
        this.handlers.set(method, handler);
    }

    async start(rootUri) {
        const r = await this.request("initialize", {
            processId: null, rootUri, clientInfo: { name: "tamsel playground" },
            capabilities: {
                general: { positionEncodings: ["utf-16"] },
                textDocument: {
                    hover: { contentFormat: ["plaintext"] },
                    completion: { completionItem: { snippetSupport: false } },
                    publishDiagnostics: { versionSupport: true },
                    codeAction: {},
                    rename: { prepareSupport: false },
                    definition: {},
                },
            },
        });
        this.capabilities = r?.capabilities ?? {};
        this.notify("initialized", {});
        return this.capabilities;
    }
}
