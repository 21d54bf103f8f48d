#!/usr/bin/env node
// Generates both sides of the bridge from commands.json, so they cannot drift:
//   --cpp <file>  C++ records, JSON conversions and one tag type per command and event
//   --ts <file>   TypeScript records, the Commands and Events maps and the command names
//   --errors <file>  the C++ ErrorCode enum every failure carries (no JSON library needed)
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const argv = process.argv.slice(2);
const opt = (flag) => {
  const i = argv.indexOf(flag);
  return i >= 0 ? argv[i + 1] : undefined;
};
const schemaPath = opt('--schema') ?? join(here, 'commands.json');
const schema = JSON.parse(readFileSync(schemaPath, 'utf8'));

const fail = (msg) => {
  console.error(`gen_bridge: ${msg}`);
  process.exit(1);
};

const primitives = new Set(['string', 'number', 'integer', 'boolean', 'null', 'json']);
const types = schema.types ?? {};
const commands = schema.commands ?? [];
const events = schema.events ?? [];
const errorCodes = schema.errors?.codes ?? [];

// ---- validation --------------------------------------------------------------------------
function checkType(t, where) {
  let base = t;
  if (base.endsWith('?')) base = base.slice(0, -1);
  while (base.endsWith('[]') || base.endsWith('{}')) base = base.slice(0, -2);
  if (!primitives.has(base) && !(base in types)) fail(`${where}: unknown type "${t}"`);
}
const seen = new Set();
for (const c of commands) {
  if (!/^[a-z][A-Za-z0-9]*(\.[a-z][A-Za-z0-9]*)*$/.test(c.name)) fail(`bad command name "${c.name}"`);
  if (seen.has(c.name)) fail(`duplicate command "${c.name}"`);
  seen.add(c.name);
  for (const [f, t] of Object.entries(c.args ?? {})) checkType(t, `${c.name}.args.${f}`);
  checkType(c.result, `${c.name}.result`);
  // "sensitive" names the arguments that carry a secret (a password, a reset secret, a key):
  // traces write a placeholder in their place.
  for (const f of c.sensitive ?? []) if (!(f in (c.args ?? {}))) fail(`${c.name}.sensitive: "${f}" is not an argument`);
  // A new argument that by its name holds a secret cannot slip into traces unmarked.
  for (const f of Object.keys(c.args ?? {}))
    if (/password|secret|api_?key/i.test(f) && !(c.sensitive ?? []).includes(f))
      fail(`${c.name}.args.${f} looks like a secret: list it in "sensitive"`);
}
for (const e of events) for (const [f, t] of Object.entries(e.data ?? {})) checkType(t, `${e.name}.data.${f}`);
for (const [name, def] of Object.entries(types)) {
  if (def.fields) for (const [f, t] of Object.entries(def.fields)) checkType(t, `${name}.${f}`);
  else if (!def.enum) fail(`type ${name} needs fields or enum`);
  if (def.partial && !def.fields) fail(`type ${name}: only a record can be partial`);
}
// A partial record carries only some of its fields (the changed ones, the edited ones): an
// absent field means "not given", which a nullable field keeps apart from null.
const isPartial = (name) => Boolean(types[name]?.partial);

// The failure codes: a small closed set, so every screen can answer each one.
if (errorCodes.length === 0) fail('errors.codes: the failure codes are missing');
for (const code of errorCodes)
  if (!/^[a-z]+(-[a-z]+)*$/.test(code)) fail(`errors.codes: bad code "${code}"`);
if (new Set(errorCodes).size !== errorCodes.length) fail('errors.codes: a code is listed twice');
if (!errorCodes.includes('internal')) fail('errors.codes: "internal" (a fault of the program) is required');

const pascal = (name) =>
  name
    .split(/[.\-_]/)
    .map((p) => p.charAt(0).toUpperCase() + p.slice(1))
    .join('');

// ---- C++ ---------------------------------------------------------------------------------
function cppType(t) {
  if (t.endsWith('?')) return `std::optional<${cppType(t.slice(0, -1))}>`;
  if (t.endsWith('[]')) return `std::vector<${cppType(t.slice(0, -2))}>`;
  if (t.endsWith('{}')) return `std::map<std::string, ${cppType(t.slice(0, -2))}>`;
  switch (t) {
    case 'string': return 'std::string';
    case 'number': return 'double';
    case 'integer': return 'std::int64_t';
    case 'boolean': return 'bool';
    case 'null': return 'std::nullptr_t';
    case 'json': return 'nlohmann::json';
    default: return `::orlavin::bridge::${t}`;
  }
}

function cppRecord(name, fields, indent = '', partial = false) {
  // In a partial record every field is optional once more: unset means absent from the object.
  const fieldType = (t) => (partial ? `std::optional<${cppType(t)}>` : cppType(t));
  const lines = [`${indent}struct ${name} {`];
  for (const [f, t] of Object.entries(fields)) lines.push(`${indent}  ${fieldType(t)} ${f}{};`);
  const names = Object.keys(fields);
  lines.push(`${indent}  static constexpr std::array<std::string_view, ${names.length}> fieldNames = {${names.map((f) => `"${f}"`).join(', ')}};`);
  const fn = indent ? 'friend' : 'inline';
  lines.push(`${indent}${fn} void to_json(nlohmann::json& j, [[maybe_unused]] const ${name}& v) {`);
  lines.push(`${indent}  j = nlohmann::json::object();`);
  for (const [f, t] of Object.entries(fields)) {
    const value = partial ? `(*v.${f})` : `v.${f}`;
    const guard = partial ? `if (v.${f}) ` : '';
    if (t.endsWith('?')) lines.push(`${indent}  ${guard}{ if (${value}) j["${f}"] = *${value}; else j["${f}"] = nullptr; }`);
    else lines.push(`${indent}  ${guard}j["${f}"] = ${value};`);
  }
  lines.push(`${indent}}`);
  lines.push(`${indent}${fn} void from_json(const nlohmann::json& j, [[maybe_unused]] ${name}& v) {`);
  lines.push(`${indent}  if (!j.is_object()) throw std::invalid_argument("expected an object");`);
  for (const [f, t] of Object.entries(fields)) {
    if (partial) {
      lines.push(`${indent}  if (auto it = j.find("${f}"); it != j.end()) {`);
      if (t.endsWith('?')) {
        lines.push(`${indent}    v.${f}.emplace();`);
        lines.push(`${indent}    if (!it->is_null()) *v.${f} = it->get<${cppType(t.slice(0, -1))}>();`);
      } else {
        lines.push(`${indent}    v.${f} = it->get<${cppType(t)}>();`);
      }
      lines.push(`${indent}  } else v.${f}.reset();`);
    } else if (t.endsWith('?')) {
      lines.push(`${indent}  if (auto it = j.find("${f}"); it != j.end() && !it->is_null()) v.${f} = it->get<${cppType(t.slice(0, -1))}>();`);
      lines.push(`${indent}  else v.${f}.reset();`);
    } else {
      lines.push(`${indent}  if (!j.contains("${f}")) throw std::invalid_argument("missing field \\"${f}\\"");`);
      lines.push(`${indent}  j.at("${f}").get_to(v.${f});`);
    }
  }
  lines.push(`${indent}}`);
  if (indent) lines.push(`${indent}};`);
  else lines.splice(2 + Object.keys(fields).length, 0, '};');
  return lines.join('\n');
}

function cppEnum(name, values) {
  const member = (v) => pascal(v.replace(/[^A-Za-z0-9]+/g, '_'));
  const lines = [`enum class ${name} { ${values.map(member).join(', ')} };`];
  lines.push(`inline std::string_view toString(${name} v) {`);
  lines.push('  switch (v) {');
  for (const v of values) lines.push(`    case ${name}::${member(v)}: return "${v}";`);
  lines.push('  }');
  lines.push('  return {};');
  lines.push('}');
  lines.push(`inline void to_json(nlohmann::json& j, ${name} v) { j = std::string(toString(v)); }`);
  lines.push(`inline void from_json(const nlohmann::json& j, ${name}& v) {`);
  lines.push('  const auto& s = j.get_ref<const std::string&>();');
  for (const v of values) lines.push(`  if (s == "${v}") { v = ${name}::${member(v)}; return; }`);
  lines.push(`  throw std::invalid_argument("\\"" + s + "\\" is not a ${name}");`);
  lines.push('}');
  return lines.join('\n');
}

// Records may refer to each other; emit enums first, then records in dependency order.
function orderedTypes() {
  const out = [];
  const done = new Set();
  const visit = (name, stack = []) => {
    if (done.has(name)) return;
    if (stack.includes(name)) fail(`recursive type ${name}`);
    const def = types[name];
    for (const t of Object.values(def.fields ?? {})) {
      const base = t.replace(/\?$/, '').replace(/(\[\]|\{\})+$/, '');
      if (base in types) visit(base, [...stack, name]);
    }
    done.add(name);
    out.push(name);
  };
  Object.keys(types).forEach((n) => visit(n));
  return out;
}

function genCpp() {
  const out = [
    '// Generated by core/bridge/gen_bridge.mjs from core/bridge/commands.json. Do not edit.',
    '#pragma once',
    '',
    '#include <array>',
    '#include <cstdint>',
    '#include <map>',
    '#include <optional>',
    '#include <stdexcept>',
    '#include <string>',
    '#include <string_view>',
    '#include <utility>',
    '#include <vector>',
    '',
    '#include "core/base/json.h"',
    '',
    'namespace orlavin::bridge {',
    '',
  ];
  for (const name of orderedTypes()) {
    const def = types[name];
    out.push(def.enum ? cppEnum(name, def.enum) : cppRecord(name, def.fields, '', isPartial(name)), '');
  }
  out.push('namespace cmd {', '');
  for (const c of commands) {
    const n = pascal(c.name);
    if (c.doc) out.push(`// ${c.doc}`);
    out.push(`struct ${n} {`);
    out.push(`  static constexpr std::string_view name = "${c.name}";`);
    out.push(cppRecord('Args', c.args ?? {}, '  '));
    out.push(`  using Result = ${cppType(c.result)};`);
    const sensitive = c.sensitive ?? [];
    out.push(`  static constexpr std::array<std::string_view, ${sensitive.length}> sensitiveArgs = {${sensitive.map((f) => `"${f}"`).join(', ')}};`);
    out.push('};', '');
  }
  out.push('}  // namespace cmd', '', 'namespace evt {', '');
  for (const e of events) {
    const n = pascal(e.name);
    if (e.doc) out.push(`// ${e.doc}`);
    out.push(`struct ${n} {`);
    out.push(`  static constexpr std::string_view name = "${e.name}";`);
    out.push(cppRecord('Data', e.data ?? {}, '  '));
    out.push('};', '');
  }
  out.push('}  // namespace evt', '');
  out.push(`inline constexpr std::array<std::string_view, ${commands.length}> kCommandNames = {`);
  for (const c of commands) out.push(`    "${c.name}",`);
  out.push('};', '');
  const marked = commands.flatMap((c) => (c.sensitive ?? []).map((f) => [c.name, f]));
  out.push('// Each command argument marked "sensitive": {command, argument}.');
  out.push(`inline constexpr std::array<std::pair<std::string_view, std::string_view>, ${marked.length}> kSensitiveArgs = {{`);
  for (const [c, f] of marked) out.push(`    {"${c}", "${f}"},`);
  out.push('}};', '');
  out.push('}  // namespace orlavin::bridge', '');
  return out.join('\n');
}

function genErrorCodes() {
  const member = (v) => pascal(v);
  const out = [
    '// Generated by core/bridge/gen_bridge.mjs from core/bridge/commands.json. Do not edit.',
    '#pragma once',
    '',
    '#include <optional>',
    '#include <string_view>',
    '',
    'namespace orlavin {',
    '',
    '// What kind of failure an Error is; the bridge sends it as the error\'s `code`.',
    `enum class ErrorCode { ${errorCodes.map(member).join(', ')} };`,
    '',
    'constexpr std::string_view toString(ErrorCode code) {',
    '  switch (code) {',
  ];
  for (const v of errorCodes) out.push(`    case ErrorCode::${member(v)}: return "${v}";`);
  out.push('  }', '  return "internal";', '}', '');
  out.push('constexpr std::optional<ErrorCode> errorCodeFrom(std::string_view text) {');
  for (const v of errorCodes) out.push(`  if (text == "${v}") return ErrorCode::${member(v)};`);
  out.push('  return std::nullopt;', '}', '');
  out.push(`inline constexpr ErrorCode kAllErrorCodes[] = {${errorCodes.map((v) => `ErrorCode::${member(v)}`).join(', ')}};`, '');
  out.push('}  // namespace orlavin', '');
  return out.join('\n');
}

// ---- TypeScript --------------------------------------------------------------------------
function tsType(t) {
  if (t.endsWith('?')) return `${tsType(t.slice(0, -1))} | null`;
  if (t.endsWith('[]')) {
    const inner = tsType(t.slice(0, -2));
    return inner.includes(' ') ? `Array<${inner}>` : `${inner}[]`;
  }
  if (t.endsWith('{}')) return `Record<string, ${tsType(t.slice(0, -2))}>`;
  switch (t) {
    case 'string': return 'string';
    case 'number':
    case 'integer': return 'number';
    case 'boolean': return 'boolean';
    case 'null': return 'null';
    case 'json': return 'unknown';
    default: return t;
  }
}
function tsFields(fields, partial = false) {
  const entries = Object.entries(fields);
  if (entries.length === 0) return 'Record<string, never>';
  return `{ ${entries.map(([f, t]) => `${f}${partial || t.endsWith('?') ? '?' : ''}: ${tsType(t)};`).join(' ')} }`;
}

function genTs() {
  const out = ['// Generated by core/bridge/gen_bridge.mjs from core/bridge/commands.json. Do not edit.', ''];
  for (const [name, def] of Object.entries(types)) {
    if (def.enum) out.push(`export type ${name} = ${def.enum.map((v) => JSON.stringify(v)).join(' | ')};`);
    else out.push(`export interface ${name} ${tsFields(def.fields, isPartial(name))}`);
  }
  out.push('', 'export interface Commands {');
  for (const c of commands) {
    if (c.doc) out.push(`  /** ${c.doc} */`);
    out.push(`  ${JSON.stringify(c.name)}: { args: ${tsFields(c.args ?? {})}; result: ${tsType(c.result)} };`);
  }
  out.push('}', '', 'export type CommandName = keyof Commands;', '');
  out.push('export const COMMAND_NAMES: readonly CommandName[] = [');
  for (const c of commands) out.push(`  ${JSON.stringify(c.name)},`);
  out.push('];', '', 'export interface Events {');
  for (const e of events) {
    if (e.doc) out.push(`  /** ${e.doc} */`);
    out.push(`  ${JSON.stringify(e.name)}: ${tsFields(e.data ?? {})};`);
  }
  out.push('}', '', 'export type EventName = keyof Events;', '');
  out.push('/** The code of a failed command: what kind of failure it is, decided by the core. */');
  out.push(`export type ErrorCode = ${errorCodes.map((v) => JSON.stringify(v)).join(' | ')};`, '');
  out.push('export const ERROR_CODES: readonly ErrorCode[] = [');
  for (const v of errorCodes) out.push(`  ${JSON.stringify(v)},`);
  out.push('];', '');
  return out.join('\n');
}

function write(file, text) {
  mkdirSync(dirname(file), { recursive: true });
  let old = null;
  try {
    old = readFileSync(file, 'utf8');
  } catch {}
  if (old !== text) writeFileSync(file, text);
}

const cppOut = opt('--cpp');
const tsOut = opt('--ts');
const errorsOut = opt('--errors');
if (!cppOut && !tsOut && !errorsOut)
  fail('usage: gen_bridge.mjs [--schema commands.json] [--cpp out.h] [--ts out.ts] [--errors out.h]');
if (cppOut) write(cppOut, genCpp());
if (tsOut) write(tsOut, genTs());
if (errorsOut) write(errorsOut, genErrorCodes());
