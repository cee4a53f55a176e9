'use strict';
// Unpacks the built extension and checks what an editor will find in it.
//
//   node vsix_test.js VSIX SOURCE_DIR PROJECT_VERSION
//
// - the manifest, the client, the language configuration and the grammar are
//   there; the grammar and the configuration are the very files of the
//   source tree;
// - package.json's contributions point at files of the package, the grammar's
//   scope name is the contributed one, the language id is the docs' fence
//   label tsl, and the version is the project's;
// - the client's modules resolve inside the package and load (with a stand-in
//   for the editor's own module), and its launch settings give `tamsel lsp`;
// - the test tools and the packager are not shipped.

const fs = require('fs');
const os = require('os');
const path = require('path');
const Module = require('module');
const { execFileSync } = require('child_process');

const [vsix, sourceDir, projectVersion] = process.argv.slice(2);
if (!vsix || !sourceDir || !projectVersion) {
  console.error('usage: node vsix_test.js VSIX SOURCE_DIR PROJECT_VERSION');
  process.exit(2);
}

let failures = 0;
function check(ok, message) {
  if (!ok) {
    failures += 1;
    console.error(`FAIL ${message}`);
  }
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tamsel-vsix-'));
process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
execFileSync('python3', ['-m', 'zipfile', '-e', vsix, dir]);
const ext = path.join(dir, 'extension');
const inPackage = (p) => fs.existsSync(path.join(ext, p));
const read = (p) => fs.readFileSync(path.join(ext, p));

for (const f of ['../extension.vsixmanifest', '../[Content_Types].xml', 'package.json', 'extension.js', 'server.js',
  'language-configuration.json', 'syntaxes/tamsel.tmLanguage.json', 'syntaxes/tamsel.markdown.tmLanguage.json',
  'README.md']) {
  check(inPackage(f), `the package lacks ${f}`);
}
if (failures) process.exit(1);

// One grammar: the packaged one is the source's, byte for byte.
check(read('syntaxes/tamsel.tmLanguage.json').equals(fs.readFileSync(path.join(sourceDir, 'editors', 'tamsel.tmLanguage.json'))),
  'the packaged grammar differs from editors/tamsel.tmLanguage.json');
check(read('syntaxes/tamsel.markdown.tmLanguage.json').equals(
  fs.readFileSync(path.join(sourceDir, 'editors', 'tamsel.markdown.tmLanguage.json'))),
'the packaged Markdown injection differs from editors/tamsel.markdown.tmLanguage.json');
check(read('language-configuration.json').equals(fs.readFileSync(path.join(sourceDir, 'editors', 'vscode', 'language-configuration.json'))),
  'the packaged language configuration differs from the source');

const manifest = JSON.parse(read('package.json'));
const grammarJson = JSON.parse(read('syntaxes/tamsel.tmLanguage.json'));
const configuration = JSON.parse(read('language-configuration.json'));
check(manifest.version === projectVersion, `the extension's version ${manifest.version} is not the project's ${projectVersion}`);
const languages = (manifest.contributes && manifest.contributes.languages) || [];
const grammars = (manifest.contributes && manifest.contributes.grammars) || [];
const tsl = languages.find((l) => l.id === 'tsl');
check(tsl, 'no language with the id tsl, the fence label of the docs\' examples');
if (tsl) {
  check((tsl.extensions || []).includes('.tsl'), 'the language does not claim *.tsl');
  check((tsl.aliases || []).includes('tsl'), 'the language has no alias tsl');
  check(tsl.configuration && inPackage(tsl.configuration), `the language configuration ${tsl.configuration} is not in the package`);
}
const g = grammars.find((x) => x.language === 'tsl');
check(g, 'no grammar for the language tsl');
if (g) {
  check(inPackage(g.path), `the grammar ${g.path} is not in the package`);
  check(g.scopeName === grammarJson.scopeName, `contributed scope ${g.scopeName}, grammar's ${grammarJson.scopeName}`);
}
const injection = JSON.parse(read('syntaxes/tamsel.markdown.tmLanguage.json'));
const injected = grammars.find((x) => x.scopeName === injection.scopeName);
check(injected && inPackage(injected.path) && (injected.injectTo || []).includes('text.html.markdown'),
  'the Markdown injection is not contributed into text.html.markdown from a packaged file');
check(injected && injected.embeddedLanguages && injected.embeddedLanguages['meta.embedded.block.tamsel'] === 'tsl',
  'the embedded tsl blocks are not given the language tsl');
check(JSON.stringify(injection).includes('source.tamsel'), 'the Markdown injection does not embed source.tamsel');
check(grammarJson.scopeName === 'source.tamsel', `the grammar's scope is ${grammarJson.scopeName}`);
check((grammarJson.fileTypes || []).includes('tsl'), 'the grammar does not name the file type tsl');
check(configuration.comments && configuration.comments.lineComment === ';', 'the line comment is not ";"');
check(manifest.main && inPackage(manifest.main), `the client ${manifest.main} is not in the package`);
check(manifest.engines && manifest.engines.vscode, 'no engines.vscode');

// Shipped: the client library and what it needs; not shipped: the tools of
// the build and of the tests.
check(inPackage('node_modules/vscode-languageclient/package.json'), 'vscode-languageclient is not shipped');
for (const dev of ['@vscode/vsce', 'vscode-textmate', 'vscode-oniguruma']) {
  check(!inPackage(`node_modules/${dev}`), `${dev}, a tool of the build or the tests, is shipped`);
}
check(!inPackage('build.sh'), 'build.sh is shipped');

// The client's modules resolve and load inside the package. The editor's own
// module 'vscode' is only there inside the editor: a stand-in answers every
// property with a harmless constructor, enough for the modules to load.
const stub = new Proxy(function vscodeStub() {}, {
  get: (target, prop) => (prop === '__esModule' ? false : (prop in target ? target[prop] : stub)),
  construct: () => stub,
  apply: () => stub,
});
const resolve = Module._resolveFilename;
Module._resolveFilename = function (request, parent, ...rest) {
  if (request === 'vscode') return 'vscode';
  return resolve.call(this, request, parent, ...rest);
};
require.cache.vscode = { id: 'vscode', filename: 'vscode', loaded: true, exports: stub };
const fromClient = Module.createRequire(path.join(ext, manifest.main));
let extension;
try {
  const clientLibrary = fromClient.resolve('vscode-languageclient/node');
  check(clientLibrary.startsWith(ext + path.sep), `vscode-languageclient/node resolves outside the package: ${clientLibrary}`);
  extension = fromClient(path.join(ext, manifest.main));
  check(typeof extension.activate === 'function' && typeof extension.deactivate === 'function',
    'the client has no activate and deactivate');
} catch (e) {
  check(false, `the client does not load from the package: ${e.message}`);
}

// The launch settings, taken from the packaged server.js.
const { serverCommand } = fromClient('./server.js');
const home = os.homedir();
const cases = [
  [{}, '/ws', 'tamsel', ['lsp']],
  [{ path: '' }, '/ws', 'tamsel', ['lsp']],
  [{ path: '  ' }, undefined, 'tamsel', ['lsp']],
  [{ path: '/opt/tamsel/bin/tamsel' }, '/ws', '/opt/tamsel/bin/tamsel', ['lsp']],
  [{ path: 'build/default/bin/tamsel' }, '/ws', '/ws/build/default/bin/tamsel', ['lsp']],
  [{ path: './tamsel' }, '/ws', '/ws/tamsel', ['lsp']],
  [{ path: '~/bin/tamsel' }, '/ws', path.join(home, 'bin/tamsel'), ['lsp']],
  [{ path: 'tamsel-dev', extraArgs: ['--lf', '--system', '<X>'] }, '/ws', 'tamsel-dev', ['lsp', '--lf', '--system', '<X>']],
  [{ extraArgs: 'not a list' }, '/ws', 'tamsel', ['lsp']],
];
for (const [settings, folder, command, args] of cases) {
  const got = serverCommand(settings, folder);
  check(got.command === command && JSON.stringify(got.args) === JSON.stringify(args),
    `serverCommand(${JSON.stringify(settings)}, ${folder}) gave ${JSON.stringify(got)}, expected ${command} ${args.join(' ')}`);
}
// Without a workspace a relative path is taken from the current folder.
check(serverCommand({ path: 'bin/tamsel' }, undefined).command === path.resolve('bin/tamsel'),
  'a relative path without a workspace is not taken from the current folder');

const entries = execFileSync('python3', ['-m', 'zipfile', '-l', vsix], { encoding: 'utf8' }).split('\n').length;
if (failures) {
  console.error(`${failures} failure(s)`);
  process.exit(1);
}
console.error(`vsix: ${path.basename(vsix)} (${entries} entries) passed`);
