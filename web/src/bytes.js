// A script's bytes and the editor's text, one for one: a byte is the
// character of the same number (U+0000 to U+00FF), and a character above
// U+00FF, which only typing brings, is its UTF-8 bytes.  The language
// server reads the text it is sent the same way, so the page, the worker's
// commands and the server all see the same bytes.
export function textOfBytes(bytes) {
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
        s += String.fromCharCode.apply(null, bytes.subarray(i, Math.min(bytes.length, i + 0x8000)));
    }
    return s;
}

const utf8 = new TextEncoder();

export function bytesOfText(text) {
    let wide = false;
    for (let i = 0; i < text.length; i++) {
        if (text.charCodeAt(i) > 0xff) { wide = true; break; }
    }
    if (!wide) {
        const out = new Uint8Array(text.length);
        for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i);
        return out;
    }
    const parts = [];
    let run = "";
    const flush = () => {
        if (run) parts.push(Uint8Array.from(run, (c) => c.charCodeAt(0)));
        run = "";
    };
    for (const ch of text) {
        const cp = ch.codePointAt(0);
        if (cp <= 0xff) run += ch;
        else { flush(); parts.push(utf8.encode(ch)); }
    }
    flush();
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) { out.set(p, at); at += p.length; }
    return out;
}

// The share address's form: base64url of the bytes, without padding.
export function base64url(bytes) {
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
        s += String.fromCharCode.apply(null, bytes.subarray(i, Math.min(bytes.length, i + 0x8000)));
    }
    return btoa(s).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

// Null when `text` is not base64url (padding is taken, not needed).
export function fromBase64url(text) {
    if (!/^[A-Za-z0-9_-]*={0,2}$/.test(text)) return null;
    const plain = text.replace(/=+$/, "");
    if (plain.length % 4 === 1) return null;
    let b;
    try {
        b = atob(plain.replace(/-/g, "+").replace(/_/g, "/") + "===".slice((plain.length + 3) % 4));
    } catch {
        return null;
    }
    const out = new Uint8Array(b.length);
    for (let i = 0; i < b.length; i++) out[i] = b.charCodeAt(i);
    return out;
}
