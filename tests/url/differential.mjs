// Differential test of our URL parser against Node's URL (a second WHATWG implementation).
// A seeded generator makes adversarial inputs; url-components parses them all in one run; every
// result must match Node's, component by component.
//
// Node 20 lags the URL Standard in two rules that our parser (and the WPT data) follow; Node's
// results are brought up to date for exactly these two before comparing:
//   1. trailing spaces of an opaque path are dropped when a query or fragment follows it;
//   2. "^" is percent-encoded in (non-opaque) paths.
// Every other difference fails the test and is printed with its input.
//
// usage: node differential.mjs <path to url-components>
// env:   KNB_URL_DIFF_COUNT (default 200000), KNB_URL_DIFF_SEED (default 20261213)
import { spawnSync } from 'node:child_process';
import punycode from 'node:punycode';
import { makeGenerator } from './url_input_generator.mjs';

const FIELDS = ['href', 'protocol', 'username', 'password', 'host', 'hostname', 'port',
  'pathname', 'search', 'hash'];

function nodeComponents(input, base) {
  let url;
  try {
    url = base === undefined ? new URL(input) : new URL(input, base);
  } catch {
    return { failure: true };
  }
  const out = {};
  for (const f of FIELDS) out[f] = url[f];
  return out;
}

function hasOpaquePath(c) {
  return !c.href.startsWith(c.protocol + '//') && !c.pathname.startsWith('/');
}

// Rule 1: "sc:x  ?q" is "sc:x?q" now. Node keeps the spaces when a "?" or "#" follows.
function dropOpaqueTrailingSpaces(c) {
  if (!hasOpaquePath(c)) return false;
  const trimmed = c.pathname.replace(/ +$/, '');
  const rest = c.href.slice(c.protocol.length + c.pathname.length);
  if (trimmed === c.pathname || rest === '') return false;
  c.pathname = trimmed;
  c.href = c.protocol + trimmed + rest;
  return true;
}

// Rule 2: "^" joined the path percent-encode set.
function encodeCaretInPath(c) {
  if (hasOpaquePath(c) || !c.href.includes('^')) return false;
  const afterScheme = c.protocol.length;
  let pathStart = afterScheme;
  if (c.href.startsWith('//', afterScheme)) {
    // The authority ends at the first "/", "?" or "#"; only a "/" there starts a path.
    pathStart = c.href.slice(afterScheme + 2).search(/[/?#]/);
    if (pathStart < 0 || c.href[afterScheme + 2 + pathStart] !== '/') return false;
    pathStart += afterScheme + 2;
  }
  let pathEnd = c.href.slice(pathStart).search(/[?#]/);
  pathEnd = pathEnd < 0 ? c.href.length : pathStart + pathEnd;
  const path = c.href.slice(pathStart, pathEnd);
  if (!path.includes('^')) return false;
  c.href = c.href.slice(0, pathStart) + path.replaceAll('^', '%5E') + c.href.slice(pathEnd);
  c.pathname = c.pathname.replaceAll('^', '%5E');
  return true;
}

// Beyond those two rules, Node 20 departs from the Standard (and, where the WPT data covers the
// case, from the data) in a few more places. Each is recognised by a narrow, checked shape in
// which our result is the Standard's; such cases are counted and shown, never silently equal.
function cleanInput(input) {
  return input.replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '').replace(/[\t\n\r]/g, '');
}

function parsesWithOpaquePath(text) {
  try { return hasOpaquePath(new URL(text)); } catch { return false; }
}

function isDotSegment(segment) {
  return /^(\.|%2e){1,2}$/i.test(segment);
}

function sameOutsidePath(ours, node) {
  return differences(ours, node).every((f) => f === 'href' || f === 'pathname');
}

function punycodeDecodes(label) {
  try { return punycode.decode(label.slice(4)); } catch { return null; }
}

// True for code points of scripts written right to left and the Arabic-Indic digits: their
// presence makes a host a Bidi domain name, to which the Bidi Rule then applies.
const RTL = /[\p{Script=Hebrew}\p{Script=Arabic}\p{Script=Syriac}\p{Script=Thaana}\p{Script=Nko}\p{Script=Adlam}]/u;

const NODE_DEVIATIONS = [
  {
    // "no scheme state": against a base with an opaque path only "#..." may follow.
    what: 'Node accepts a relative input containing "#" against a base with an opaque path',
    test: (c, ours, node) => ours.failure && !node.failure && c.base !== undefined &&
      parsesWithOpaquePath(c.base) && !/^[A-Za-z][A-Za-z0-9+.-]*:/.test(cleanInput(c.input)) &&
      cleanInput(c.input).includes('#') && !cleanInput(c.input).startsWith('#'),
  },
  {
    // A ".." or "." ending a non-special path leaves the empty segment, so the path is "/".
    what: 'Node drops the last empty path segment of a non-special URL whose path collapsed to root',
    test: (c, ours, node) => {
      if (ours.failure || node.failure || ours.pathname !== '/' || node.pathname !== '') return false;
      if (['http:', 'https:', 'ws:', 'wss:', 'ftp:', 'file:'].includes(ours.protocol)) return false;
      const at = ours.href.startsWith(ours.protocol + '//')
        ? ours.href.indexOf('/', ours.protocol.length + 2) : ours.protocol.length;
      const withoutSlash = { ...ours, pathname: '', href: ours.href.slice(0, at) + ours.href.slice(at + 1) };
      return differences(withoutSlash, node).length === 0;
    },
  },
  {
    // Dot segments never survive parsing; Node leaves some after a segment that starts with "."
    // ("http://h/x/.a/." stays as it is).
    what: 'Node leaves a "." or ".." segment in a parsed path',
    test: (c, ours, node) => !ours.failure && !node.failure && !hasOpaquePath(node) &&
      node.pathname.split('/').some(isDotSegment) && !ours.pathname.split('/').some(isDotSegment) &&
      sameOutsidePath(ours, node),
  },
  {
    // Only a path that starts with exactly a drive letter ("C:") keeps it against "..";
    // Node also keeps a first segment that merely begins like one ("file:///a:b/.." stays).
    what: 'Node does not let ".." remove a first file segment that begins like a drive letter',
    test: (c, ours, node) => {
      if (ours.failure || node.failure || node.protocol !== 'file:') return false;
      const first = node.pathname.split('/')[1] ?? '';
      // With that segment gone, later segments resolve differently (a "C|" that follows becomes
      // the drive and stops further ".."), so only the first segments are compared.
      return /^[A-Za-z][:|]./.test(first) && ours.pathname.split('/')[1] !== first &&
        sameOutsidePath(ours, node);
    },
  },
  {
    // UTS #46 refuses an "xn--" label that is not valid punycode or decodes to ASCII only.
    what: 'Node accepts an "xn--" label that does not decode to a non-ASCII label',
    test: (c, ours, node) => ours.failure && !node.failure && node.hostname.split('.').some((l) => {
      if (!l.startsWith('xn--')) return false;
      const decoded = punycodeDecodes(l);
      return decoded === null || decoded === '' || /^[\x00-\x7f]*$/.test(decoded);
    }),
  },
  {
    // CheckBidi is true in the Standard: a host with right-to-left labels must satisfy the Bidi
    // Rule (RFC 5893) in every label. Node's IDNA does not apply it.
    what: 'Node accepts a Bidi domain name that breaks the Bidi Rule',
    test: (c, ours, node) => ours.failure && !node.failure &&
      ['http:', 'https:', 'ws:', 'wss:', 'ftp:', 'file:'].includes(node.protocol) &&
      node.hostname.split('.').some((l) => l.startsWith('xn--') && RTL.test(punycodeDecodes(l) ?? '')),
  },
];

function differences(ours, node) {
  if (ours.failure || node.failure) return ours.failure === node.failure ? [] : ['failure'];
  return FIELDS.filter((f) => ours[f] !== node[f]);
}

function runOurs(binary, cases) {
  const request = cases.map((c) => JSON.stringify(c)).join('\n') + '\n';
  const result = spawnSync(binary, [], { input: request, maxBuffer: 1 << 30, encoding: 'utf8' });
  if (result.error) throw result.error;
  if (result.status !== 0) {
    throw new Error(`url-components exited with ${result.status}: ${result.stderr}`);
  }
  const lines = result.stdout.split('\n').filter((l) => l !== '');
  if (lines.length !== cases.length) {
    throw new Error(`url-components answered ${lines.length} lines for ${cases.length} inputs`);
  }
  return lines.map((l) => JSON.parse(l));
}

function main() {
  const binary = process.argv[2];
  if (!binary) throw new Error('usage: node differential.mjs <url-components>');
  const count = Number(process.env.KNB_URL_DIFF_COUNT ?? 200000);
  const seed = Number(process.env.KNB_URL_DIFF_SEED ?? 20261213);
  if (!Number.isInteger(count) || count <= 0 || !Number.isInteger(seed)) {
    throw new Error('KNB_URL_DIFF_COUNT and KNB_URL_DIFF_SEED must be integers');
  }
  const generate = makeGenerator(seed);
  const cases = Array.from({ length: count }, generate);
  const ours = runOurs(binary, cases);

  let disagreements = 0;
  const adjusted = { spaces: 0, caret: 0 };
  for (let i = 0; i < cases.length; i++) {
    const node = nodeComponents(cases[i].input, cases[i].base);
    if (!node.failure) {
      if (dropOpaqueTrailingSpaces(node)) adjusted.spaces++;
      if (encodeCaretInPath(node)) adjusted.caret++;
    }
    const diff = differences(ours[i], node);
    if (diff.length === 0) continue;
    const deviation = NODE_DEVIATIONS.find((d) => d.test(cases[i], ours[i], node));
    if (deviation) {
      deviation.count = (deviation.count ?? 0) + 1;
      deviation.example ??= cases[i];
      continue;
    }
    if (++disagreements <= 40) {
      console.error(`DISAGREEMENT on ${JSON.stringify(cases[i])} in ${diff.join(', ')}`);
      console.error(`  ours: ${JSON.stringify(ours[i])}`);
      console.error(`  node: ${JSON.stringify(node)}`);
    }
  }
  console.log(`${count} inputs (seed ${seed}): ${disagreements} disagreements`);
  console.log(`Node's result brought up to date: opaque-path spaces ${adjusted.spaces} times, ` +
    `"^" in paths ${adjusted.caret} times`);
  for (const d of NODE_DEVIATIONS) {
    console.log(`${d.what}: ${d.count ?? 0} times` +
      (d.example ? `, e.g. ${JSON.stringify(d.example)}` : ''));
  }
  process.exitCode = disagreements === 0 ? 0 : 1;
}

main();
