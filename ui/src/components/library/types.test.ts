import { describe, expect, it } from 'vitest';
import { publicImage } from './types';

describe('publicImage', () => {
  it('loads cloud covers through the app and public covers as they are, nothing else', () => {
    const rows: [string | null, string | undefined][] = [
      ['/api/v1/books/3f2a-b_9/cover', '/covers/3f2a-b_9'],
      ['https://covers.example/b/id/1-M.jpg', 'https://covers.example/b/id/1-M.jpg'],
      ['/api/v1/books/../../etc/cover', undefined],
      ['/api/v1/books/a/cover?x=1', undefined],
      ['javascript:alert(1)', undefined],
      ['file:///etc/passwd', undefined],
      [null, undefined],
    ];
    for (const [url, expected] of rows) expect(publicImage(url), String(url)).toBe(expected);
  });
});
