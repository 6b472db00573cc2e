// Seeded generator of adversarial URL inputs for the differential test: schemes in mixed case,
// backslashes, tabs and newlines, percent-escapes of every kind, IPv4 number forms, IPv6,
// non-ASCII and punycode hosts, ports, dot segments, and relative forms against bases.

// mulberry32: small, fast and the same on every machine, so a seed names one fixed corpus.
export function prng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const SCHEMES = ['http', 'https', 'HTTP', 'hTtPs', 'ws', 'WSS', 'ftp', 'file', 'FILE', 'fIle',
  'mailto', 'blob', 'javascript', 'data', 'about', 'sc', 'foo+bar', 'a.b-c', 'knbshell',
  'non-special', 'h\ttp', 'ht\ntps', '1http', '+x', ''];
const AFTER_SCHEME = [':', '://', ':/', ':///', ':\\\\', ':\\', ':/\\', ':\\/', '://///', ': //',
  ':%2f%2f', ':\t//', '://\n'];
const LABELS = ['example', 'EXAMPLE', 'portal', 'kelu', 'a', 'xn--nxasmq6b', 'xn--a', 'xn--',
  'xn--zz-', 'XN--FA-HIA', 'www', 'localhost', 'LOCALHOST', 'com', 'vn', 'knbshell', '0', '08',
  '0x1f', '1', '255', '256', '4294967295', '0xffffffff', '09', '0X', '-a', 'a-', 'a--b',
  'ab--cd', '', 'münchen', 'MÜNCHEN', 'faß', 'ﬀ', '日本', 'ＥＸＡＭＰＬＥ', '①', 'ℌ', '①②',
  'a\u200cb', 'a\u200db', 'ا', 'اب1', '\u05d0\u05d1', 'a\u00adb', 'é', 'e\u0301', '𝓊',
  '\u{1F600}', 'ı', 'ſ', 'Σ', 'ς', '\u0660', 'a\u3002b', 'a\uff0eb', 'a\uff61b', '%41',
  '%2e', '%2E', '%00', '%zz', '%', '%ef%bc%a1', '%c3%a9', '%ff', '%25', '%3a', '%5b',
  'a%20b', 'a b', 'a<b', 'a^b', 'a|b', 'a%b', 'a\u007fb', 'a\u0001b', 'a`b', 'a{b', 'a"b',
  "a'b", 'a*b', 'a$b', 'a&b', 'a=b', 'a,b', 'a;b', 'a!b', 'a~b', 'a_b', 'a+b'];
const IPV6 = ['[::1]', '[::]', '[1:2:3:4:5:6:7:8]', '[1:0:0:2::3:0]', '[0:0:0:0:0:0:0:1]',
  '[::ffff:192.168.0.1]', '[::127.0.0.1]', '[1::2:3:4:5:6:7]', '[2001:DB8::1]', '[1:2::]',
  '[::1:2:3:4:5:6:7:8]', '[1:2:3:4:5:6:7:8:9]', '[::1.2.3]', '[::1.2.3.4.5]', '[::01.2.3.4]',
  '[::1.2.3.256]', '[:1]', '[1:]', '[1:::2]', '[12345::]', '[::ffff:1.2.3.4x]', '[0:0::0:0]',
  '[1:2:3:4:5:6:1.2.3.4]', '[1:2:3:4:5:6:7:1.2.3.4]', '[::%31]', '[v1.x]', '[', ']', '[]',
  '[::1', '::1]', '[1:0:0:0:1:0:0:0]', '[0:0:1:0:0:1:0:0]', '[ffff::FFFF]', '[::1]x'];
const PORTS = ['', ':', ':80', ':443', ':8080', ':0', ':00080', ':65535', ':65536', ':99999',
  ':4294967377', ':-1', ':8o', ':21', ':1 2', ':0443', ':1e3', ':+80'];
const USERINFO = ['', 'user@', 'user:pass@', ':@', '@', 'a@b@', 'us er:p%61ss@', 'ü:ß@',
  'a:b:c@', '%40@', 'user:@', ':pass@', 'a\\b@', 'a/b@', 'x@y:z@', '@@'];
const SEGMENTS = ['a', 'b', '.', '..', '%2e', '%2E', '.%2e', '%2e.', '%2E%2e', '...', '.a',
  'C:', 'c|', 'C|', 'z:', '', 'é', '日本', '%zz', '%41', '%2f', 'a b', 'a"b', 'a<b>', 'a`b',
  'a{b}', 'a^b', 'a|b', 'a#b', 'a?b', "a'b", 'a%00', '\u0000', '\u007f', '\u{1F600}',
  'x\ty', 'x\ny', 'x\ry', 'a\\b', ';', '=', '@', ':', '[', ']', 'ſ', '%c3%a9'];
const QUERIES = ['', '?', '?a=b', '?a=b&c=d', "?q='x'", '?"<>`', '?a b', '?é', '?%zz', '?#',
  '??', '?a\\b', '?{}|^', '?\u0000', '?a=%2', '?\u{1F600}', "?'"];
const FRAGMENTS = ['', '#', '#f', '#a b', '#"<>`', '#é', '##', '#?', '#%zz', '#{}', '#\u0000',
  "#'", '#\u{1F600}', '#a#b'];
const BASES = [undefined, 'https://portal.example.com/nimbo/page?x=1#y', 'http://a/b/c/d;p?q',
  'file:///C:/dir/file', 'file://host/dir/', 'file:///', 'sc://host/path/x', 'sc:opaque',
  'sc:opaque  ?q', 'mailto:a@b', 'https://u:p@h:8080/', 'ftp://f/a/..', 'about:blank',
  'blob:https://portal.example.com/uuid', 'non-special:/a/b', 'http://[::1]/', 'wss://w/x^y',
  'not a url'];
const RELATIVE = ['', '/', '//', '///', '\\', '\\\\', '//h', '\\\\h\\p', '/p', 'p', '.', '..',
  '../..', './a', '?q', '#f', 'C|/x', '/C:/x', 'C:', 'C|', 'c:\\x', '//C:/x', '..\\..', '%2e%2e/x',
  'x:y', 'a:b', 'http:', 'http:x', 'https:/x', 'file:x', 'file:', 'FILE:/C|/x', 'sc:', 'sc:/',
  'sc://', 'HTTP://H', ' /x ', '\t#f', '\u0000x', 'a\u0001b'];

export function makeGenerator(seed) {
  const rand = prng(seed);
  const int = (n) => Math.floor(rand() * n);
  const pick = (list) => list[int(list.length)];
  const chance = (p) => rand() < p;

  function ipv4() {
    const forms = [(n) => String(n), (n) => '0' + n.toString(8), (n) => '0x' + n.toString(16),
      (n) => '0X' + n.toString(16).toUpperCase(), (n) => '0'.repeat(int(4)) + n];
    const parts = 1 + int(5);
    const out = [];
    for (let i = 0; i < parts; i++) {
      const big = chance(0.2);
      const n = big ? int(2 ** 32) : int(chance(0.1) ? 300 : 256);
      out.push(pick(forms)(n));
    }
    return out.join('.') + (chance(0.15) ? '.' : '') + (chance(0.05) ? '.' : '');
  }

  function domain() {
    const labels = [];
    const n = 1 + int(4);
    for (let i = 0; i < n; i++) labels.push(pick(LABELS));
    return labels.join(pick(['.', '.', '.', '。', '．'])) + (chance(0.1) ? '.' : '');
  }

  function host() {
    const r = rand();
    if (r < 0.45) return domain();
    if (r < 0.65) return ipv4();
    if (r < 0.8) return pick(IPV6);
    if (r < 0.9) return domain() + '.' + ipv4();
    return pick(LABELS);
  }

  function path() {
    const n = int(6);
    let out = '';
    for (let i = 0; i < n; i++) out += pick(['/', '/', '/', '\\', '//']) + pick(SEGMENTS);
    if (chance(0.1)) out += '/';
    return out;
  }

  function absolute() {
    const scheme = pick(SCHEMES);
    const sep = pick(AFTER_SCHEME);
    if (chance(0.15)) return scheme + ':' + pick(SEGMENTS) + pick(['', ' ', '  ']) + pick(QUERIES) + pick(FRAGMENTS);
    return scheme + sep + pick(USERINFO) + host() + pick(PORTS) + path() + pick(QUERIES) + pick(FRAGMENTS);
  }

  function relative() {
    const r = rand();
    if (r < 0.4) return pick(RELATIVE) + path() + pick(QUERIES) + pick(FRAGMENTS);
    if (r < 0.6) return pick(['//', '\\\\', '/\\']) + pick(USERINFO) + host() + pick(PORTS) + path();
    return pick(RELATIVE);
  }

  // Tabs, newlines, C0 controls and spaces anywhere; the parser must strip or remove them.
  function noise(s) {
    if (chance(0.15)) {
      // Split by code points, so a surrogate pair is never cut in two.
      const chars = Array.from(s);
      chars.splice(int(chars.length + 1), 0, pick(['\t', '\n', '\r', '\r\n']));
      s = chars.join('');
    }
    if (chance(0.08)) s = pick([' ', '\u0000', '\u001f', '\t ', '\u000b']) + s;
    if (chance(0.08)) s = s + pick([' ', '\u0000', '\u001f', ' \n', '\u000c']);
    return s;
  }

  return () => {
    if (chance(0.35)) {
      const base = pick(BASES);
      const input = noise(chance(0.3) ? absolute() : relative());
      return base === undefined ? { input } : { input, base };
    }
    return { input: noise(absolute()) };
  };
}
