'use strict';
// Unpacks the built extension and checks what an editor will find in it.
//
//   node vsix_test.js VSIX SOURCE_DIR PROJECT_VERSION
//
// - the package holds exactly the manifest, one bundled script, the language
//   configuration, the two grammars, the icon, the licence and the README;
//   the grammars, the configuration, the icon and the licence are the very
//   files of the source tree;
// - package.json's contributions point at files of the package, the grammar's
//   scope name is the contributed one, the language id is the docs' fence
//   label tsl, the version is the project's; the licence, the repository and
//   the icon are declared, in package.json and in the package's manifest;
// - the bundled script loads with nothing but the editor's own module and
//   Node's (with a stand-in for the editor's), carries the licences of the
//   npm packages bundled into it, its launch settings give `tamsel lsp`, and
//   it finds the command on PATH (or not) as it will be started.

const fs = require('fs');
const os = require('os');
const path = require('path');
const Module = require('module');

const { args, check, tally, unpack } = require('./package_tools');

const [vsix, sourceDir, projectVersion] = args('vsix_test.js', ['VSIX', 'SOURCE_DIR', 'PROJECT_VERSION']);
const dir = unpack(vsix, 'tamsel-vsix-');
const ext = path.join(dir, 'extension');
const inPackage = (p) => fs.existsSync(path.join(ext, p));
const read = (p) => fs.readFileSync(path.join(ext, p));

// Exactly these files, and so one script: the bundle.
const expected = ['[Content_Types].xml', 'extension.vsixmanifest', 'extension/LICENSE.txt', 'extension/README.md',
  'extension/dist/extension.js', 'extension/icon.png', 'extension/language-configuration.json',
  'extension/package.json', 'extension/syntaxes/tamsel.markdown.tmLanguage.json',
  'extension/syntaxes/tamsel.tmLanguage.json'];
const listed = [];
(function walk(rel) {
  for (const entry of fs.readdirSync(path.join(dir, rel), { withFileTypes: true })) {
    const p = rel ? `${rel}/${entry.name}` : entry.name;
    if (entry.isDirectory()) walk(p); else listed.push(p);
  }
})('');
listed.sort();
check(JSON.stringify(listed) === JSON.stringify(expected.slice().sort()),
  `the package holds ${JSON.stringify(listed)}, not ${JSON.stringify(expected)}`);
if (tally.failures) process.exit(1);

// The packaged copies are the sources, byte for byte.
const sameAs = [
  ['syntaxes/tamsel.tmLanguage.json', 'editors/tamsel.tmLanguage.json'],
  ['syntaxes/tamsel.markdown.tmLanguage.json', 'editors/tamsel.markdown.tmLanguage.json'],
  ['language-configuration.json', 'editors/vscode/language-configuration.json'],
  ['icon.png', 'editors/vscode/icon.png'],
  ['LICENSE.txt', 'LICENSE'],
];
for (const [packaged, source] of sameAs) {
  check(read(packaged).equals(fs.readFileSync(path.join(sourceDir, source))), `the packaged ${packaged} differs from ${source}`);
}
// The icon: a PNG of at least 128 by 128 pixels, as the extension galleries ask.
const icon = read('icon.png');
check(icon.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) &&
  icon.subarray(12, 16).toString('latin1') === 'IHDR', 'icon.png is not a PNG');
check(icon.readUInt32BE(16) >= 128 && icon.readUInt32BE(20) >= 128,
  `the icon is ${icon.readUInt32BE(16)} x ${icon.readUInt32BE(20)}, less than 128 x 128`);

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
check(manifest.main === './dist/extension.js', `the client is ${manifest.main}, not the bundle ./dist/extension.js`);
check(manifest.license === 'MIT' && /^MIT License/.test(read('LICENSE.txt').toString()), 'the licence is not declared MIT');
check(manifest.repository && /^https:\/\/\S+$/.test(manifest.repository.url || ''), 'no repository address');
check(manifest.icon && path.posix.normalize(manifest.icon) === 'icon.png', `the icon is ${manifest.icon}`);
const vsixManifest = fs.readFileSync(path.join(dir, 'extension.vsixmanifest'), 'utf8');
check(vsixManifest.includes('<License>extension/LICENSE.txt</License>'), 'the package\'s manifest names no licence');
check(vsixManifest.includes('<Icon>extension/icon.png</Icon>'), 'the package\'s manifest names no icon');
check(manifest.repository && vsixManifest.includes(`Links.Repository" Value="${manifest.repository.url}"`),
  'the package\'s manifest names no repository');

// The bundle loads with nothing but Node's own modules and the editor's
// module 'vscode', which is only there inside the editor: a stand-in answers
// every property with a harmless constructor, enough for the script to load.
// Any other module it asked for would be missing from the package.
const stub = new Proxy(function vscodeStub() {}, {
  get: (target, prop) => (prop === '__esModule' ? false : (prop in target ? target[prop] : stub)),
  construct: () => stub,
  apply: () => stub,
});
const bundle = path.join(ext, 'dist', 'extension.js');
const resolve = Module._resolveFilename;
const foreign = [];
Module._resolveFilename = function (request, parent, ...rest) {
  if (request === 'vscode') return 'vscode';
  if (parent && parent.filename === bundle && !Module.isBuiltin(request)) foreign.push(request);
  return resolve.call(this, request, parent, ...rest);
};
require.cache.vscode = { id: 'vscode', filename: 'vscode', loaded: true, exports: stub };
let extension = {};
try {
  extension = require(bundle);
  check(typeof extension.activate === 'function' && typeof extension.deactivate === 'function',
    'the bundle has no activate and deactivate');
} catch (e) {
  check(false, `the bundle does not load from the package: ${e.message}`);
}
check(foreign.length === 0, `the bundle requires modules it does not carry: ${foreign.join(', ')}`);
// The npm packages inside the bundle come with their licences.
const text = read('dist/extension.js').toString();
const lock = JSON.parse(fs.readFileSync(path.join(sourceDir, 'editors', 'vscode', 'package-lock.json')));
for (const name of ['vscode-languageclient', 'vscode-jsonrpc', 'vscode-languageserver-protocol']) {
  const version = lock.packages[`node_modules/${name}`].version;
  check(text.includes(`${name} ${version} (MIT):`), `the bundle carries no licence of ${name} ${version}`);
}

// The launch settings, as bundled.
const serverCommand = extension.serverCommand || (() => ({}));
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
// Whether the command is there to run: [command, PATH, platform, PATHEXT, expected file].
const findExecutable = extension.findExecutable || (() => 'no findExecutable in the bundle');
const bin = path.join(dir, 'bin'), other = path.join(dir, 'other'), win = path.join(dir, 'win');
for (const d of [bin, other, win, path.join(bin, 'folder')]) fs.mkdirSync(d, { recursive: true });
fs.writeFileSync(path.join(bin, 'tamsel'), '', { mode: 0o755 });
fs.writeFileSync(path.join(bin, 'plain'), '', { mode: 0o644 });
fs.writeFileSync(path.join(other, 'tamsel'), '', { mode: 0o644 });
fs.writeFileSync(path.join(win, 'tamsel.EXE'), '');
const found = [
  [path.join(bin, 'tamsel'), '', 'linux', undefined, path.join(bin, 'tamsel')],
  [path.join(bin, 'plain'), '', 'linux', undefined, undefined],  // not executable
  [path.join(bin, 'folder'), '', 'linux', undefined, undefined],  // a folder
  [path.join(bin, 'missing'), bin, 'linux', undefined, undefined],
  ['tamsel', [path.join(dir, 'nowhere'), '', other, bin].join(path.delimiter), 'linux', undefined, path.join(bin, 'tamsel')],
  ['tamsel', '', 'linux', undefined, undefined],
  ['tamsel', other, 'linux', undefined, undefined],  // there, but not executable
  ['tamsel', win, 'win32', '.COM;.EXE', path.join(win, 'tamsel.EXE')],
  ['tamsel', win, 'win32', '.COM;.BAT', undefined],
  [path.join(win, 'tamsel'), '', 'win32', '.EXE', path.join(win, 'tamsel.EXE')],
];
for (const [command, PATH, platform, PATHEXT, expected] of found) {
  const got = findExecutable(command, { PATH, PATHEXT }, platform);
  check(got === expected, `findExecutable(${command}, PATH=${PATH}, ${platform}, ${PATHEXT}) gave ${got}, expected ${expected}`);
}

// Without a workspace a relative path is taken from the current folder.
check(serverCommand({ path: 'bin/tamsel' }, undefined).command === path.resolve('bin/tamsel'),
  'a relative path without a workspace is not taken from the current folder');

if (tally.failures) {
  console.error(`${tally.failures} failure(s)`);
  process.exit(1);
}
console.error(`vsix: ${path.basename(vsix)} (${listed.length} files) passed`);
