// The game's text entry in the page: the page's own <input>, laid over the
// field the game types into, so the browser's keyboards (on-screen ones, input
// methods, pasting) all work. What the player changes goes to the game as
// edits: the characters after the part the old and the new value share are
// erased, the rest of the new value inserted.
const kInsert = 0;
const kErase = 1;
const kSubmit = 2;
const kCancel = 3;

export class Typing {
  constructor(canvas) {
    this.canvas = canvas;
    this.module = null;
    this.input = document.createElement('input');
    this.input.id = 'typing';
    this.input.type = 'text';
    this.input.autocomplete = 'off';
    this.input.spellcheck = false;
    this.input.hidden = true;
    this.value = '';
    document.body.appendChild(this.input);
    this.input.addEventListener('input', () => this.changed());
    this.input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') this.send(kSubmit, '');
      else if (e.key === 'Escape') this.send(kCancel, '');
      else return;
      e.preventDefault();
    });
  }

  attach(module) {
    this.module = module;
  }

  // Output pixels of the canvas, as the game places its field; `label`
  // names the field for screen readers.
  begin(text, maxChars, label, left, top, right, bottom) {
    const rect = this.canvas.getBoundingClientRect();
    const k = this.canvas.width > 0 ? rect.width / this.canvas.width : 1;
    const s = this.input.style;
    s.left = `${rect.left + left * k}px`;
    s.top = `${rect.top + top * k}px`;
    s.width = `${Math.max(40, (right - left) * k)}px`;
    s.height = `${Math.max(20, (bottom - top) * k)}px`;
    s.fontSize = `${Math.max(12, (bottom - top) * k * 0.6)}px`;
    this.input.maxLength = maxChars;
    if (label) this.input.setAttribute('aria-label', label);
    else this.input.removeAttribute('aria-label');
    this.input.value = text;
    this.value = text;
    this.input.hidden = false;
    this.input.focus();
    this.input.select();
  }

  end() {
    if (this.input.hidden) return;
    this.input.hidden = true;
    this.input.blur();
    this.canvas.focus();
  }

  changed() {
    const now = Array.from(this.input.value);
    const old = Array.from(this.value);
    let same = 0;
    while (same < now.length && same < old.length && now[same] === old[same]) ++same;
    for (let i = same; i < old.length; ++i) this.send(kErase, '');
    if (same < now.length) this.send(kInsert, now.slice(same).join(''));
    this.value = this.input.value;
  }

  send(edit, text) {
    if (this.module) this.module.ccall('zel_web_text', null, ['number', 'string'], [edit, text]);
  }
}
