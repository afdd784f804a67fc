// Puts the page together as one self-contained HTML file:
//
//   node build_page.js OUTPUT VERSION TEMPLATE STYLE SCRIPT WORKER CORE ZIP
//
// TEMPLATE (page.html) gets the version, STYLE (page.css) and SCRIPT
// (page.js) inline, and in a <script type="text/plain"> that the page
// starts its worker from, the worker's script: ZIP (fflate's browser
// build), CORE (the core as emscripten made it, its WebAssembly inlined)
// and WORKER (worker.js). The Content-Security-Policy allows exactly these
// inline texts, by their hashes, and no connection of any kind.
'use strict';
const crypto = require('crypto');
const fs = require('fs');

const [output, version, template, style, script, worker, core, zip] = process.argv.slice(2);
if (zip === undefined) {
  console.error('usage: node build_page.js OUTPUT VERSION TEMPLATE STYLE SCRIPT WORKER CORE ZIP');
  process.exit(2);
}
const read = (path) => fs.readFileSync(path, 'utf8');

// Text inside <script> or <style> ends at the first "</script" or "</style"
// and changes meaning after "<!--": none may hold them.
function inlined(text, path) {
  if (/<\/script|<\/style|<!--|<script/i.test(text)) {
    console.error(`${path} cannot be inlined in the page: it holds an HTML tag or comment`);
    process.exit(1);
  }
  return text;
}

const hash = (text) => `'sha256-${crypto.createHash('sha256').update(text, 'utf8').digest('base64')}'`;

// The core's loader would fetch its own inlined WebAssembly (a data: URL)
// before it decodes it; with fetch and XMLHttpRequest out of its reach it
// decodes it at once, and the core has no way to connect at all.
const coreScript = [
  'const createCore = (() => {',
  'const fetch = undefined, XMLHttpRequest = undefined, importScripts = undefined;',
  read(core),
  'return createCore;',
  '})();',
].join('\n');
const workerScript = inlined([read(zip), coreScript, read(worker)].join('\n'), 'the worker');
const pageStyle = inlined(read(style), style);
const pageScript = inlined(read(script), script);

// A worker runs under the page's policy: the worker's own script comes
// from a blob: URL, and compiling the core needs 'wasm-unsafe-eval'.
const policy = [
  "default-src 'none'",
  `script-src ${hash(pageScript)} 'wasm-unsafe-eval'`,
  `style-src ${hash(pageStyle)}`,
  'worker-src blob:',
  "connect-src 'none'",
  // The page's icon is an empty data: URL, so that no browser asks a server
  // for one.
  'img-src data:',
  "font-src 'none'",
  "media-src 'none'",
  "object-src 'none'",
  "frame-src 'none'",
  "manifest-src 'none'",
  "form-action 'none'",
  "base-uri 'none'",
].join('; ');

const fill = {POLICY: policy, VERSION: version, STYLE: pageStyle, SCRIPT: pageScript, WORKER: workerScript};
const page = read(template).replace(/@([A-Z]+)@/g, (whole, name) => {
  if (!(name in fill)) {
    console.error(`${template}: no text for ${whole}`);
    process.exit(1);
  }
  return fill[name];
});
fs.writeFileSync(output, page);
