// Prints the code point tables of identifier_chars.cpp: the non-ASCII ranges of ID_Start and of
// ID_Continue plus U+200C and U+200D, as this Node.js's regular expressions know them. The URL pattern
// syntax names groups with these, and the reference implementation that tests/url-pattern compares us
// with runs on Node.js, so the tables come from the same Unicode data.
// Usage: node identifier_chars.mjs   (then paste each table between its braces)

function ranges(test) {
  const out = [];
  for (let c = 0x80; c <= 0x10ffff; ++c) {
    if (!test.test(String.fromCodePoint(c))) continue;
    const last = out[out.length - 1];
    if (last && last[1] === c - 1) last[1] = c;
    else out.push([c, c]);
  }
  return out;
}

function table(name, list) {
  const hex = (c) => '0x' + c.toString(16).toUpperCase();
  const lines = [];
  let line = '   ';
  for (const [first, last] of list) {
    const entry = ` {${hex(first)}, ${hex(last)}},`;
    if (line.length + entry.length > 110) {
      lines.push(line);
      line = '   ';
    }
    line += entry;
  }
  lines.push(line);
  return `constexpr CodePointRange ${name}[] = {\n${lines.join('\n')}\n};`;
}

console.log(`// Unicode ${process.versions.unicode}`);
console.log(table('kIdStart', ranges(/^\p{ID_Start}$/u)));
console.log();
console.log(table('kIdContinue', ranges(/^[\u200C\u200D\p{ID_Continue}]$/u)));
