// The checker page's conversion into light nodes (tools/web/pieces_exports.cpp
// and the "pieces" picks of kestrune_mend) driven in node as a page would:
// the stock roof-bar car's pieces listed, its bar's halves made "siren_l" and
// "siren_r", and the mended files the very bytes the command line writes for
// the same choices.
//   node pieces_exports_test.mjs --wasm kestrune_checker.wasm --fixtures kestrune_checker_fixtures
//     --preview kestrune_preview
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { execFileSync } from 'node:child_process';
import { loadChecker } from './checker_wasm.mjs';
import assert from 'node:assert/strict';

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
if (!args.wasm || !args.fixtures || !args.preview) {
  throw new Error('usage: pieces_exports_test.mjs --wasm FILE --fixtures PROGRAM --preview PROGRAM');
}
const folder = mkdtempSync(join(tmpdir(), 'kestrune-pieces-'));
process.on('exit', () => rmSync(folder, { recursive: true, force: true }));
execFileSync(args.fixtures, [folder]);

const { e, call } = await loadChecker(args.wasm);

const model = new Uint8Array(readFileSync(join(folder, 'roof.dff')));
const dictionary = new Uint8Array(readFileSync(join(folder, 'roof.txd')));

// The car the page checked is listed as its check read it: no second read.
const check = (m, name, d, dname) => call('kestrune_check', m, name, d, dname, 0, 0, '', 0, 0, 0, 0, 0, '');
assert.deepEqual(check(model, 'roof.dff', dictionary, 'roof.txd').errors, []);
const reads = call('kestrune_counts');
const listed = call('kestrune_pieces', model, 'roof.dff');
assert.equal(call('kestrune_counts').models, reads.models, 'the pieces of the car checked read it again');
assert.deepEqual(listed.errors, []);
// A stock car lacks every node the conversion asks for; each gets pieces to pick from.
assert.deepEqual(listed.nodes.map((n) => [n.name, n.state]), [['siren_l', 'absent'], ['siren_c', 'absent'],
  ['siren_r', 'absent'], ['strobelight_l', 'absent'], ['strobelight_r', 'absent']]);
for (const n of listed.nodes) assert.ok(n.likeliest.length > 0, `no pieces offered for ${n.name}`);
assert.deepEqual(listed.pieces.map((p) => [p.id, p.texture, p.triangles]), [
  ['chassis/0/0', 'body', 2],
  ['chassis/1/0', 'vehiclegrunge256', 4],
  ['chassis/1/1', 'vehiclegrunge256', 2],
  ['door_lf/0/0', 'vehiclegrunge256', 2],
]);
assert.deepEqual(listed.pieces[1].centre, [0, 0.25, 1.5]);
assert.deepEqual(listed.pieces[0].colour, [60, 255, 0, 255]);

const picks = 'pieces\tsiren_l\tchassis/1/0/left\npieces\tsiren_r\tchassis/1/0/right\ncolour\tsiren_r\tamber\n';
const mended = call('kestrune_mend', model, 'roof.dff', dictionary, 'roof.txd', picks);
assert.deepEqual(mended.errors, []);
assert.equal(mended.offered, true);
assert.deepEqual(mended.lit, ['siren_l', 'siren_r']);
assert.equal(mended.fixes[0].kind, 'nodeFromPieces');
const file = (which) => {
  const at = e.kestrune_mended_file(which);
  return Buffer.from(new Uint8Array(e.memory.buffer, at, e.kestrune_mended_file_size(which)));
};
const pageModel = file(0), pageDictionary = file(1);

execFileSync(args.preview, ['--model', join(folder, 'roof.dff'), '--mend', join(folder, 'out'), '--new-node',
  'siren_l=chassis/1/0/left', '--new-node', 'siren_r=chassis/1/0/right', '--node-colour', 'siren_r=amber']);
assert.ok(pageModel.equals(readFileSync(join(folder, 'out', 'roof.dff'))), 'the model as the command line writes it');
assert.ok(pageDictionary.equals(readFileSync(join(folder, 'out', 'roof.txd'))), 'the dictionary too');

// A bad pick is refused with the mend's own words, and nothing is made.
const refused = call('kestrune_mend', model, 'roof.dff', dictionary, 'roof.txd', 'pieces\tsiren_l\tchassis/9/0\n');
assert.deepEqual(refused.errors, ['roof.dff has no piece "chassis/9/0" (--pieces lists them)']);
assert.equal(refused.offered, false);
// Renaming any of the car's own parts is refused on the page as on the
// command line, with the reason and the command that makes a node instead;
// asked for a frame, the mend offers none of them. parts.dff's frames: every
// part's name, then "lamp_l" and "Siren_L".
const parts = new Uint8Array(readFileSync(join(folder, 'parts.dff')));
const partsTxd = new Uint8Array(readFileSync(join(folder, 'parts.txd')));
const partNames = [];
for (let frame = 0; ; ++frame) {
  const said = call('kestrune_mend', parts, 'parts.dff', partsTxd, 'parts.txd', `node\tsiren_c\t${frame}\n`);
  const line = said.errors.find((e) => e.includes(' is one of the car\'s own parts and is never renamed: ')) || '';
  if (!line) {
    assert.deepEqual(said.errors, [], `frame ${frame}`);
    break;
  }
  assert.ok(line.endsWith('Make a new node from its pieces instead: --pieces lists them, then --new-node siren_c=PIECE'), line);
  assert.equal(said.offered, false);
  partNames.push(line.match(/^the frame "([^"]*)"/)[1]);
}
assert.equal(partNames.length, 29, `refused: ${partNames}`);
const asked = call('kestrune_mend', parts, 'parts.dff', partsTxd, 'parts.txd', '');
for (const fix of asked.fixes) {
  for (const offered of fix.options) assert.ok(!partNames.includes(offered), `${offered} offered for ${fix.node}`);
}
// A texture name holding a tab reaches the mend whole: the page writes it as
// a field ("%09" for the tab), and the mended car lights with it.
const tabbed = new Uint8Array(readFileSync(join(folder, 'tabbed.dff')));
const tabbedTxd = new Uint8Array(readFileSync(join(folder, 'tabbed.txd')));
const offer = call('kestrune_mend', tabbed, 'tabbed.dff', tabbedTxd, 'tabbed.txd', '');
assert.ok(offer.fixes.some((f) => f.options.includes('la\tmp')), `la<TAB>mp not offered: ${JSON.stringify(offer.fixes)}`);
const lit = call('kestrune_mend', tabbed, 'tabbed.dff', tabbedTxd, 'tabbed.txd',
                 'texture\tsiren_l:la%09mp\tvehiclespclights\n');
assert.deepEqual(lit.errors, []);
assert.deepEqual(lit.lit, ['siren_l'], `the tabbed lamp: ${JSON.stringify(lit)}`);
console.log('pieces exports test: passed');
