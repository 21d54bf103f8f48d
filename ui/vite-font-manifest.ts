// Build-time companion of src/fonts/fonts.ts.
//
// The core measures text with the same font files the page loads, so the build writes
// font-manifest.json beside index.html: for every @font-face rule of the emitted style
// sheets, its family, style, weight range, unicode range (as code-point ranges) and the
// WOFF2 file as the page requests it ("/assets/…woff2"). The desktop host embeds the whole
// build output, so the core reads a face by that path from its resource table.
//
// Two adjustments make that possible: font files are never inlined as data: URLs (the core
// needs a file to read), and the static @fontsource faces lose their WOFF fallback (every
// engine we ship reads WOFF2; the fallback would only double the embedded size).
import type { Plugin } from 'vite';

export const FONT_MANIFEST_FILE = 'font-manifest.json';

export interface FontManifestFace {
  style: string;
  weight: [number, number];
  src: string;
  unicodeRange: [number, number][];
}

export interface FontManifestFamily {
  family: string;
  faces: FontManifestFace[];
}

export interface FontManifest {
  version: 1;
  families: FontManifestFamily[];
}

const FONTSOURCE_CSS = /[\\/]@fontsource(-variable)?[\\/].*\.css(\?.*)?$/;
const WOFF_FALLBACK = /,\s*url\([^)]*\.woff\)\s*format\(\s*['"]?woff['"]?\s*\)/g;
const FONT_FILE = /\.(woff2?|ttf|otf)$/i;
const MAX_CODE_POINT = 0x10ffff;

function unquote(value: string): string {
  const v = value.trim();
  if (v.length >= 2 && (v[0] === '"' || v[0] === "'") && v[v.length - 1] === v[0]) return v.slice(1, -1);
  return v;
}

function parseWeight(value: string | undefined): [number, number] {
  if (value === undefined) return [400, 400];
  const words = value.trim().split(/\s+/).map((w) => (w === 'normal' ? '400' : w === 'bold' ? '700' : w));
  const numbers = words.map(Number);
  if (numbers.some((n) => !Number.isFinite(n)) || numbers.length === 0 || numbers.length > 2) {
    throw new Error(`font-manifest: unreadable font-weight "${value}"`);
  }
  const low = numbers[0] as number;
  return [low, numbers[1] ?? low];
}

/** "U+0000-00FF,U+0131,U+4??" → [[0, 255], [305, 305], [0x400, 0x4ff]]. */
export function parseUnicodeRange(value: string | undefined): [number, number][] {
  if (value === undefined || value.trim() === '') return [[0, MAX_CODE_POINT]];
  return value.split(',').map((item) => {
    const m = /^\s*u\+([0-9a-f?]{1,6})(?:-([0-9a-f]{1,6}))?\s*$/i.exec(item);
    if (!m) throw new Error(`font-manifest: unreadable unicode-range item "${item}"`);
    const first = m[1] as string;
    if (first.includes('?')) {
      if (m[2] !== undefined || !/^[0-9a-f]*\?+$/i.test(first)) {
        throw new Error(`font-manifest: unreadable unicode-range item "${item}"`);
      }
      return [parseInt(first.replace(/\?/g, '0'), 16), parseInt(first.replace(/\?/g, 'f'), 16)];
    }
    const low = parseInt(first, 16);
    const high = m[2] !== undefined ? parseInt(m[2], 16) : low;
    return [low, Math.min(high, MAX_CODE_POINT)];
  });
}

/** The first url() of a src descriptor that names a font file. */
function fontUrl(src: string): string | undefined {
  for (const m of src.matchAll(/url\(\s*(?:"([^"]*)"|'([^']*)'|([^)\s]*))\s*\)/g)) {
    const url = m[1] ?? m[2] ?? m[3] ?? '';
    if (url.startsWith('data:')) throw new Error('font-manifest: a font face was inlined as a data: URL');
    if (FONT_FILE.test(url.split(/[?#]/)[0] ?? '')) return url;
  }
  return undefined;
}

/** Reads the @font-face rules of one emitted style sheet into the manifest, in rule order. */
export function collectFontFaces(css: string, into: FontManifestFamily[]): void {
  for (const rule of css.matchAll(/@font-face\s*\{([^}]*)\}/g)) {
    const descriptors = new Map<string, string>();
    for (const declaration of (rule[1] as string).split(';')) {
      const colon = declaration.indexOf(':');
      if (colon < 0) continue;
      descriptors.set(declaration.slice(0, colon).trim().toLowerCase(), declaration.slice(colon + 1).trim());
    }
    const family = descriptors.get('font-family');
    const src = descriptors.get('src');
    if (family === undefined || src === undefined) continue;
    const url = fontUrl(src);
    if (url === undefined) continue;
    const name = unquote(family);
    let entry = into.find((f) => f.family === name);
    if (!entry) {
      entry = { family: name, faces: [] };
      into.push(entry);
    }
    entry.faces.push({
      style: descriptors.get('font-style') ?? 'normal',
      weight: parseWeight(descriptors.get('font-weight')),
      src: url,
      unicodeRange: parseUnicodeRange(descriptors.get('unicode-range')),
    });
  }
}

export function fontManifest(): Plugin[] {
  return [
    {
      name: 'orlavin-font-manifest:sources',
      enforce: 'pre',
      config: () => ({
        build: { assetsInlineLimit: (file: string) => (FONT_FILE.test(file) ? false : undefined) },
      }),
      transform(code, id) {
        if (!FONTSOURCE_CSS.test(id)) return null;
        return { code: code.replace(WOFF_FALLBACK, ''), map: null };
      },
    },
    {
      name: 'orlavin-font-manifest:write',
      apply: 'build',
      generateBundle(_options, bundle) {
        const families: FontManifestFamily[] = [];
        for (const file of Object.values(bundle)) {
          if (file.type !== 'asset' || !file.fileName.endsWith('.css')) continue;
          const css = typeof file.source === 'string' ? file.source : new TextDecoder().decode(file.source);
          try {
            collectFontFaces(css, families);
          } catch (e) {
            this.error(`${file.fileName}: ${(e as Error).message}`);
          }
        }
        // A face whose file is missing from the output would fail only at run time.
        const emitted = new Set(Object.values(bundle).map((f) => `/${f.fileName}`));
        for (const family of families) {
          for (const face of family.faces) {
            if (!emitted.has(face.src)) {
              this.error(`font-manifest: ${family.family} names ${face.src}, which the build did not emit`);
            }
          }
        }
        const manifest: FontManifest = { version: 1, families };
        this.emitFile({ type: 'asset', fileName: FONT_MANIFEST_FILE, source: JSON.stringify(manifest) });
      },
    },
  ];
}
