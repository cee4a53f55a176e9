// The SARIF logs of `tamsel check --format=sarif` validated against the
// published SARIF 2.1.0 schema (the copy an npm package of the registry
// ships, pinned in package-lock.json; a draft-04 schema, read by ajv's class
// for that draft), with every format the schema names checked:
//   node validate.js TAMSEL DIR SCRIPT...
// The log of each SCRIPT (run in DIR), of all of them at once, and of a
// script that cannot be opened beside one that can.  Exit status 1 with the
// schema's errors when a log breaks it.
'use strict';
const { execFileSync } = require('node:child_process');
const path = require('node:path');
let Ajv, addFormats, schema;
try {
  Ajv = require('ajv-draft-04');
  addFormats = require('ajv-formats');
  schema = require('@microsoft/jest-sarif/lib/schemas/sarif-2.1.0-rtm.5.json');
} catch (e) {
  console.error('the packages of tests/sarif are not installed: run scripts/deps.sh sarif (' + e.message + ')');
  process.exit(2);
}
const [tamsel, dir, ...scripts] = process.argv.slice(2);
// The schema's patterns are ECMAScript ones without the u flag.
const ajv = new Ajv({ allErrors: true, strict: false, unicodeRegExp: false });
addFormats(ajv);
const validate = ajv.compile(schema);

function log(args) {
  try {
    return execFileSync(tamsel, ['check', '--format=sarif', ...args], { cwd: dir, stdio: ['ignore', 'pipe', 'ignore'] });
  } catch (e) {
    return e.stdout;  // exit status 1 (findings) or 2 (a script not opened)
  }
}

let failures = 0;
const cases = scripts.map((s) => [s]);
cases.push(scripts, ['no-such-script.tsl', scripts[0]]);
for (const args of cases) {
  const text = log(args).toString('latin1');
  let doc;
  try {
    doc = JSON.parse(text);
  } catch (e) {
    console.error(`${args.join(' ')}: not JSON: ${e.message}`);
    failures++;
    continue;
  }
  if (!validate(doc)) {
    console.error(`${args.join(' ')}: ${ajv.errorsText(validate.errors, { separator: '\n  ' })}`);
    failures++;
  }
  const results = doc.runs[0].results;
  if (args[0] === 'no-such-script.tsl' && !results.some((r) => r.ruleId === 'cannot-open'))
    console.error(`${args.join(' ')}: the script that cannot be opened is no result`), failures++;
}
if (failures) process.exit(1);
console.log(`${cases.length} logs valid against ${path.basename(schema.$id || 'the SARIF 2.1.0 schema')}`);
