#!/usr/bin/env node
// Build-time check of the message catalogues: every catalogue has exactly the keys of the English
// one, every leaf is a text, and each text has the same placeholders ("{name}") as its English
// original. Run by the build before the catalogues are embedded; a mismatch fails the build with
// every fault listed.
//   node check_catalogues.mjs en.json de.json …   (the English catalogue first)
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';

function leaves(node, prefix, out, faults, file) {
  for (const [key, value] of Object.entries(node)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (value !== null && typeof value === 'object' && !Array.isArray(value)) leaves(value, path, out, faults, file);
    else if (typeof value === 'string') out.set(path, value);
    else faults.push(`${file}: ${path} is not a text`);
  }
  return out;
}

const placeholders = (text) => [...new Set([...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]))].sort().join(',');

const [englishFile, ...others] = process.argv.slice(2);
if (!englishFile) {
  console.error('usage: check_catalogues.mjs en.json other.json…');
  process.exit(2);
}
const faults = [];
const read = (file) => {
  try {
    return leaves(JSON.parse(readFileSync(file, 'utf8')), '', new Map(), faults, basename(file));
  } catch (e) {
    faults.push(`${basename(file)}: ${e.message}`);
    return new Map();
  }
};
const english = read(englishFile);
for (const file of others) {
  const name = basename(file);
  const texts = read(file);
  for (const [key, text] of english) {
    if (!texts.has(key)) faults.push(`${name}: missing ${key}`);
    else if (placeholders(texts.get(key)) !== placeholders(text))
      faults.push(`${name}: ${key} has placeholders {${placeholders(texts.get(key))}}, English has {${placeholders(text)}}`);
  }
  for (const key of texts.keys()) if (!english.has(key)) faults.push(`${name}: ${key} is not in the English catalogue`);
}
if (faults.length) {
  console.error(`message catalogues differ:\n  ${faults.join('\n  ')}`);
  process.exit(1);
}
