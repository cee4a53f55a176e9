// The page's bytes and texts (src/bytes.js) against Node's own encoders:
// one character per byte both ways, a character beyond U+00FF as UTF-8, and
// base64url without padding.
import { test } from "node:test";
import assert from "node:assert/strict";

import { textOfBytes, bytesOfText, base64url, fromBase64url } from "../src/bytes.js";

const every = Buffer.from(Array.from({ length: 256 }, (_, i) => i));
const cases = [
    Buffer.alloc(0), Buffer.from([0]), Buffer.from([0x80, 0x85, 0x9f, 0xff]), every,
    Buffer.from("devok \"OK\"\r\n\x1a", "latin1"), Buffer.alloc(100000, 0xe9),
];

test("bytes to text and back: one character per byte", () => {
    for (const b of cases) {
        const text = textOfBytes(new Uint8Array(b));
        assert.equal(text, b.toString("latin1"));
        assert.deepEqual(Buffer.from(bytesOfText(text)), b);
    }
});

test("a character beyond U+00FF is its UTF-8 bytes, the rest one byte each", () => {
    const table = [["\u20ac", "e282ac"], ["a\u20acb", "61e282ac62"], ["\u00e9\u0100", "e9c480"], ["\ud83d\ude00x", "f09f988078"]];
    for (const [text, hex] of table) assert.equal(Buffer.from(bytesOfText(text)).toString("hex"), hex, JSON.stringify(text));
});

test("base64url without padding, as Node writes it, and read back", () => {
    for (const b of cases) {
        const s = base64url(new Uint8Array(b));
        assert.equal(s, b.toString("base64url"));
        assert.deepEqual(Buffer.from(fromBase64url(s)), b);
    }
    // Padding is taken; what is no base64url is refused.
    assert.deepEqual(Buffer.from(fromBase64url("YQ==")), Buffer.from("a"));
    for (const bad of ["a", "ab+c", "ab/c", "a b", "YQ=a", "====="]) assert.equal(fromBase64url(bad), null, bad);
});
