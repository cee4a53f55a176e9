'use strict';
// Tests of editors/tamsel.tmLanguage.json with the tokenizer and regular
// expression engine that the editor itself uses (vscode-textmate over
// vscode-oniguruma).
//
//   node grammar_test.js GROUP SOURCE_DIR [TAMSEL [EDITOR]]
//
// GROUP is one of
//   examples     every ```tsl example of the docs, the bundled example and the
//                golden scripts tokenised without a failure of the tokenizer;
//                the lines the grammar shows as device statements are the
//                lines the tamsel command reads as commands (needs TAMSEL)
//   scopes       a table of chosen lines and the scopes expected on them
//   keywords     generated first words (every keyword and directive in mixed
//                case, near misses, prefixes, indented, non-ASCII look-alikes):
//                the grammar takes a word where tamsel does (needs TAMSEL)
//   definitions  generated definition lines (bar rules, refused ones, blocks):
//                the grammar shows a value where tamsel defines (needs TAMSEL)
//   values       generated keyword statements: the value rebuilt from what the
//                grammar shows as read is the command tamsel reads (needs TAMSEL)
//   markdown     the injection grammar for ```tsl fences: docs/language.md in
//                a stand-in Markdown grammar, its tsl examples embedded
//   vim          examples, keywords, definitions and values for the Vim syntax, in
//                the editor EDITOR (vim or nvim, a fourth argument)
//
// The npm packages come from editors/vscode/node_modules (npm ci there).

const fs = require('fs');
const path = require('path');
const os = require('os');
const { execFileSync } = require('child_process');
const { createRequire } = require('module');

const [group, sourceDir, tamsel] = process.argv.slice(2);
if (!group || !sourceDir) {
  console.error('usage: node grammar_test.js examples|scopes|keywords|definitions SOURCE_DIR [TAMSEL]');
  process.exit(2);
}
const extensionDir = path.join(sourceDir, 'editors', 'vscode');
const requireFromExtension = createRequire(path.join(extensionDir, 'package.json'));
// Loaded only for the groups that tokenise with the grammar.
let vsctm, oniguruma;
function loadTokenizer() {
  try {
    vsctm = requireFromExtension('vscode-textmate');
    oniguruma = requireFromExtension('vscode-oniguruma');
  } catch (e) {
    console.error(`cannot load vscode-textmate/vscode-oniguruma from ${extensionDir}/node_modules: run npm ci there (${e.message})`);
    process.exit(1);
  }
}

const grammarFile = path.join(sourceDir, 'editors', 'tamsel.tmLanguage.json');

// The tokenizer reports a grammar that loops (a rule entered and left without
// advancing) on the console and then gives up on the rest of the line: count
// every such message as a failure.
const tokenizerErrors = [];
const consoleError = console.error;
console.error = (...args) => { tokenizerErrors.push(args.join(' ')); };
const say = (...args) => consoleError(...args);

async function loadGrammar() {
  loadTokenizer();
  const wasm = fs.readFileSync(requireFromExtension.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (s) => new oniguruma.OnigString(s),
    }),
    loadGrammar: async (scopeName) => {
      if (scopeName !== 'source.tamsel') return null;
      return vsctm.parseRawGrammar(fs.readFileSync(grammarFile, 'utf8'), grammarFile);
    },
  });
  const grammar = await registry.loadGrammar('source.tamsel');
  if (!grammar) throw new Error('the grammar source.tamsel did not load');
  return grammar;
}

// Lines as the library reads them: LF or CR LF ends a line.
function splitLines(text) {
  const lines = text.split('\n').map((l) => (l.endsWith('\r') ? l.slice(0, -1) : l));
  if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
  return lines;
}

// Tokenises a text line by line; each line gets its tokens
// [{start, end, scopes}]. A tokenizer failure throws with the line.
function tokenize(grammar, text) {
  let stack = vsctm.INITIAL;
  const result = [];
  splitLines(text).forEach((line, i) => {
    const before = tokenizerErrors.length;
    const r = grammar.tokenizeLine(line, stack, 0);
    if (r.stoppedEarly) throw new Error(`line ${i + 1}: the tokenizer stopped early: ${JSON.stringify(line)}`);
    if (tokenizerErrors.length > before) {
      throw new Error(`line ${i + 1}: ${tokenizerErrors.slice(before).join('; ')}: ${JSON.stringify(line)}`);
    }
    const tokens = r.tokens.map((t) => ({ start: t.startIndex, end: t.endIndex, scopes: t.scopes }));
    // The tokens cover the line from its first character to its last.
    let at = 0;
    for (const t of tokens) {
      if (t.start !== at) throw new Error(`line ${i + 1}: token gap at column ${at}`);
      at = t.end;
    }
    if (line.length && at < line.length) throw new Error(`line ${i + 1}: tokens end at ${at} of ${line.length}`);
    result.push({ text: line, tokens });
    stack = r.ruleStack;
  });
  return result;
}

function scopesAt(line, column) {
  const t = line.tokens.find((tok) => tok.start <= column && column < tok.end);
  return t ? t.scopes : [];
}

// True when some scope of the list is the name or begins with it and a dot.
function hasScope(scopes, name) {
  return scopes.some((s) => s === name || s.startsWith(name + '.'));
}

// Runs tamsel with --json on a script; a walk that stops at a failure (exit
// status 2) gives what it wrote before and the line of the failure.
function tamselJson(args, script) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tamsel-grammar-'));
  const file = path.join(dir, 'script.tsl');
  fs.writeFileSync(file, script, 'latin1');
  try {
    return { output: JSON.parse(execFileSync(tamsel, [...args, file], { encoding: 'latin1', stdio: 'pipe' })) };
  } catch (e) {
    if (e.status !== 2 || !e.stdout) throw e;
    return { output: JSON.parse(e.stdout), failedLine: JSON.parse(e.stderr.split('\n')[0]).line };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The keyword lines tamsel reads, and the line of a failure that stopped it
// (Infinity when none did).
function tamselCommandLines(script) {
  const r = tamselJson(['--json'], script);
  return { lines: r.output.commands.map((c) => [c.line, c.keyword]), stop: r.failedLine || Infinity };
}

let failures = 0;
function fail(message) {
  failures += 1;
  say(`FAIL ${message}`);
}

// ---------------------------------------------------------------------------
// What a highlighter shows of each line, as facts comparable with what the
// tamsel command reads: the device keyword shown in the first column (its
// word in small letters, or null), whether the line shows a definition with
// its bar and value, and whether it shows an undefinition with a quoted name.
// A view turns a script into these facts, one per line.

// What a character gives to a value: 'str' (a character of a quoted text),
// 'esc' (half of a doubled quote), 'code' (part of a #HH code), or null.
function grammarClass(scopes) {
  if (hasScope(scopes, ESC)) return 'esc';
  if (hasScope(scopes, CODE) || hasScope(scopes, BADCODE)) return 'code';
  if (hasScope(scopes, STR) && !hasScope(scopes, 'punctuation.definition.string') &&
      !hasScope(scopes, 'invalid.illegal.unclosed-quote.tamsel')) return 'str';
  return null;
}

const VIM_CLASSES = new Map([
  ['tamselDoubledQuote', 'esc'],
  ...['tamselCode', 'tamselBadCode', 'tamselNameCode', 'tamselNameBadCode'].map((g) => [g, 'code']),
  ...['tamselString', 'tamselOpenString', 'tamselNameString', 'tamselNameOpenString', 'tamselMacro', 'tamselSpecial',
    'tamselPlaceholder', 'tamselRepeat', 'tamselRepeatOp', 'tamselRepeatHead', 'tamselRepeatNumber',
    'tamselRepeatBadNumber', 'tamselRepeatRange', 'tamselRepeatDollar', 'tamselCounter', 'tamselBodySpecial']
    .map((g) => [g, 'str']),
]);

function grammarView(grammar) {
  return (script) => tokenize(grammar, script).map((line) => {
    const first = line.tokens[0];
    const firstIs = (scope) => first !== undefined && first.start === 0 && hasScope(first.scopes, scope);
    const anywhere = (scope) => line.tokens.some((t) => hasScope(t.scopes, scope));
    const quotedName = (() => {
      const c = line.text.indexOf('"<');
      return c >= 0 && hasScope(scopesAt(line, c + 1), STR) && !hasScope(scopesAt(line, c + 1), IGNORED);
    })();
    const classes = [];
    for (const t of line.tokens) {
      for (let c = t.start; c < t.end && c < line.text.length; c++) classes.push(grammarClass(t.scopes));
    }
    return {
      classes,
      keyword: firstIs(KW) ? line.text.slice(first.start, first.end).toLowerCase() : null,
      // Only a definition's bar has this scope (on a block's closing line
      // for a name that is a block).
      define: anywhere(BAR),
      undefine: firstIs(UNDEF) && quotedName,
    };
  });
}

// The same facts from vim or Neovim: the syntax groups of every column,
// dumped by the editor running headless without the user's settings.
function vimView(editor) {
  return (script) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tamsel-vim-'));
    try {
      const file = path.join(dir, 'script.tsl');
      const out = path.join(dir, 'out.txt');
      fs.writeFileSync(file, script, 'latin1');
      fs.writeFileSync(path.join(dir, 'dump.vim'), [
        'set encoding=utf-8',
        "execute 'set runtimepath^=' . fnameescape($TAMSEL_VIM_RTP)",
        'filetype on',
        'syntax on',
        "execute 'edit ' . fnameescape($TAMSEL_VIM_FILE)",
        'let s:out = [&filetype]',
        "for s:l in range(1, line('$'))",
        '  let s:text = getline(s:l)',
        "  let s:first = strlen(s:text) ? synIDattr(synID(s:l, 1, 1), 'name') : ''",
        '  let s:n = 0',
        "  while s:n < strlen(s:text) && synIDattr(synID(s:l, s:n + 1, 1), 'name') ==# s:first",
        '    let s:n += 1',
        '  endwhile',
        '  let s:groups = []',
        '  for s:c in range(1, strlen(s:text))',
        "    call add(s:groups, synIDattr(synID(s:l, s:c, 1), 'name'))",
        '  endfor',
        '  let s:name = stridx(s:text, \'"<\')',
        "  let s:nameGroup = s:name >= 0 ? synIDattr(synID(s:l, s:name + 2, 1), 'name') : ''",
        "  call add(s:out, join([s:first, s:n, s:nameGroup, join(s:groups, ',')], \"\\t\"))",
        'endfor',
        'call writefile(s:out, $TAMSEL_VIM_OUT)',
        'qall!',
      ].join('\n') + '\n');
      const args = ['-es', '-N', '-u', 'NONE', '-i', 'NONE', '-S', path.join(dir, 'dump.vim')];
      const r = require('child_process').spawnSync(editor, editor === 'nvim' ? ['--headless', ...args] : args, {
        env: { ...process.env, TAMSEL_VIM_RTP: path.join(sourceDir, 'editors', 'vim'), TAMSEL_VIM_FILE: file, TAMSEL_VIM_OUT: out },
        stdio: ['ignore', 'ignore', 'pipe'], encoding: 'utf8', timeout: 120000,
      });
      if (r.error) throw new Error(`${editor}: ${r.error.message}`);
      if (r.stderr) throw new Error(`${editor} wrote on its error output: ${r.stderr}`);
      const rows = fs.readFileSync(out, 'latin1').split('\n').filter((l, i, all) => i < all.length - 1 || l !== '');
      const filetype = rows.shift();
      if (filetype !== 'tamsel') throw new Error(`${editor} gave a .tsl file the file type ${JSON.stringify(filetype)}`);
      const lines = splitLines(script);
      return rows.map((row, i) => {
        const [first, n, nameGroup, groups] = row.split('\t');
        const all = groups ? groups.split(',') : [];
        return {
          classes: all.map((g) => VIM_CLASSES.get(g) || null),
          keyword: first === 'tamselKeyword' ? lines[i].slice(0, Number(n)).toLowerCase() : null,
          define: all.includes('tamselBar'),
          undefine: first === 'tamselUndefine' && (nameGroup === 'tamselMacro' || nameGroup === 'tamselString') &&
            !all.includes('tamselRest'),
        };
      });
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  };
}

// Lines shown with a device keyword: [line number (1-based), the word].
function keywordLinesOf(facts) {
  const found = [];
  facts.forEach((f, i) => { if (f.keyword) found.push([i + 1, f.keyword]); });
  return found;
}

// ---------------------------------------------------------------------------
// examples
function fencedExamples(markdown) {
  const out = [];
  const re = /^```tsl\n([\s\S]*?)^```$/gm;
  let m;
  while ((m = re.exec(markdown)) !== null) {
    out.push({ text: m[1], line: markdown.slice(0, m.index).split('\n').length });
  }
  return out;
}

function exampleScripts() {
  const sources = [];
  for (const doc of ['docs/language.md', 'docs/tamsel.md', 'README.md']) {
    const md = fs.readFileSync(path.join(sourceDir, doc), 'utf8');
    for (const ex of fencedExamples(md)) sources.push({ name: `${doc}:${ex.line}`, text: ex.text });
  }
  const languageExamples = sources.filter((s) => s.name.startsWith('docs/language.md')).length;
  if (languageExamples < 10) fail(`only ${languageExamples} tsl examples found in docs/language.md`);
  for (const dir of ['examples', 'tests/golden']) {
    for (const f of fs.readdirSync(path.join(sourceDir, dir)).filter((n) => n.endsWith('.tsl')).sort()) {
      sources.push({ name: `${dir}/${f}`, text: fs.readFileSync(path.join(sourceDir, dir, f), 'latin1') });
    }
  }
  return sources;
}

// Every example tokenised (a tokenizer failure throws), and the lines shown
// as keyword statements are the ones tamsel reads as commands.
function testExamples(view) {
  if (!tamsel) throw new Error('the examples need the tamsel command');
  const sources = exampleScripts();
  let stopped = 0;
  for (const src of sources) {
    let facts;
    try {
      facts = view(src.text);
    } catch (e) {
      fail(`${src.name}: ${e.message}`);
      continue;
    }
    const read = tamselCommandLines(src.text);
    // A failing statement stops the command's walk: compare the lines before it.
    const shown = JSON.stringify(keywordLinesOf(facts).filter(([l]) => l < read.stop));
    if (shown !== JSON.stringify(read.lines)) {
      fail(`${src.name}: keyword lines shown ${shown}, read by tamsel ${JSON.stringify(read.lines)}`);
    }
    if (read.stop !== Infinity) stopped += 1;
  }
  say(`examples: ${sources.length} scripts, ${stopped} of them stopped by a failure`);
}

// ---------------------------------------------------------------------------
// scopes
//
// Each case: a script, then checks [line (0-based), text, occurrence, scope].
// Every character of the occurrence-th (0-based) appearance of the text on
// that line must carry the scope; a scope written "!name" must be absent.
const C = 'comment.line.semicolon.tamsel';
const PASSED = 'comment.line.passed-over.tamsel';
const IGNORED = 'comment.line.ignored.tamsel';
const KW = 'keyword.other.device.tamsel';
const DEF = 'keyword.control.directive.define.tamsel';
const UNDEF = 'keyword.control.directive.undefine.tamsel';
const STR = 'string.quoted.double.tamsel';
const ESC = 'constant.character.escape.quote.tamsel';
const CODE = 'constant.character.code.tamsel';
const BADCODE = 'invalid.illegal.char-code.tamsel';
const JOIN = 'keyword.operator.join.tamsel';
const BAR = 'keyword.operator.definition.tamsel';
const BLOCK = 'meta.block.tamsel';
const OPEN = 'punctuation.section.block.begin.tamsel';
const CLOSE = 'punctuation.section.block.end.tamsel';
const NN = 'variable.parameter.placeholder.number.tamsel';
const LIST = 'variable.parameter.placeholder.list.tamsel';
const MACRO = 'variable.other.macro.tamsel';
const SPECIAL = 'constant.language.special-name.tamsel';
const REP = 'meta.repetition.tamsel';
const BODY = 'meta.repetition.body.tamsel';
const REPOP = 'keyword.operator.repetition';
const NUM = 'constant.numeric.repetition';
const BADNUM = 'invalid.illegal.number.tamsel';
const COUNTER = 'variable.other.counter.tamsel';

const scopeCases = [
  // comments and lines passed over
  ['; a comment line\n  ; indented: no comment\nhello there\n}\n',
    [[0, '; a comment line', 0, C], [1, ';', 0, PASSED], [1, ';', 0, '!' + C],
      [2, 'hello there', 0, PASSED], [3, '}', 0, PASSED]]],
  ['devok  "OK"        ; a remark\n',
    [[0, '; a remark', 0, C], [0, '"OK"', 0, STR], [0, '"OK"', 0, '!' + C]]],
  // keywords and directives in the first column, any case, as a prefix
  ['DevOK  "any case"\ndevokay "ay is not a value"\n  devok "not read"\n\tdevok "tab"\n',
    [[0, 'DevOK', 0, KW], [0, '"any case"', 0, STR],
      [1, 'devok', 0, KW], [1, 'ay "ay is not a value"', 0, IGNORED], [1, '"ay', 0, '!' + STR],
      [2, 'devok', 0, '!' + KW], [2, '  devok "not read"', 0, PASSED], [2, '"not read"', 0, '!' + STR],
      [3, 'devok', 0, PASSED]]],
  ['profinfoansw "a"\nPROFINFO "b"\nprofinfoans "c"\nMessigOff "d"\nmessigon "e"\nSETNR\n',
    [[0, 'profinfoansw', 0, KW], [0, '"a"', 0, STR], [1, 'PROFINFO', 0, KW],
      [2, 'profinfo', 0, KW], [2, 'ans "c"', 0, IGNORED],
      [3, 'MessigOff', 0, KW], [4, 'messigon', 0, KW], [5, 'SETNR', 0, KW]]],
  ['setimeout "AT"\n\u017Fetnr "long s"\ndevo\u212A "kelvin"\n',
    [[0, 'setimeout "AT"', 0, PASSED], [0, 'setimeout', 0, '!' + KW],
      [1, 'etnr', 0, PASSED], [2, 'devo', 0, PASSED]]],
  ['DEFINE "<CR>" | #0D\nUnDefine "<CR>" rest\nundefined "<LF>"\n',
    [[0, 'DEFINE', 0, DEF], [0, '"<CR>"', 0, 'meta.definition.name.tamsel'], [0, '|', 0, BAR],
      [0, '#0D', 0, 'meta.definition.value.tamsel'], [0, '#0D', 0, CODE],
      [1, 'UnDefine', 0, UNDEF], [1, '"<CR>"', 0, STR], [1, 'rest', 0, IGNORED],
      [2, 'undefine', 0, UNDEF], [2, 'd "<LF>"', 0, IGNORED]]],
  // quoted texts and the doubled quote
  ['devok "say ""hi"""\ndevok "a""b"\ndevok """"\ndevok "" "x"\ndevok "open\n',
    [[0, '""', 0, ESC], [0, 'hi', 0, STR], [0, 'hi', 0, '!' + ESC], [0, '""', 1, ESC],
      [0, '"', 5, 'punctuation.definition.string.end.tamsel'],
      [1, '""', 0, ESC], [1, 'b', 0, STR],
      [2, '""', 1, ESC], [2, '"', 3, 'punctuation.definition.string.end.tamsel'],
      [3, '"x"', 0, STR], [3, ' ', 1, '!' + STR],
      [4, '"', 0, 'invalid.illegal.unclosed-quote.tamsel'], [4, 'open', 0, STR]]],
  // character codes and joins
  ['devok "AT" "Z"#0D#0a\ndevok #41#4A#ZZ#4G\ndevok "AT" + "Z" + #0D\ndevok #"a" x\n',
    [[0, '#0D', 0, CODE], [0, '#0a', 0, CODE], [0, '"Z"', 0, STR],
      [1, '#41', 0, CODE], [1, '#ZZ', 0, BADCODE], [1, '#4G', 0, BADCODE],
      [2, '+', 0, JOIN], [2, '+', 1, JOIN], [2, '"Z"', 0, STR], [2, '#0D', 0, CODE],
      // the code takes '"a'; the quote behind it opens a text that runs to the end
      [3, '#"a', 0, BADCODE], [3, '"', 1, 'invalid.illegal.unclosed-quote.tamsel'], [3, ' x', 0, STR]]],
  // what ends a value
  ['devok "kept" | rest of the line\ndevok "a" + x "b"\ndevok OK\n',
    [[0, '| rest of the line', 0, IGNORED], [0, '| rest', 0, '!' + BAR],
      [1, 'x "b"', 0, IGNORED], [1, '+', 0, JOIN], [2, 'OK', 0, IGNORED]]],
  // blocks
  ['initdev {  "not read"\n    "AT&F"          ; factory settings\n    "E0" "V1"\n\n; a comment adds nothing\n' +
    '    devok "swallowed"\n    "X" }\n    {\n        "nested"\n    }\n} "end" junk\ndevok "after"\n',
    [[0, '{', 0, OPEN], [0, '"not read"', 0, IGNORED], [0, '"not read"', 0, '!' + STR],
      [1, '"AT&F"', 0, STR], [1, '"AT&F"', 0, BLOCK], [1, '; factory settings', 0, C],
      [2, '"V1"', 0, STR], [4, '; a comment adds nothing', 0, C],
      [5, 'devok', 0, '!' + KW], [5, 'devok "swallowed"', 0, IGNORED],
      [6, '}', 0, IGNORED], [6, '}', 0, '!' + CLOSE],
      [7, '{', 0, OPEN], [8, '"nested"', 0, STR], [9, '}', 0, CLOSE], [9, '}', 0, BLOCK],
      [10, '}', 0, CLOSE], [10, '"end"', 0, STR], [10, '"end"', 0, '!' + BLOCK],
      [10, '"end"', 0, 'meta.statement.keyword.tamsel'], [10, 'junk', 0, IGNORED],
      [11, 'devok', 0, KW]]],
  ['define "<RESET>" | {\n    "<AT>RST"\n} + "<CR>"\nfirstinit "x"\n',
    [[0, '{', 0, OPEN], [1, '"<AT>RST"', 0, 'meta.definition.value.tamsel'], [1, '<AT>', 0, MACRO],
      [2, '}', 0, CLOSE], [2, '+', 0, JOIN], [2, '"<CR>"', 0, 'meta.definition.value.tamsel'],
      [3, 'firstinit', 0, KW]]],
  // the bar of a definition, and definitions refused for want of one
  ['define "<INIT>" |{\n    "ATZ"\n}\ninitdev "<INIT>"\ndefine "<X>" |x\ndefine "a" x | "b"\ndefine "<Y>" |{ \n}\n',
    [[0, '|{', 0, IGNORED], [0, '{', 0, '!' + OPEN], [0, '|', 0, '!' + BAR],
      [1, '"ATZ"', 0, PASSED], [2, '}', 0, PASSED], [3, 'initdev', 0, KW],
      [4, '|x', 0, IGNORED], [5, 'x | "b"', 0, IGNORED], [5, '|', 0, '!' + BAR],
      [6, '|', 0, BAR], [6, '{', 0, OPEN], [7, '}', 0, CLOSE]]],
  // macro-shaped names and the placeholders
  ['settimeout "<AT>TO=%nn%<CR>"\nprofw "%@b1,b2,b3,b4,b5,b6,b7,b8%"\nsetinprior "%@p1,p2,p3,p4,p5,p6,p7,p8%"\n' +
    'devok "%NN% %@b1,b2% <no name> %@P1,P2,P3,P4,P5,P6,P7,P8%"\n',
    [[0, '<AT>', 0, MACRO], [0, '<CR>', 0, MACRO], [0, '%nn%', 0, NN], [0, 'TO=', 0, '!' + MACRO],
      [1, '%@b1,b2,b3,b4,b5,b6,b7,b8%', 0, LIST], [2, '%@p1,p2,p3,p4,p5,p6,p7,p8%', 0, LIST],
      [3, '%NN%', 0, '!' + NN], [3, '%@b1,b2%', 0, '!' + LIST], [3, '<no name>', 0, '!' + MACRO],
      [3, '%@P1', 0, '!' + LIST]]],
  // the special names and repetition blocks
  ['define "%%"  | "%"\ndevok "100%%"\ndevok "%%$%1..2$x%0%"\ndevok "end%0%"\n',
    [[0, '%%', 0, SPECIAL], [1, '%%', 0, SPECIAL], [2, '%%', 0, SPECIAL], [2, '$%1..2$x', 0, '!' + REP],
      [2, '%0%', 0, SPECIAL], [3, '%0%', 0, SPECIAL]]],
  ['profr "%$%1..8$<AT>PR%$?<CR>%0%" "after"\n',
    [[0, '%$%', 0, REPOP + '.begin.tamsel'], [0, '1', 0, NUM + '.start.tamsel'], [0, '..', 0, REPOP + '.range.tamsel'],
      [0, '8', 0, NUM + '.end.tamsel'], [0, '$', 1, REPOP + '.body.tamsel'], [0, '<AT>', 0, BODY],
      [0, '<AT>', 0, MACRO], [0, '%$', 1, COUNTER], [0, '?', 0, BODY], [0, '%0%', 0, REPOP + '.end.tamsel'],
      [0, '%0%', 0, '!' + SPECIAL], [0, '"after"', 0, '!' + REP], [0, 'after', 0, STR]]],
  ['devok "%$%x0A..x0C$[%$]%0%"\ndevok "%$% 5..7$%$ %0%"\ndevok "%$%$0A..0X0C$%$,%0%"\n' +
    'devok "%$%a..3$x%0%"\ndevok "%$%1..3 $x%0%"\ndevok "AT%$%1..3$x"\ndevok "%$%1..2$[%$%1..2$%$%0%]%0%"\n' +
    'devok "%$%1..2$a%%0%"\ndevok "%$%1..2$a%%b%0%"\n',
    [[0, 'x0A', 0, NUM + '.start.tamsel'], [0, 'x0C', 0, NUM + '.end.tamsel'], [0, '%$', 1, COUNTER],
      [1, ' 5', 0, NUM + '.start.tamsel'],
      [2, '$0A', 0, NUM + '.start.tamsel'], [2, '0X0C', 0, NUM + '.end.tamsel'],
      [3, 'a', 0, BADNUM], [3, '3', 0, NUM + '.end.tamsel'],
      [4, '1', 0, NUM + '.start.tamsel'], [4, '3 ', 0, BADNUM],
      [5, '%$%', 0, '!' + REP], [5, '1..3', 0, '!' + NUM],
      [6, '%$%', 1, '!' + REPOP + '.begin.tamsel'], [6, '%$', 1, COUNTER], [6, '%0%', 0, REPOP + '.end.tamsel'],
      [6, ']', 0, '!' + REP], [6, '%0%', 1, SPECIAL],
      [7, '%0%', 0, REPOP + '.end.tamsel'], [7, '%', 0, '!' + SPECIAL],
      [8, '%%', 0, SPECIAL], [8, '%%', 0, BODY]]],
  // a character 26 ends the input
  ['devok "a"\ndevok "b\x1Ac"\ndevok "d"\n',
    [[0, 'devok', 0, KW], [1, '\x1A', 0, 'invalid.illegal.eof-char.tamsel'],
      [1, 'c"', 0, 'comment.block.unread.tamsel'], [2, 'devok', 0, '!' + KW],
      [2, 'devok "d"', 0, 'comment.block.unread.tamsel']]],
];

function testScopes(grammar) {
  let checks = 0;
  scopeCases.forEach(([script, expectations], caseIndex) => {
    let lines;
    try {
      lines = tokenize(grammar, script);
    } catch (e) {
      fail(`scope case ${caseIndex}: ${e.message}`);
      return;
    }
    for (const [lineNo, needle, occurrence, scope] of expectations) {
      checks += 1;
      const line = lines[lineNo];
      const where = `case ${caseIndex} line ${lineNo} ${JSON.stringify(line ? line.text : '')}`;
      if (!line) { fail(`${where}: no such line`); continue; }
      let at = -1;
      for (let k = 0; k <= occurrence; k++) {
        at = line.text.indexOf(needle, at + 1);
        if (at < 0) break;
      }
      if (at < 0) { fail(`${where}: ${JSON.stringify(needle)} #${occurrence} not found`); continue; }
      const negate = scope.startsWith('!');
      const name = negate ? scope.slice(1) : scope;
      for (let c = at; c < at + needle.length; c++) {
        const scopes = scopesAt(line, c);
        if (hasScope(scopes, name) === negate) {
          fail(`${where}: column ${c} of ${JSON.stringify(needle)} ${negate ? 'has' : 'lacks'} ${name}: ${scopes.join(' ')}`);
          break;
        }
      }
    }
  });
  say(`scopes: ${scopeCases.length} scripts, ${checks} checks`);
}

// ---------------------------------------------------------------------------
// keywords and directives against the tamsel command
const KEYWORDS = ['firstinit', 'devok', 'deverror', 'initdev', 'initansw', 'profinfo', 'profinfoansw', 'profw',
  'profr', 'settimeout', 'setinchan', 'setinprior', 'messigon', 'messigoff', 'setnr'];
const DIRECTIVES = ['define', 'undefine'];

function caseVariants(word) {
  const alternate = (w, start) => [...w].map((ch, i) => ((i + start) % 2 ? ch.toUpperCase() : ch)).join('');
  return [word, word.toUpperCase(), word[0].toUpperCase() + word.slice(1), alternate(word, 0), alternate(word, 1)];
}

function candidateWords() {
  const words = [];
  for (const w of [...KEYWORDS, ...DIRECTIVES]) {
    words.push(...caseVariants(w));
    words.push(w.slice(0, -1), w + 'x', w + 'ay', ' ' + w, '\t' + w, w.slice(1), w.replace(/e/, '\u00e9'));
    words.push(w.replace(/s/, '\u017f'), w.replace(/k/, '\u212a'), w.replace(/i/, '\u0131'));
  }
  words.push('profinfoans', 'profinfoanswer', 'PROFINFOANSWX', 'setimeout', 'messigo', 'undefinedevok', 'defin', '');
  return [...new Set(words)];
}

function testKeywords(view, who) {
  if (!tamsel) throw new Error('the keywords need the tamsel command');
  const words = candidateWords();
  // Device keywords: the command lists each keyword line with its word.
  const script = words.map((w, i) => `${w} "v${i}"`).join('\n') + '\n';
  const asBytes = (text) => Buffer.from(text, 'utf8').toString('latin1');
  const shown = new Map(keywordLinesOf(view(asBytes(script))));
  const read = new Map(tamselCommandLines(asBytes(script)).lines);
  for (let l = 1; l <= words.length; l++) {
    if (shown.get(l) !== read.get(l)) {
      fail(`${JSON.stringify(words[l - 1])}: ${who} ${shown.get(l) || 'no keyword'}, tamsel ${read.get(l) || 'no keyword'}`);
    }
  }
  // Directives: each word in front of a definition of a name of its own, and
  // in front of an undefinition of a name defined on the line before. A
  // definition is shown with its bar; an undefinition with its quoted name
  // (letters right behind the word, as in undefinex, leave no name to read).
  const lines = [];
  const defineAt = [];
  const undefineAt = [];
  words.forEach((w, i) => {
    defineAt.push(lines.length);
    lines.push(`${w} "<d${i}>" | "v"`);
    lines.push(`define "<u${i}>" | "v"`);
    undefineAt.push(lines.length);
    lines.push(`${w} "<u${i}>"`);
  });
  const dscript = asBytes(lines.join('\n') + '\n');
  const facts = view(dscript);
  const names = new Set(tamselJson(['macros', '--json'], dscript).output.dynamic.map((e) => e.name));
  words.forEach((w, i) => {
    const defines = facts[defineAt[i]].define;
    const undefines = facts[undefineAt[i]].undefine;
    if (defines !== names.has(`<d${i}>`)) {
      fail(`${JSON.stringify(w)}: ${who} ${defines ? 'shows' : 'does not show'} a definition, tamsel ${names.has(`<d${i}>`) ? 'defines' : 'does not define'}`);
    }
    if (undefines !== !names.has(`<u${i}>`)) {
      fail(`${JSON.stringify(w)}: ${who} ${undefines ? 'shows' : 'does not show'} an undefinition, tamsel ${names.has(`<u${i}>`) ? 'keeps' : 'removes'} the name`);
    }
  });
  say(`keywords: ${words.length} first words compared with tamsel`);
}

// ---------------------------------------------------------------------------
// definitions against the tamsel command: is a value shown (the bar given
// the definition's scope) exactly where a definition is taken?
function testDefinitions(view, who) {
  if (!tamsel) throw new Error('the definitions need the tamsel command');
  const tails = ['| "v"', '|"v"', '|x', '| x', '|xy', '|', '||', '|{', '|{ ', '| {', ' \t| #41', 'x | "v"',
    '+ | "v"', '#4 | "v"', '"more" | "v"', '; | "v"', '|\t', '| ;', '|;;', '{\n} | "v"', '{\n}|'];
  const lines = [];
  const at = [];
  tails.forEach((tail, i) => {
    at.push(lines.length);
    lines.push(...`define "<n${i}>" ${tail}`.split('\n'));
    // A block the definition may or may not take, closed on the next line.
    if (tail.includes('|') && tail.includes('{')) lines.push('}');
  });
  const script = lines.join('\n') + '\n';
  const facts = view(script);
  const names = new Set(tamselJson(['macros', '--json'], script).output.dynamic.map((e) => e.name));
  tails.forEach((tail, i) => {
    // A definition whose name is a block shows its bar on the block's closing line.
    const shown = facts.slice(at[i], at[i + 1] === undefined ? facts.length : at[i + 1]).some((f) => f.define);
    const defined = [...names].some((n) => n.startsWith(`<n${i}>`));
    if (shown !== defined) {
      fail(`define "<n${i}>" ${JSON.stringify(tail)}: ${who} ${shown ? 'shows' : 'does not show'} a value, tamsel ${defined ? 'defines' : 'refuses'}`);
    }
  });
  if (names.size < 5) fail(`only ${names.size} of the definitions were taken: the fixture is broken`);
  say(`definitions: ${tails.length} definition lines compared with tamsel`);
}

// ---------------------------------------------------------------------------
// values: generated keyword statements (quoted texts, doubled quotes, codes
// good and bad, joins, blocks nested and not, remarks, text that ends a
// value, unclosed quotes, keyword lines inside blocks) without macros, so
// that each command is its literal value as read. The value rebuilt from
// what the highlighter shows as read must be tamsel's command.
function randomScript(seed, statements) {
  let state = seed >>> 0;
  const next = (n) => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return (state >>> 8) % n;
  };
  const pick = (list) => list[next(list.length)];
  const pieces = ['"t"', '"a b"', '"x""y"', '""', '""""', '"""q"', '"q;"', '"|"', '#41', '#0a', '#7e', '#4G', '#ZZ',
    '#', '#"', '#;x', '+', ' ', '\t', '  ', 'junk', '; remark', '| x', ';', 'x"q"', '"open', '}', '"}"', '{', '{', '{'];
  const words = ['devok', 'DEVERROR', 'InitDev', 'profinfoansw', 'profinfo', 'setnr', 'messigOFF'];
  const lines = [];
  // Appends a value to the last line of `lines`; a block adds lines of its own.
  const value = (depth) => {
    const count = next(6);
    for (let k = 0; k < count; k++) {
      const p = pick(pieces);
      if (p !== '{') {
        lines[lines.length - 1] += p;
        continue;
      }
      if (depth >= 2) continue;
      // The block opens here: the rest of this line is not read.
      lines[lines.length - 1] += '{' + (next(2) ? ' "behind"' : '');
      const inner = next(4);
      for (let b = 0; b < inner; b++) {
        const kind = next(8);
        if (kind === 0) lines.push('');
        else if (kind === 1) lines.push('; comment in a block');
        else if (kind === 2) lines.push('    ' + pick(words) + ' "swallowed"');
        else {
          lines.push(pick(['', '  ', '\t']));
          value(depth + 1);
        }
      }
      lines.push(pick(['', '  ', '\t']) + '}');
    }
  };
  for (let i = 0; i < statements; i++) {
    const kind = next(10);
    if (kind === 0) { lines.push('; comment'); continue; }
    if (kind === 1) { lines.push('  devok "indented"'); continue; }
    lines.push(pick(words) + pick([' ', '  ', '\t', '']));
    value(0);
  }
  return lines.join('\n') + '\n';
}

// The value of each keyword statement as shown: [line, value].
function shownValues(facts, script) {
  const lines = splitLines(script);
  const values = [];
  let current = null;
  facts.forEach((f, i) => {
    if (f.keyword) {
      current = [i + 1, ''];
      values.push(current);
    }
    if (!current) return;
    const text = lines[i];
    let c = 0;
    while (c < text.length) {
      const cls = f.classes[c];
      let end = c + 1;
      while (end < text.length && f.classes[end] === cls) end += 1;
      const run = text.slice(c, end);
      if (cls === 'str') {
        current[1] += run;
      } else if (cls === 'esc') {
        current[1] += '"'.repeat(run.length / 2);
      } else if (cls === 'code') {
        // Codes side by side: each is '#' and the two characters behind it;
        // its value is read up to the first character that is no hexadecimal digit.
        for (let k = 0; k < run.length; k += 3) {
          const digits = /^[0-9A-Fa-f]*/.exec(run.slice(k + 1, k + 3))[0];
          current[1] += String.fromCharCode(digits ? parseInt(digits, 16) & 255 : 0);
        }
      }
      c = end;
    }
  });
  return values;
}

function testValues(view, who) {
  if (!tamsel) throw new Error('the values need the tamsel command');
  let compared = 0;
  for (const seed of [1, 2, 3, 4, 5, 6, 7, 8]) {
    const script = randomScript(seed, 60);
    const shown = new Map(shownValues(view(script), script));
    const read = new Map(tamselJson(['--json'], script).output.commands.map((c) => [c.line, c.command]));
    const lines = splitLines(script);
    for (const l of new Set([...shown.keys(), ...read.keys()])) {
      compared += 1;
      if (shown.get(l) !== read.get(l)) {
        fail(`seed ${seed} line ${l} ${JSON.stringify(lines[l - 1])}: ${who} shows ${JSON.stringify(shown.get(l))}, tamsel reads ${JSON.stringify(read.get(l))}`);
      }
    }
  }
  if (compared < 300) fail(`only ${compared} statements compared: the generator is broken`);
  say(`values: ${compared} generated statements compared with tamsel`);
}

// ---------------------------------------------------------------------------
// markdown: the injection grammar for ```tsl fences, in a stand-in Markdown
// grammar that has a fenced block rule of its own for any label (as the
// editor's has): every tsl example of docs/language.md comes out embedded,
// highlighted as a script, and the other fences do not.
const markdownStandIn = {
  scopeName: 'text.html.markdown',
  patterns: [
    {
      begin: '(^|\\G)(\\s*)(`{3,}|~{3,})\\s*([^`~\\s]*)[^`~]*$',
      end: '(^|\\G)(\\2|\\s{0,3})(\\3)\\s*$',
      name: 'markup.fenced_code.block.markdown',
      beginCaptures: { 3: { name: 'punctuation.definition.markdown' } },
      endCaptures: { 3: { name: 'punctuation.definition.markdown' } },
    },
    { match: '.+', name: 'meta.paragraph.markdown' },
  ],
};

async function testMarkdown() {
  loadTokenizer();
  const wasm = fs.readFileSync(requireFromExtension.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const injection = path.join(sourceDir, 'editors', 'tamsel.markdown.tmLanguage.json');
  const injectionGrammar = JSON.parse(fs.readFileSync(injection, 'utf8'));
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (s) => new oniguruma.OnigString(s),
    }),
    loadGrammar: async (scopeName) => {
      if (scopeName === 'text.html.markdown') return vsctm.parseRawGrammar(JSON.stringify(markdownStandIn), 'markdown.json');
      if (scopeName === 'source.tamsel') return vsctm.parseRawGrammar(fs.readFileSync(grammarFile, 'utf8'), grammarFile);
      if (scopeName === injectionGrammar.scopeName) return vsctm.parseRawGrammar(fs.readFileSync(injection, 'utf8'), injection);
      return null;
    },
    getInjections: (scopeName) => (scopeName === 'text.html.markdown' ? [injectionGrammar.scopeName] : []),
  });
  const markdown = await registry.loadGrammar('text.html.markdown');
  const page = fs.readFileSync(path.join(sourceDir, 'docs', 'language.md'), 'utf8');
  const lines = tokenize(markdown, page);
  const embedded = 'meta.embedded.block.tamsel';
  let fence = null;
  let examples = 0;
  let keywordLinesSeen = 0;
  lines.forEach((line, i) => {
    const all = line.tokens.flatMap((t) => t.scopes);
    const where = `docs/language.md:${i + 1} ${JSON.stringify(line.text)}`;
    const opens = /^```\S*/.exec(line.text);
    if (fence === null && opens) {
      fence = opens[0].slice(3);
      if (fence === 'tsl') examples += 1;
      if (!hasScope(scopesAt(line, 0), 'punctuation.definition.markdown')) fail(`${where}: the fence is not marked`);
      return;
    }
    if (fence !== null && line.text === '```') {
      fence = null;
      if (hasScope(scopesAt(line, 0), embedded)) fail(`${where}: the closing fence is inside the script`);
      return;
    }
    const inside = all.some((s) => s === embedded);
    if (fence === 'tsl') {
      if (line.text.length && !inside) fail(`${where}: a line of a tsl example is not embedded`);
      if (/^[a-z]+ /i.test(line.text) && hasScope(scopesAt(line, 0), KW)) keywordLinesSeen += 1;
    } else if (inside) {
      fail(`${where}: a line outside the tsl examples is embedded`);
    }
  });
  if (examples < 10) fail(`only ${examples} tsl examples met`);
  if (keywordLinesSeen < 20) fail(`only ${keywordLinesSeen} keyword lines highlighted in the examples`);
  say(`markdown: ${examples} tsl examples embedded, ${keywordLinesSeen} keyword lines shown`);
}

const groups = {
  examples: (grammar) => testExamples(grammarView(grammar)),
  scopes: testScopes,
  keywords: (grammar) => testKeywords(grammarView(grammar), 'grammar'),
  definitions: (grammar) => testDefinitions(grammarView(grammar), 'grammar'),
  values: (grammar) => testValues(grammarView(grammar), 'grammar'),
  markdown: () => testMarkdown(),
  // The Vim syntax, in the editor named by the third argument, on the same
  // examples and generated lines.
  vim: () => {
    const editor = process.argv[5] || 'vim';
    const view = vimView(editor);
    testExamples(view);
    testKeywords(view, editor);
    testDefinitions(view, editor);
    testValues(view, editor);
  },
};

(async () => {
  if (!groups[group]) {
    say(`unknown group ${group}`);
    process.exit(2);
  }
  const grammar = group === 'vim' || group === 'markdown' ? null : await loadGrammar();
  try {
    await groups[group](grammar);
  } catch (e) {
    fail(e.stack || String(e));
  }
  if (tokenizerErrors.length) fail(`tokenizer messages: ${tokenizerErrors.join('; ')}`);
  if (failures) {
    say(`${failures} failure(s)`);
    process.exit(1);
  }
  say(`${group}: passed`);
})().catch((e) => {
  say(e.stack || String(e));
  process.exit(1);
});
