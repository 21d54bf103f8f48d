// The address applies a typed search text later than the keystroke; the field must not fall back.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { SearchField } from './SearchField';

afterEach(cleanup);

describe('a search field held in the address', () => {
  it('keeps every typed character while the address lags behind, and follows the address when it changes otherwise', () => {
    const sent: string[] = [];
    const field = (value: string) => <SearchField value={value} placeholder="" testId="search" onChange={(text) => sent.push(text)} />;
    const { rerender } = render(field(''));
    const input = () => screen.getByTestId('search') as HTMLInputElement;

    fireEvent.change(input(), { target: { value: 'g' } });
    fireEvent.change(input(), { target: { value: 'ge' } });
    expect(input().value).toBe('ge'); // the address still says ''
    rerender(field('g')); // the first keystroke arrives
    expect(input().value).toBe('ge');
    fireEvent.change(input(), { target: { value: 'ges' } });
    rerender(field('ges')); // the second was folded into the third
    expect(input().value).toBe('ges');
    expect(sent).toEqual(['g', 'ge', 'ges']);

    rerender(field('')); // back button, or the search closed
    expect(input().value).toBe('');
    rerender(field('haus'));
    expect(input().value).toBe('haus');
  });
});
