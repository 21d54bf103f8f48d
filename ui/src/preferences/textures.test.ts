import { afterEach, describe, expect, it } from 'vitest';
import { DEFAULT_TEXTURE_BASE, findTexture, listTextures, setTextureBase, textureLabel } from './textures';

describe('texture catalogue', () => {
  afterEach(() => setTextureBase(null));

  it('holds 396 unique ids in catalogue order', () => {
    const all = listTextures();
    expect(all).toHaveLength(396);
    expect(new Set(all.map((t) => t.id)).size).toBe(396);
    expect(all[0]?.id).toBe('3px-tile');
    expect(all[395]?.id).toBe('zig-zag');
  });

  it.each([
    ['beige-paper', 'Beige Paper'],
    ['45-degree-fabric-dark', '45 Degree Fabric Dark'],
    ['xv', 'Xv'],
  ])('labels %s as %s', (id, label) => {
    expect(textureLabel(id)).toBe(label);
  });

  it('finds known ids only, with their image under the base address', () => {
    expect(findTexture('washi')).toEqual({ id: 'washi', label: 'Washi', file: `${DEFAULT_TEXTURE_BASE}/washi.png` });
    expect(findTexture('no-such-texture')).toBeUndefined();
    expect(findTexture(null)).toBeUndefined();
  });

  it('takes another http(s) base address from the setting and ignores anything else', () => {
    setTextureBase('http://127.0.0.1:9000/patterns/');
    expect(findTexture('washi')?.file).toBe('http://127.0.0.1:9000/patterns/washi.png');
    setTextureBase('javascript:alert(1)');
    expect(findTexture('washi')?.file).toBe(`${DEFAULT_TEXTURE_BASE}/washi.png`);
  });
});
