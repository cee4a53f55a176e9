'use strict';
// Bundles the client (extension.js, server.js and the language client
// library with everything it requires) into the one script the package
// ships, dist/extension.js.  The editor's own module 'vscode' stays a
// require, as the editor provides it.  The licences of the bundled npm
// packages go at the end of the script, in a comment, since their code now
// travels inside it.
//
//   node bundle.js        (build.sh runs it, through vsce's prepublish step)

const fs = require('fs');
const path = require('path');
const esbuild = require('esbuild');

const here = __dirname;
const outfile = path.join(here, 'dist', 'extension.js');

// The folder of the npm package a bundled file belongs to, or null for the
// extension's own files.
function packageFolder(file) {
  const parts = path.resolve(here, file).split(path.sep);
  const at = parts.lastIndexOf('node_modules');
  if (at < 0) return null;
  const length = parts[at + 1].startsWith('@') ? 3 : 2;
  return parts.slice(0, at + length).join(path.sep);
}

// The licence texts of the packages whose files went into the bundle, each
// once, with the package's name and version.
function licences(inputs) {
  const folders = [...new Set(inputs.map(packageFolder).filter(Boolean))].sort();
  return folders.map((folder) => {
    const manifest = JSON.parse(fs.readFileSync(path.join(folder, 'package.json'), 'utf8'));
    const file = fs.readdirSync(folder).find((f) => /^licen[cs]e(\.(md|txt))?$/i.test(f));
    if (!file) throw new Error(`the bundled package ${manifest.name} carries no licence file`);
    const text = fs.readFileSync(path.join(folder, file), 'utf8').replace(/\*\//g, '* /').trim();
    return `${manifest.name} ${manifest.version} (${manifest.license || 'see below'}):\n\n${text}`;
  });
}

async function main() {
  fs.rmSync(path.join(here, 'dist'), { recursive: true, force: true });
  const common = {
    absWorkingDir: here,
    entryPoints: ['extension.js'],
    bundle: true,
    platform: 'node',
    format: 'cjs',
    target: 'node18',  // the engine of the oldest editor package.json accepts
    external: ['vscode'],
    minify: true,
    logLevel: 'warning',
  };
  // First the inputs, to know whose licences to carry; then the script.
  const { metafile } = await esbuild.build({ ...common, write: false, metafile: true });
  const notice = licences(Object.keys(metafile.inputs));
  await esbuild.build({
    ...common,
    outfile,
    footer: { js: `/*\nBundled npm packages and their licences.\n\n${notice.join('\n\n----\n\n')}\n*/` },
  });
  console.log(`bundled ${path.relative(process.cwd(), outfile)} (${Object.keys(metafile.inputs).length} modules)`);
}

main().catch((e) => {
  console.error(`bundle.js: ${e.message}`);
  process.exit(1);
});
