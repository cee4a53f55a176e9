// Highlighting from the TextMate grammar of editors/ (tamsel.tmLanguage.json),
// read as it is: its rules are run here line by line, as a TextMate engine
// does, and each piece of text gets the scopes the grammar gives it, so the
// page colours a script as the editors do.  What it supports is what the
// grammar uses: match and begin/end rules, captures, name and contentName,
// includes from the repository, \G, and Oniguruma's \x{HH}.

// An Oniguruma pattern as a JavaScript one.  Lines are matched with their
// "\n" behind, so "$" is the place before it (or the very end), as in
// Oniguruma: JavaScript's own "$" with the m flag would also stop before a CR.
function convert(source) {
    let out = "", inClass = false;
    for (let i = 0; i < source.length; i++) {
        const c = source[i];
        if (c === "\\") {
            const hex = /^\\x\{([0-9A-Fa-f]+)\}/.exec(source.slice(i));
            if (hex) { out += "\\u" + hex[1].padStart(4, "0"); i += hex[0].length - 1; continue; }
            if (source[i + 1] === "G") { i++; continue; }  // the anchor: see `anchored`
            out += c + (source[i + 1] ?? "");
            i++;
            continue;
        }
        if (inClass) { if (c === "]") inClass = false; out += c; continue; }
        if (c === "[") { inClass = true; out += c; if (source[i + 1] === "]") { out += "]"; i++; } continue; }
        if (c === "$") { out += "(?=\\n|(?![\\s\\S]))"; continue; }
        out += c;
    }
    return out;
}

function compile(source) {
    const anchored = source.includes("\\G");
    const js = convert(source);
    return { re: new RegExp(js, "gu"), sticky: new RegExp(js, "yu"), anchored };
}

// The longest line that is tokenized (20,000 characters, as editors commonly
// limit it).
export const MAX_LINE = 20000;

export class Grammar {
    constructor(json) {
        this.json = json;
        this.compiled = new Map();
        this.resolved = new Map();
        this.root = { patterns: json.patterns };
    }

    regex(rule, key) {
        let m = this.compiled.get(rule);
        if (!m) this.compiled.set(rule, (m = {}));
        if (!m[key]) m[key] = compile(rule[key]);
        return m[key];
    }

    // The rules a set of patterns stands for, includes followed (made once
    // for each set).
    rules(patterns) {
        if (!patterns) return [];
        let r = this.resolved.get(patterns);
        if (!r) this.resolved.set(patterns, (r = this.resolve(patterns)));
        return r;
    }

    resolve(patterns, seen = new Set()) {
        const out = [];
        for (const p of patterns) {
            if (p.include) {
                const target = p.include === "$self" ? this.root : this.json.repository[p.include.slice(1)];
                if (!target || seen.has(target)) continue;
                seen.add(target);
                if (target.match || target.begin) out.push(target);
                else out.push(...this.resolve(target.patterns, seen));
            } else if (p.match || p.begin) {
                out.push(p);
            } else {
                out.push(...this.resolve(p.patterns, seen));
            }
        }
        return out;
    }

    // The stack a script starts with.
    initial() {
        return [{ rule: this.root, scopes: [this.json.scopeName], anchor: -1 }];
    }

    // Tokens of one line (without its line end): [{ from, to, scopes }],
    // and the stack the next line starts with.  The line is matched with
    // its "\n", as TextMate engines do: a rule may take it, and the rules
    // that end at the line's end are left behind it.
    line(text, stack) {
        // A very long line is one piece in the scopes it starts in, and the
        // next line starts where it did, as editors do: each rule's search
        // runs to the line's end, so tokenizing it could take a long time.
        if (text.length > MAX_LINE) {
            const top = stack[stack.length - 1];
            return { tokens: [{ from: 0, to: text.length, scopes: top.content ?? top.scopes }], stack };
        }
        const s = text + "\n";
        const tokens = [];
        stack = stack.map((f) => ({ ...f, anchor: -1 }));
        let pos = 0;
        const push = (from, to, scopes) => {
            if (to > from) tokens.push({ from, to: Math.min(to, text.length), scopes });
        };
        const captures = (match, at, caps, scopes) => {
            // Captures in the order of the groups; those not found pass over.
            if (!caps) return;
            let index = match.index;
            const groups = [];
            for (let g = 0; g < match.length; g++) {
                if (match[g] === undefined) continue;
                const start = g === 0 ? index : match.input.indexOf(match[g], index);
                groups.push({ g, start, end: start + match[g].length });
                if (g > 0 && start >= 0) index = start;
            }
            for (const { g, start, end } of groups) {
                const c = caps[String(g)];
                if (c && c.name && start >= 0) push(start, end, [...scopes, c.name]);
            }
        };
        // The last search of each pattern on this line: the first match at
        // or after `from` (null: none).  It is still the first match for any
        // later position up to its start, so a search is made again only
        // past it; without this a line of many pieces costs its length for
        // each piece.
        const found = new Map();
        let guard = 0;
        while (pos <= s.length && guard++ < 100000) {
            const top = stack[stack.length - 1];
            let best = null;
            const consider = (rule, key, isEnd) => {
                const r = this.regex(rule, key);
                let m;
                if (r.anchored) {
                    if (top.anchor < pos) return;
                    r.sticky.lastIndex = top.anchor;
                    m = r.sticky.exec(s);
                } else {
                    const last = found.get(r);
                    if (last && last.from <= pos && (last.m === null || last.m.index >= pos)) {
                        m = last.m;
                    } else {
                        r.re.lastIndex = pos;
                        m = r.re.exec(s);
                        found.set(r, { from: pos, m });
                    }
                }
                if (m && (!best || m.index < best.m.index)) best = { m, rule, isEnd };
            };
            if (top.rule.end) consider(top.rule, "end", true);
            for (const rule of this.rules(top.rule.patterns)) consider(rule, rule.match ? "match" : "begin", false);
            if (!best || best.m.index > s.length) {
                push(pos, text.length, top.content ?? top.scopes);
                break;
            }
            const { m, rule, isEnd } = best;
            const start = m.index, end = m.index + m[0].length;
            // At the line's end only ends are taken: a rule that begins there
            // would begin on nothing.
            if (!isEnd && start >= text.length) break;
            push(pos, start, top.content ?? top.scopes);
            if (isEnd) {
                const scopes = top.scopes;
                push(start, end, scopes);
                captures(m, start, rule.endCaptures ?? rule.captures, scopes);
                if (stack.length > 1) stack.pop();
                else if (end === start) break;  // the root has no end: nothing more to take
                pos = end;
            } else if (rule.match) {
                const scopes = rule.name ? [...(top.content ?? top.scopes), rule.name] : (top.content ?? top.scopes);
                push(start, end, scopes);
                captures(m, start, rule.captures, scopes);
                if (end === start) {
                    // An empty match takes nothing: the next character is plain.
                    push(start, start + 1, top.content ?? top.scopes);
                    pos = start + 1;
                } else {
                    pos = end;
                }
            } else {
                const scopes = rule.name ? [...(top.content ?? top.scopes), rule.name] : (top.content ?? top.scopes);
                push(start, end, scopes);
                captures(m, start, rule.beginCaptures ?? rule.captures, scopes);
                const content = rule.contentName ? [...scopes, rule.contentName] : scopes;
                stack.push({ rule, scopes, content, anchor: end });
                if (end === start && stack.length > 64) break;
                pos = end;
            }
        }
        // Nested captures come after their whole: keep the innermost piece
        // of text at each place, by cutting the line at every boundary.
        return { tokens: flatten(tokens, text.length), stack };
    }
}

// Tokens that may overlap (a capture inside its match) as a row of pieces,
// each with the scopes of the last token that covers it.
function flatten(tokens, length) {
    const owner = new Array(length).fill(null);
    for (const t of tokens) for (let i = Math.max(0, t.from); i < t.to && i < length; i++) owner[i] = t.scopes;
    const out = [];
    for (let i = 0; i < length; i++) {
        if (owner[i] === null) continue;
        const last = out[out.length - 1];
        if (last && last.to === i && last.scopes === owner[i]) last.to = i + 1;
        else out.push({ from: i, to: i + 1, scopes: owner[i] });
    }
    return out;
}

// The highlighting class of a list of scopes: the innermost scope that has
// one, by the first words of its name.
const classes = [
    ["invalid", "invalid"],
    ["comment", "comment"],
    ["keyword.control", "keyword"],
    ["keyword.operator", "operator"],
    ["keyword", "keyword"],
    ["storage", "keyword"],
    ["constant.character.escape", "escape"],
    ["constant.numeric", "number"],
    ["constant.character", "character"],
    ["constant", "atom"],
    ["string", "string"],
    ["variable.language", "special"],
    ["variable", "variable"],
    ["entity.name", "definition"],
    ["support", "standard"],
    ["punctuation", "punctuation"],
];

export function classOf(scopes) {
    for (let i = scopes.length - 1; i >= 0; i--) {
        const s = scopes[i];
        for (const [prefix, name] of classes) if (s === prefix || s.startsWith(prefix + ".")) return name;
    }
    return null;
}

export const classNames = [...new Set(classes.map(([, n]) => n))];
