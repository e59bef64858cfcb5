// Reads JSON lines {"pattern": ..., "url": ...} from standard input and writes the urlpattern-polyfill's
// verdict for each as one JSON line, in the format of verdicts.cpp, plus the hostname that Node's URL parser
// gives the address ("url_hostname") and the polyfill's canonical hostname pattern ("hostname_pattern").
import { createInterface } from "node:readline";
import { URLPattern } from "urlpattern-polyfill/urlpattern";

const components = ["protocol", "username", "password", "hostname", "port", "pathname", "search", "hash"];
const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });
for await (const line of lines) {
  const { pattern, url } = JSON.parse(line);
  let parsed = null;
  try {
    parsed = new URL(url);
  } catch {}
  const base = { url_ok: parsed !== null, url_hostname: parsed?.hostname ?? null, url_pathname: parsed?.pathname ?? null };
  let compiled;
  try {
    compiled = new URLPattern(pattern);
  } catch {
    process.stdout.write(JSON.stringify({ pattern_ok: false, ...base, match: false, groups: null }) + "\n");
    continue;
  }
  const result = compiled.exec(url);
  const verdict = { pattern_ok: true, hostname_pattern: compiled.hostname, ...base, match: Boolean(result), groups: null };
  if (compiled.test(url) !== verdict.match) verdict.match = "test() and exec() disagree";
  if (result) {
    verdict.groups = {};
    for (const name of components) {
      const groups = {};
      for (const [key, value] of Object.entries(result[name].groups)) groups[key] = value ?? null;
      verdict.groups[name] = groups;
    }
  }
  process.stdout.write(JSON.stringify(verdict) + "\n");
}
