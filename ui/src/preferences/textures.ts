// The background textures a reader can lay over its colour: seamless tiles from a public
// pattern library. The interface shows them as plain images; without a network only the
// colour shows.

export interface ReaderTexture {
  id: string;
  label: string;
  /** The image address: the library's base address, "/", the id, ".png". */
  file: string;
}

/** Where the tiles come from; a device setting under TEXTURE_BASE_KEY may name another mirror. */
export const DEFAULT_TEXTURE_BASE = 'https://www.transparenttextures.com/patterns';
export const TEXTURE_BASE_KEY = 'orlavin-texture-base';

let textureBase = DEFAULT_TEXTURE_BASE;

/** Accepts only http(s) addresses, so a stored value cannot make images load from elsewhere. */
export function setTextureBase(base: string | null | undefined): void {
  const trimmed = (base ?? '').trim().replace(/\/+$/, '');
  textureBase = /^https?:\/\/[^\s"'()]+$/.test(trimmed) ? trimmed : DEFAULT_TEXTURE_BASE;
}

export function getTextureBase(): string {
  return textureBase;
}

const TEXTURE_IDS: readonly string[] = [
  '3px-tile', '45-degree-fabric-dark', '45-degree-fabric-light', '60-lines', 'absurdity', 'ag-square',
  'always-grey', 'arabesque', 'arches', 'argyle', 'asfalt-dark', 'asfalt-light', 'assault', 'axiom-pattern',
  'az-subtle', 'back-pattern', 'basketball', 'batthern', 'bedge-grunge', 'beige-paper', 'billie-holiday',
  'binding-dark', 'binding-light', 'black-felt', 'black-linen', 'black-linen-2', 'black-lozenge',
  'black-mamba', 'black-orchid', 'black-paper', 'black-scales', 'black-thread', 'black-thread-light',
  'black-twill', 'blizzard', 'blu-stripes', 'bo-play', 'brick-wall', 'brick-wall-dark', 'bright-squares',
  'brilliant', 'broken-noise', 'brushed-alum', 'brushed-alum-dark', 'buried', 'candyhole', 'carbon-fibre',
  'carbon-fibre-big', 'carbon-fibre-v2', 'cardboard', 'cardboard-flat', 'cartographer',
  'checkered-light-emboss', 'checkered-pattern', 'church', 'circles', 'classy-fabric', 'clean-gray-paper',
  'clean-textile', 'climpek', 'cloth-alike', 'concrete-wall', 'concrete-wall-2', 'concrete-wall-3',
  'connected', 'corrugation', 'cream-dust', 'cream-paper', 'cream-pixels', 'crisp-paper-ruffles',
  'crissxcross', 'cross-scratches', 'cross-stripes', 'crossword', 'cubes', 'cutcube', 'dark-brick-wall',
  'dark-circles', 'dark-denim', 'dark-denim-3', 'dark-dot', 'dark-dotted-2', 'dark-exa', 'dark-fish-skin',
  'dark-geometric', 'dark-leather', 'dark-matter', 'dark-mosaic', 'dark-stripes', 'dark-stripes-light',
  'dark-tire', 'dark-wall', 'dark-wood', 'darth-stripe', 'debut-dark', 'debut-light', 'diagmonds',
  'diagmonds-light', 'diagonal-noise', 'diagonal-striped-brick', 'diagonal-waves', 'diagonales-decalees',
  'diamond-eyes', 'diamond-upholstery', 'diamonds-are-forever', 'dimension', 'dirty-old-black-shirt',
  'dotnoise-light-grey', 'double-lined', 'dust', 'ecailles', 'egg-shell', 'elastoplast', 'elegant-grid',
  'embossed-paper', 'escheresque', 'escheresque-dark', 'exclusive-paper', 'fabric-1-dark', 'fabric-1-light',
  'fabric-of-squares', 'fabric-plaid', 'fake-brick', 'fake-luxury', 'fancy-deboss', 'farmer', 'felt',
  'first-aid-kit', 'flower-trail', 'flowers', 'foggy-birds', 'food', 'football-no-lines', 'french-stucco',
  'fresh-snow', 'gold-scale', 'gplay', 'gradient-squares', 'graphcoders-lil-fiber', 'graphy', 'graphy-dark',
  'gravel', 'gray-floral', 'gray-lines', 'gray-sand', 'green-cup', 'green-dust-and-scratches',
  'green-fibers', 'green-gobbler', 'grey-jean', 'grey-sandbag', 'grey-washed-wall', 'greyzz', 'grid',
  'grid-me', 'grid-noise', 'grilled-noise', 'groovepaper', 'grunge-wall', 'gun-metal', 'handmade-paper',
  'hexabump', 'hexellence', 'hixs-evolution', 'hoffman', 'honey-im-subtle', 'ice-age', 'inflicted',
  'inspiration-geometry', 'iron-grip', 'kinda-jean', 'knitted-netting', 'knitted-sweater', 'kuji',
  'large-leather', 'leather', 'light-aluminum', 'light-gray', 'light-grey-floral-motif', 'light-honeycomb',
  'light-honeycomb-dark', 'light-mesh', 'light-paper-fibers', 'light-sketch', 'light-toast', 'light-wool',
  'lined-paper', 'lined-paper-2', 'little-knobs', 'little-pluses', 'little-triangles', 'low-contrast-linen',
  'lyonnette', 'maze-black', 'maze-white', 'mbossed', 'medic-packaging-foil', 'merely-cubed', 'micro-carbon',
  'mirrored-squares', 'mocha-grunge', 'mooning', 'moulin', 'my-little-plaid', 'my-little-plaid-dark', 'nami',
  'nasty-fabric', 'natural-paper', 'navy', 'nice-snow', 'nistri', 'noise-lines',
  'noise-pattern-with-subtle-cross-lines', 'noisy', 'noisy-grid', 'noisy-net', 'norwegian-rose', 'notebook',
  'notebook-dark', 'office', 'old-husks', 'old-map', 'old-mathematics', 'old-moon', 'old-wall',
  'otis-redding', 'outlets', 'p1', 'p2', 'p4', 'p5', 'p6', 'padded', 'padded-light', 'paper', 'paper-1',
  'paper-2', 'paper-3', 'paper-fibers', 'paven', 'perforated-white-leather', 'pineapple-cut',
  'pinstripe-dark', 'pinstripe-light', 'pinstriped-suit', 'pixel-weave', 'polaroid', 'polonez-pattern',
  'polyester-lite', 'pool-table', 'project-paper', 'ps-neutral', 'psychedelic', 'purty-wood', 'pw-pattern',
  'pyramid', 'quilt', 'random-grey-variations', 'ravenna', 'real-carbon-fibre', 'rebel', 'redox-01',
  'redox-02', 'reticular-tissue', 'retina-dust', 'retina-wood', 'retro-intro', 'rice-paper', 'rice-paper-2',
  'rice-paper-3', 'robots', 'rocky-wall', 'rough-cloth', 'rough-cloth-light', 'rough-diagonal',
  'rubber-grip', 'sandpaper', 'satin-weave', 'scribble-light', 'shattered', 'shattered-dark', 'shine-caro',
  'shine-dotted', 'shley-tree-1', 'shley-tree-2', 'silver-scales', 'simple-dashed',
  'simple-horizontal-light', 'skeletal-weave', 'skewed-print', 'skin-side-up', 'skulls', 'slash-it',
  'small-crackle-bright', 'small-crosses', 'smooth-wall-dark', 'smooth-wall-light', 'sneaker-mesh-fabric',
  'snow', 'soft-circle-scales', 'soft-kill', 'soft-pad', 'soft-wallpaper', 'solid', 'sos', 'sprinkles',
  'squairy', 'squared-metal', 'squares', 'stacked-circles', 'stardust', 'starring', 'stitched-wool',
  'strange-bullseyes', 'straws', 'stressed-linen', 'stucco', 'subtle-carbon', 'subtle-dark-vertical',
  'subtle-dots', 'subtle-freckles', 'subtle-grey', 'subtle-grunge', 'subtle-stripes', 'subtle-surface',
  'subtle-white-feathers', 'subtle-zebra-3d', 'subtlenet', 'swirl', 'tactile-noise-dark',
  'tactile-noise-light', 'tapestry', 'tasky', 'tex2res1', 'tex2res2', 'tex2res3', 'tex2res4', 'tex2res5',
  'textured-paper', 'textured-stripes', 'texturetastic-gray', 'ticks', 'tileable-wood',
  'tileable-wood-colored', 'tiny-grid', 'translucent-fibres', 'transparent-square-tiles', 'tree-bark',
  'triangles', 'triangles-2', 'triangular', 'tweed', 'twinkle-twinkle', 'txture', 'type',
  'use-your-illusion', 'vaio', 'vertical-cloth', 'vichy', 'vintage-speckles', 'wall-4-light', 'washi',
  'wave-grid', 'wavecut', 'weave', 'wet-snow', 'white-bed-sheet', 'white-brick-wall', 'white-brushed',
  'white-carbon', 'white-carbonfiber', 'white-diamond', 'white-diamond-dark', 'white-leather', 'white-linen',
  'white-paperboard', 'white-plaster', 'white-sand', 'white-texture', 'white-tiles', 'white-wall',
  'white-wall-3', 'white-wall-3-2', 'white-wave', 'whitey', 'wide-rectangles', 'wild-flowers', 'wild-oliva',
  'wine-cork', 'wood', 'wood-pattern', 'worn-dots', 'woven', 'woven-light', 'xv', 'zig-zag',
];

/** "beige-paper" → "Beige Paper". */
export function textureLabel(id: string): string {
  return id
    .split('-')
    .map((part) => part.charAt(0).toUpperCase() + part.slice(1))
    .join(' ');
}

function entry(id: string): ReaderTexture {
  return { id, label: textureLabel(id), file: `${textureBase}/${id}.png` };
}

/** The whole catalogue in its order (396 entries). */
export function listTextures(): ReaderTexture[] {
  return TEXTURE_IDS.map(entry);
}

export function findTexture(id: string | null | undefined): ReaderTexture | undefined {
  if (id == null || !TEXTURE_IDS.includes(id)) return undefined;
  return entry(id);
}
