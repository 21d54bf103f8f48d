// A search field whose text lives in the address. The router applies an address change as a
// transition, after the keystroke's render: a field showing the address's value directly would be
// reset to the older text in between and lose the characters typed meanwhile. The field keeps
// what was typed and follows the address only when it changes for another reason (back button,
// a cleared search).
import { useEffect, useRef, useState } from 'react';

export function SearchField(props: { value: string; onChange: (text: string) => void; placeholder: string; testId: string }) {
  const [text, setText] = useState(props.value);
  // Texts written to the address that it has not shown yet, oldest first.
  const pending = useRef<string[]>([]);
  useEffect(() => {
    const own = pending.current.indexOf(props.value);
    if (own >= 0) {
      pending.current = pending.current.slice(own + 1);
      return;
    }
    pending.current = [];
    setText(props.value);
  }, [props.value]);
  return (
    <input
      className="lib-search"
      type="search"
      placeholder={props.placeholder}
      value={text}
      data-testid={props.testId}
      onChange={(e) => {
        const next = e.target.value;
        setText(next);
        pending.current.push(next);
        props.onChange(next);
      }}
    />
  );
}
